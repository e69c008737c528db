#!/usr/bin/env bash
# Builds and runs every benchmark and writes bench/results/results.md and its PNG plots:
# scripts/bench.sh [largest n, default 4096]. The full run takes some ten minutes, most of it
# spent in the slow peers at n = 4096; scripts/bench.sh 1024 is a quick try.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake make g++ mpich libmpich-dev python3 libbenchmark-dev libboost-graph-dev \
  python3-scipy python3-numpy gnuplot-nox
# The default build, which holds every kernel variant, and a -march=native build to compare it with.
for native in OFF ON; do
  folder=build-bench
  [ "$native" = ON ] && folder=build-bench-native
  cmake -S . -B "$folder" -DBUILD_TESTING=OFF -DFLOYD_BENCHMARKS=ON -DFLOYD_NATIVE="$native" \
    -DMPI_CXX_COMPILER=mpicxx.mpich >/dev/null
  cmake --build "$folder" -j "$(nproc)" >/dev/null
done
# The 8-rank sweep's timeline against its ceiling (bench/results/timeline.md), on cores 0..7.
if [ "$(nproc)" -ge 8 ]; then
  for n in 4096 2048; do
    /usr/bin/python3 bench/timeline.py --build build-bench --out bench/results --n "$n"
  done
fi
# The system python, where Debian's SciPy is.
exec /usr/bin/python3 bench/run_bench.py --build build-bench --native-build build-bench-native --out bench/results \
  --largest "${1:-4096}" --launcher "$(command -v mpiexec.mpich)"
