#!/usr/bin/env bash
# Builds the program and its tests and runs the whole suite: against MPICH, under the
# sanitizers, against Open MPI, with clang++ (where any warning fails the build), and for arm64
# under qemu-user; then the benchmarks' build and a short run of them; then the Debian packages
# and the install, of both MPIs; then through a real Slurm, on one node and across namespace
# hosts. JOBS caps the parallel build and test jobs. Run by a user other than root, it skips the
# legs that need root, says so first, and names them in its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=false
[ "$(id -u)" -eq 0 ] && root=true
packages=(cmake make g++ clang mpich libmpich-dev openmpi-bin libopenmpi-dev
  googletest libgtest-dev python3 valgrind binutils dpkg-dev file lintian man-db libbenchmark-dev
  libboost-dev g++-aarch64-linux-gnu qemu-user)
# The packages that only the legs which need root use.
$root && packages+=(slurmctld slurmd slurm-client munge iproute2 procps nftables)
scripts/install-deps.sh "${packages[@]}"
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

# The legs in order, each as `leg NAME [needs-root] COMMAND...`; see leg below.
legs() {
  leg MPICH run_suite build "${mpich[@]}"

  # AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite, against MPICH.
  leg sanitizers run_suite build-sanitize "${mpich[@]}" -DFLOYD_SANITIZE=ON

  # Open MPI by its own names too, so that either may hold the plain names.
  leg "Open MPI" run_suite build-openmpi -DMPI_CXX_COMPILER=mpicxx.openmpi -DMPIEXEC_EXECUTABLE="$(command -v mpiexec.openmpi)"

  # clang++ against MPICH; -Werror makes any warning fail the build.
  leg clang run_suite build-clang "${mpich[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror

  # arm64: cross-built, with Debian's arm64 libraries in a root of its own, and run under qemu-user.
  leg arm64 env JOBS="$jobs" tests/arm64/test-arm64.sh

  # The benchmarks build, and floyd_scaling's and floyd_timeline's results at a small n are exact.
  leg benchmarks env JOBS="$jobs" tests/bench_smoke.sh

  # The Debian packages of both MPIs, installed together, and `cmake --install`, run from where they put the program.
  leg "Debian packages" env JOBS="$jobs" tests/package_test.sh

  # Slurm and munge on hosts made of namespaces, with the MPICH and Open MPI builds above.
  leg Slurm needs-root tests/cluster/test-slurm.sh
}

# A leg that needs root is skipped for any other user; the first pass over the legs (planning)
# only collects those, the second runs the others.
skipped=()
leg() {
  local name="$1"
  shift
  if [ "${1:-}" = needs-root ]; then
    shift
    if ! $root; then
      [ "$pass" = plan ] && skipped+=("$name")
      return 0
    fi
  fi
  if [ "$pass" = run ]; then
    echo "=== leg: $name"
    "$@"
  fi
}
pass=plan
legs
[ ${#skipped[@]} -eq 0 ] || echo "Not run as root: skipping the legs that need root: ${skipped[*]}"
pass=run
legs
if [ ${#skipped[@]} -eq 0 ]; then
  echo "Every leg passed."
else
  echo "Every leg passed but those skipped for needing root: ${skipped[*]}"
fi
