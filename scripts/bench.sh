#!/usr/bin/env bash
# Builds and runs every benchmark and writes bench/results/results.md and its PNG plots:
# scripts/bench.sh [largest n, default 4096]. The full run takes some ten minutes, most of it
# spent in the slow peers at n = 4096; scripts/bench.sh 1024 is a quick try.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake make g++ mpich libmpich-dev python3 libbenchmark-dev libboost-graph-dev \
  python3-scipy python3-numpy gnuplot-nox
cmake -S . -B build-bench -DBUILD_TESTING=OFF -DFLOYD_BENCHMARKS=ON -DMPI_CXX_COMPILER=mpicxx.mpich >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
# The system python, where Debian's SciPy is.
exec /usr/bin/python3 bench/run_bench.py --build build-bench --out bench/results --largest "${1:-4096}" \
  --launcher "$(command -v mpiexec.mpich)"
