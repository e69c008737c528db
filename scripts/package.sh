#!/usr/bin/env bash
# Makes the Debian packages: scripts/package.sh [mpich|openmpi] [build folder]. Builds the program
# against the MPI named (MPICH unless told) with Debian's build flags for packages, hardening
# included, in the folder (build-package, or build-package-openmpi for Open MPI), and prints the
# paths of the two packages, parallel-floyd-common and parallel-floyd-MPI.
set -euo pipefail
cd "$(dirname "$0")/.."
mpi="${1:-mpich}"
case "$mpi" in
  mpich) libraries=(mpich libmpich-dev) folder=build-package ;;
  openmpi) libraries=(openmpi-bin libopenmpi-dev) folder=build-package-openmpi ;;
  *)
    echo "usage: scripts/package.sh [mpich|openmpi] [build folder]" >&2
    exit 2
    ;;
esac
folder="${2:-$folder}"
scripts/install-deps.sh cmake make g++ dpkg-dev file "${libraries[@]}" >&2

flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# CMake reads the flags from the environment when it first configures a folder, so a folder
# configured before without them is configured anew.
rm -f "$folder/CMakeCache.txt"
CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" LDFLAGS="$(flags LDFLAGS)" \
  cmake -S . -B "$folder" -DBUILD_TESTING=OFF -DMPI_CXX_COMPILER="mpicxx.$mpi" >/dev/null
cmake --build "$folder" -j "${JOBS:-$(nproc)}" --target parallel_floyd >/dev/null
rm -f "$folder"/*.deb
(cd "$folder" && cpack -G DEB >cpack.log 2>&1) || { cat "$folder/cpack.log" >&2; exit 1; }
ls "$PWD/$folder"/*.deb
