#!/usr/bin/env bash
# Runs the program one rank per host across namespace hosts over TCP, many times: counts the runs
# that do not end in time, checks every run's output exactly and counts the bytes on the links.
#   tests/cluster/hosts-tcp-runs.sh mpich|openmpi [RUNS [N [HOSTCOUNT...]]]   (40 runs, n = 300, 4 and 8 hosts)
# Needs root and the build of that MPI (build/ for MPICH, over UCX's TCP transport; build-openmpi/
# for Open MPI, over its TCP transport). Each host has its own PID and IPC namespaces, so TCP is the
# only way between the ranks. FLOYD_RUN_ENV adds variables to every run (as "A=1 B=2");
# FLOYD_RUN_TIMEOUT is the seconds a run may take (60).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/cluster/hosts.sh

mpi="${1:?usage: $0 mpich|openmpi [RUNS [N [HOSTCOUNT...]]]}"
runs="${2:-40}"
vertices="${3:-300}"
shift $(($# < 3 ? $# : 3))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(4 8)
run_limit="${FLOYD_RUN_TIMEOUT:-60}"
prefix="${FLOYD_HOSTS_PREFIX:-pf11b}"
net="${FLOYD_HOSTS_NET:-10.112.0}"
trap hosts_down EXIT

# Bytes sent and received on host $1's link, as the bridge's side counts them.
link_bytes() {
  ip -n "$prefix-br" -s -j link show "h$1" |
    python3 -c 'import json, sys; s = json.load(sys.stdin)[0]["stats64"]; print(s["rx"]["bytes"] + s["tx"]["bytes"])'
}

# Bytes between the ranks' hosts 1..$1: a byte between two of them is counted on both their links,
# one between a host and host 0 (where the launcher runs) on host 0's link and that host's.
rank_link_bytes() {
  local i total=0
  for ((i = 1; i <= $1; i++)); do
    total=$((total + $(link_bytes "$i")))
  done
  echo $(((total - $(link_bytes 0)) / 2))
}

# Ends whatever a run that did not end left on hosts 1..$1: every process in a host's network but
# the two that hold the host (unshare and its child, the keeper).
end_leftovers() {
  local i pid
  for ((i = 1; i <= $1; i++)); do
    for pid in $(ip netns pids "$prefix-h$i"); do
      if ! grep -qx "$pid" "$HOSTS_DIR/unshare.$i" "$HOSTS_DIR/keeper.$i"; then
        kill -KILL "$pid" 2>/dev/null || true
      fi
    done
  done
}

# Sets LAUNCH to the launcher command for $1 ranks, one per host, each rank's output in folder $2.
launch_command() {
  local count="$1" output="$2"
  hosts_launch "$mpi" "$work/hosts.$count"
  if [ "$mpi" = mpich ]; then
    LAUNCH=(env "UCX_TLS=tcp,self" "${HOSTS_LAUNCH[@]}" -n "$count"
      -outfile-pattern "$output/out.%r" -errfile-pattern "$output/err.%r" build/parallel_floyd)
  else
    LAUNCH=("${HOSTS_LAUNCH[@]}" -n "$count" --mca pml ob1 --mca btl "tcp,self"
      --output-filename "$output:nocopy" build-openmpi/parallel_floyd)
  fi
}

# One run on hosts 1..$1 started from host 0, each rank's output in files under $2 (the launcher's
# merged stream may cut a line). Gives the run's status.
run_once() {
  local count="$1" output="$2" status=0
  rm -rf "$output"
  mkdir "$output"
  launch_command "$count" "$output"
  # shellcheck disable=SC2086  # FLOYD_RUN_ENV holds several words
  echo "$vertices" | host_exec -t "$run_limit" 0 env ${FLOYD_RUN_ENV:-} "${LAUNCH[@]}" >"$output/launcher" 2>&1 ||
    status=$?
  return "$status"
}

# $runs runs on $1 hosts; prints one line of counts and fails if any run hung, failed or sent too little.
run_batch() {
  local count="$1" i status hangs=0 failures=0 before after least
  hosts_hostfile "$mpi" "$count" >"$work/hosts.$count"
  before="$(rank_link_bytes "$count")"
  for ((i = 1; i <= runs; i++)); do
    status=0
    : >"$work/check"
    run_once "$count" "$work/out" || status=$?
    if [ "$status" = 124 ]; then
      hangs=$((hangs + 1))
      end_leftovers "$count"
    elif [ "$status" != 0 ] ||
      ! python3 tests/run_program.py --rank-files "$work/out" --procs "$count" --vertices "$vertices" >"$work/check"; then
      failures=$((failures + 1))
      echo "run $i: status $status; $(head -c 300 "$work/check"); the launcher said: $(tail -c 600 "$work/out/launcher")" >&2
    fi
  done
  after="$(rank_link_bytes "$count")"
  # In every run each rank but the root receives each of the n pivot rows of n entries.
  least=$((runs * 4 * vertices * vertices * (count - 1)))
  echo "$mpi, $count hosts: $runs runs, $hangs did not end within $run_limit s, $failures failed;" \
    "$(((after - before) / 1024)) KiB between the ranks' hosts, the pivot rows alone $((least / 1024)) KiB"
  [ "$hangs" = 0 ] && [ "$failures" = 0 ] && [ $((after - before)) -ge "$least" ]
}

largest=0
for count in "${counts[@]}"; do [ "$count" -gt "$largest" ] && largest="$count"; done
HOSTS_ISOLATE=1 hosts_up "$prefix" "$largest" "$net"
# The hosts have /tmp folders of their own; HOSTS_DIR is seen by all of them.
work="$HOSTS_DIR"
result=0
for count in "${counts[@]}"; do
  run_batch "$count" || result=1
done
exit "$result"
