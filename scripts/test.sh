#!/usr/bin/env bash
# Builds the program and its tests and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake make g++ mpich libmpich-dev googletest libgtest-dev python3 valgrind
jobs="$(nproc)"

# Configures build folder $1 with the further CMake options that follow, builds it, runs its tests.
run_suite() {
  local folder="$1"
  shift
  echo "=== suite in $folder $*"
  cmake -S . -B "$folder" -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build "$folder" -j "$jobs" >/dev/null
  (cd "$folder" && ctest --output-on-failure -j "$jobs")
}

# MPICH by its own names: installing Open MPI beside it moves the plain mpicxx and mpiexec.
mpich=(-DMPI_CXX_COMPILER=mpicxx.mpich -DMPIEXEC_EXECUTABLE="$(command -v mpiexec.mpich)")
run_suite build "${mpich[@]}"
run_suite build-sanitize "${mpich[@]}" -DFLOYD_SANITIZE=ON
