#!/usr/bin/env bash
# Builds the program and runs it as an MPI job: scripts/run.sh [process count, default 4].
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake make g++ mpich libmpich-dev
cmake -S . -B build -DBUILD_TESTING=OFF -DMPI_CXX_COMPILER=mpicxx.mpich >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
exec mpiexec.mpich -n "${1:-4}" build/parallel_floyd
