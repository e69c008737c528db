# Delayed links for the hosts of tests/cluster/hosts.sh: a bash library to source after it (sourcing it
# runs nothing). Needs the tap devices of /dev/net/tun and a forwarder (bench/tap_delay.cpp).
# shellcheck shell=bash
#
#   links_up FORWARDER        Puts a forwarder on the link of each of hosts 1..COUNT: in the
#                             bridge's namespace the host's veth moves onto a bridge of its own
#                             (dI) with tap aI, and tap bI takes its place on the hosts' bridge;
#                             FORWARDER aI bI MICROSECONDS passes frames between the two taps.
#                             Host 0 keeps its plain link. The links start without delay.
#   links_delay MS            Restarts the forwarders so that a frame from one host to another
#                             (through two forwarders) takes MS milliseconds more one way: each
#                             forwarder holds it MS/2. MS may be a fraction (0.1). They run at
#                             the lowest real-time priority, so that busy ranks do not take the
#                             links' time: on a real network the links do not share their cores.
#   links_down                Stops the forwarders by PID; safe to call twice. hosts_down removes
#                             the taps and bridges with the namespace.
#   links_run_job P CMD...    Runs MPI job CMD over hosts 1..P with MPICH's launcher from host 0
#                             (hostfile $HOSTS_DIR/hostfile.P), rank r on core r where the
#                             forwarders have cores of their own, and prints the last JSON line it
#                             printed (nothing if none).

links_up() {
  local prefix count i
  { read -r prefix; read -r count; } <"$HOSTS_DIR/layout"
  echo "$1" >"$HOSTS_DIR/forwarder"
  # With a core each for 8 ranks and 2 or more for the forwarders, each rank runs on a core of its
  # own: at short delays the forwarders wake for nearly every frame, and on the ranks' cores they
  # would take the ranks' time (docs/performance.md#over-slow-links).
  if [ "$(nproc)" -ge 10 ]; then
    echo "8-$(($(nproc) - 1))" >"$HOSTS_DIR/forwarder-cores"
    printf '#!/bin/sh\nexec taskset -c "$PMI_RANK" "$@"\n' >"$HOSTS_DIR/rank-core"
  else
    echo "0-$(($(nproc) - 1))" >"$HOSTS_DIR/forwarder-cores"
    printf '#!/bin/sh\nexec "$@"\n' >"$HOSTS_DIR/rank-core"
  fi
  chmod +x "$HOSTS_DIR/rank-core"
  : >"$HOSTS_DIR/forwarders"
  for ((i = 1; i <= count; i++)); do
    links_split "$prefix-br" "$i"
  done
  links_delay 0
}

# Host $2's veth leaves br0 for a bridge of its own with tap a$2; tap b$2 joins br0 instead.
links_split() {
  local ns="$1" i="$2" device
  ip -n "$ns" link add "d$i" type bridge
  ip -n "$ns" tuntap add dev "a$i" mode tap
  ip -n "$ns" tuntap add dev "b$i" mode tap
  ip -n "$ns" link set "h$i" master "d$i"
  ip -n "$ns" link set "a$i" master "d$i"
  ip -n "$ns" link set "b$i" master br0
  for device in "d$i" "a$i" "b$i"; do
    ip -n "$ns" link set "$device" up
  done
}

links_delay() {
  local prefix count i forwarder microseconds
  { read -r prefix; read -r count; } <"$HOSTS_DIR/layout"
  forwarder="$(cat "$HOSTS_DIR/forwarder")"
  microseconds="$(awk -v ms="$1" 'BEGIN { printf "%.1f", ms * 500 }')"
  links_down
  for ((i = 1; i <= count; i++)); do
    ip netns exec "$prefix-br" taskset -c "$(cat "$HOSTS_DIR/forwarder-cores")" \
      chrt --fifo 1 "$forwarder" "a$i" "b$i" "$microseconds" </dev/null >>"$HOSTS_DIR/forwarder.log" 2>&1 &
    echo $! >>"$HOSTS_DIR/forwarders"
  done
  # The forwarders attach to their taps at once; a moment later the links carry frames.
  sleep 0.2
}

links_down() {
  local pid
  [ -n "${HOSTS_DIR:-}" ] && [ -e "$HOSTS_DIR/forwarders" ] || return 0
  while read -r pid; do
    if kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  done <"$HOSTS_DIR/forwarders"
  : >"$HOSTS_DIR/forwarders"
}

links_job_printed_or_gone() { grep -q '^{' "$1" || ! kill -0 "$2" 2>/dev/null; }

# MPICH over UCX's TCP transport may hang inside MPI_Finalize with 3 or more hosts: the line is
# printed before, so a job that does not end within 2 s of it is stopped, by its PID.
links_run_job() {
  local procs="$1" log="$HOSTS_DIR/job.log" pid
  shift
  hosts_launch mpich "$HOSTS_DIR/hostfile.$procs"
  host_start 0 "$log" "${HOSTS_LAUNCH[@]}" -n "$procs" "$HOSTS_DIR/rank-core" "$@"
  pid="$HOSTS_STARTED"
  hosts_wait 600 links_job_printed_or_gone "$log" "$pid" || true
  hosts_wait 2 eval "! kill -0 $pid" || kill "$pid" $(pgrep -P "$pid") 2>/dev/null || true
  hosts_wait 10 eval "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null || true
  grep '^{' "$log" | tail -n 1 || true
}
