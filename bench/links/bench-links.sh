#!/usr/bin/env bash
# The sweep over delayed links: 4 and 8 hosts on one machine (network namespaces, one rank each,
# MPICH over TCP), links delayed 0, 0.1, 0.5 and 1 ms one way, the sweep against the step-by-step
# form. bench/links/bench-links.sh [rounds, default 3] [n ..., default 2048 4096] writes
# bench/results/links.md and links.png; bench/links/bench-links.sh 1 512 is a quick try (it writes
# over those results). bench/links/bench-links.sh timeline [n, default 2048] [delay in ms ...,
# default 0 1] runs instead the sweep's per-rank timeline on 8 hosts at each delay and writes
# bench/results/timeline-links-nN-Dms.md and .png.
set -euo pipefail
cd "$(dirname "$0")/../.."
TIMELINE=0
if [ "${1:-}" = timeline ]; then
  TIMELINE=1
  SIZES=("${2:-2048}")
  DELAYS=(0 1)
  if [ $# -gt 2 ]; then DELAYS=("${@:3}"); fi
else
  ROUNDS="${1:-3}"
  SIZES=(2048 4096)
  if [ $# -gt 1 ]; then SIZES=("${@:2}"); fi
  DELAYS=(0 0.1 0.5 1)
fi
PROCS=(4 8)
# The sweep as the program runs it, the sweep with MPICH's binomial tree, the step-by-step form.
FORMS=("sweep tsp_ring" "sweep sched_binomial" "literal auto")
RESULTS=bench/results
scripts/install-deps.sh cmake make g++ mpich libmpich-dev python3 gnuplot-nox iproute2 iputils-ping util-linux
cmake -S . -B build-links -DBUILD_TESTING=OFF -DFLOYD_BENCHMARKS=ON -DMPI_CXX_COMPILER=mpicxx.mpich >/dev/null
cmake --build build-links -j 6 --target floyd_scaling floyd_timeline floyd_tap_delay floyd_link_probe >/dev/null
BENCH="$PWD/build-links/bench"
source tests/cluster/hosts.sh
source bench/links/links.sh
trap 'links_down; hosts_down' EXIT
# Each host with its own IPC and PID namespaces: MPICH's messages all go over the links.
HOSTS_ISOLATE=1 hosts_up pf14 8 10.114.0
links_up "$BENCH/floyd_tap_delay"
RAW="$HOSTS_DIR/links.jsonl"

# Bytes received so far on the links of hosts 1..$1, in host order.
received_bytes() {
  local i
  for ((i = 1; i <= $1; i++)); do
    ip netns exec "pf14-h$i" cat /sys/class/net/eth0/statistics/rx_bytes
  done | paste -sd, -
}

# The round trip between hosts 1 and 2 seen by ping, while the probe streams over every link.
probe_links() {
  local procs="$1" delay="$2" round="$3" line pings ping
  host_start 1 "$HOSTS_DIR/ping.log" ping -c 30 -i 0.1 "$(host_address 2)"
  ping="$HOSTS_STARTED"
  line="$(links_run_job "$procs" "$BENCH/floyd_link_probe")"
  hosts_wait 10 eval "! kill -0 $ping" || true
  pings="$(sed -n 's/.*time=\([0-9.]*\) ms/\1/p' "$HOSTS_DIR/ping.log" | paste -sd, -)"
  if [ -n "$line" ]; then
    echo "{\"kind\": \"probe\", \"delay_ms\": $delay, \"round\": $round, \"ping_ms\": [$pings], ${line#\{}" >>"$RAW"
  fi
}

# The step-by-step form runs one sweep a job (it takes many times as long), the sweep three, of
# which the job prints the median.
run_form() {
  local procs="$1" n="$2" delay="$3" round="$4" form="$5" algorithm="$6" repetitions=3 before line
  [ "$form" = literal ] && repetitions=1
  before="$(received_bytes "$procs")"
  line="$(MPIR_CVAR_IBCAST_INTRA_ALGORITHM="$algorithm" links_run_job "$procs" "$BENCH/floyd_scaling" "$n" "$repetitions" "$form")"
  echo "round $round, delay $delay ms, P = $procs, n = $n, $form ($algorithm): ${line:0:90}" >&2
  if [ -n "$line" ]; then
    echo "{\"kind\": \"run\", \"delay_ms\": $delay, \"round\": $round, \"algorithm\": \"$algorithm\", \"rx_before\": [$before], \"rx_after\": [$(received_bytes "$procs")], ${line#\{}" >>"$RAW"
  fi
}

export UCX_TLS=tcp,self
for procs in "${PROCS[@]}"; do hosts_hostfile mpich "$procs" >"$HOSTS_DIR/hostfile.$procs"; done
if [ "$TIMELINE" = 1 ]; then
  for delay in "${DELAYS[@]}"; do
    links_delay "$delay"
    line="$(links_run_job 8 "$BENCH/floyd_timeline" "${SIZES[0]}" 3 "$HOSTS_DIR/timeline.tsv")"
    echo "delay $delay ms, P = 8, n = ${SIZES[0]}: $line" >&2
    /usr/bin/python3 bench/timeline.py --events "$HOSTS_DIR/timeline.tsv" --out "$RESULTS" \
      --name "timeline-links-n${SIZES[0]}-${delay}ms" --made-by "bench/links/bench-links.sh timeline ${SIZES[0]} $delay"
  done
  exit 0
fi
for ((round = 1; round <= ROUNDS; round++)); do
  # A different order of the delays in every round, so that a slow spell of the machine does not
  # fall on one delay alone.
  for delay in $(printf '%s\n' "${DELAYS[@]}" | shuf); do
    links_delay "$delay"
    for procs in "${PROCS[@]}"; do
      probe_links "$procs" "$delay" "$round"
      for n in "${SIZES[@]}"; do
        # shellcheck disable=SC2086  # a form is two words, the form and its algorithm
        for form in "${FORMS[@]}"; do run_form "$procs" "$n" "$delay" "$round" $form; done
      done
    done
  done
done
cp "$RAW" "$RESULTS/links.jsonl"
/usr/bin/python3 bench/links/links_report.py "$RESULTS/links.jsonl" "$RESULTS"
