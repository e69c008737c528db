#!/usr/bin/env bash
# The sweep's per-rank timeline over delayed links: 8 hosts on one machine (network namespaces,
# one rank each, MPICH over TCP). bench/links/timeline-links.sh [n, default 2048] [delay in ms ...,
# default 0 1] writes bench/results/timeline-links-nN-Dms.md and .png for each delay.
set -euo pipefail
cd "$(dirname "$0")/../.."
N="${1:-2048}"
DELAYS=(0 1)
if [ $# -gt 1 ]; then DELAYS=("${@:2}"); fi
scripts/install-deps.sh cmake make g++ mpich libmpich-dev python3 gnuplot-nox iproute2 util-linux
cmake -S . -B build-links -DBUILD_TESTING=OFF -DFLOYD_BENCHMARKS=ON -DMPI_CXX_COMPILER=mpicxx.mpich >/dev/null
cmake --build build-links -j 6 --target floyd_timeline floyd_tap_delay >/dev/null
BENCH="$PWD/build-links/bench"
source tests/cluster/hosts.sh
source bench/links/links.sh
trap 'links_down; hosts_down' EXIT
# Each host with its own IPC and PID namespaces: MPICH's messages all go over the links.
HOSTS_ISOLATE=1 hosts_up pf14 8 10.114.0
links_up "$BENCH/floyd_tap_delay"
export UCX_TLS=tcp,self
hosts_hostfile mpich 8 >"$HOSTS_DIR/hostfile.8"
for delay in "${DELAYS[@]}"; do
  links_delay "$delay"
  line="$(links_run_job 8 "$BENCH/floyd_timeline" "$N" 3 "$HOSTS_DIR/timeline.tsv")"
  echo "delay $delay ms, n = $N: $line" >&2
  /usr/bin/python3 bench/timeline.py --events "$HOSTS_DIR/timeline.tsv" --name "timeline-links-n$N-${delay}ms" \
    --made-by "bench/links/timeline-links.sh $N $delay" --out bench/results
done
