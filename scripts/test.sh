#!/usr/bin/env bash
# Builds the program and its tests and runs the whole suite: against MPICH, under the
# sanitizers, against Open MPI, and with clang++ (where any warning fails the build); then the
# Debian package and the install, against each MPI; then through a real Slurm, on one node and
# across namespace hosts. JOBS caps the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake make g++ clang mpich libmpich-dev openmpi-bin libopenmpi-dev \
  googletest libgtest-dev python3 valgrind binutils slurmctld slurmd slurm-client munge iproute2 procps nftables \
  dpkg-dev file lintian man-db
jobs="${JOBS:-$(nproc)}"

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

# AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite, against MPICH.
run_suite build-sanitize "${mpich[@]}" -DFLOYD_SANITIZE=ON

# Open MPI by its own names too, so that either may hold the plain names.
run_suite build-openmpi -DMPI_CXX_COMPILER=mpicxx.openmpi -DMPIEXEC_EXECUTABLE="$(command -v mpiexec.openmpi)"

# clang++ against MPICH; -Werror makes any warning fail the build.
run_suite build-clang "${mpich[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror

# arm64: cross-built, with Debian's arm64 libraries in a root of its own, and run under qemu-user.
JOBS="$jobs" tests/arm64/test-arm64.sh

# The Debian package and `cmake --install`, each against MPICH and Open MPI, run from where they put the program.
for mpi in mpich openmpi; do
  echo "=== Debian package ($mpi)"
  JOBS="$jobs" tests/package_test.sh "$mpi"
done

# Slurm and munge on hosts made of namespaces, with the MPICH and Open MPI builds above.
echo "=== Slurm"
tests/cluster/test-slurm.sh
