# Several hosts on one machine, each a set of namespaces of its own on a private bridge: a bash
# library to source (sourcing it runs nothing). Needs root, iproute2, procps and util-linux.
# shellcheck shell=bash
#
#   hosts_up PREFIX COUNT NET   Makes a bridge in a namespace of its own (PREFIX-br) and the hosts
#                               PREFIX-h0 .. PREFIX-hCOUNT, host I at address NET.(10+I)/24 on its
#                               eth0 (NET like 10.111.0). Host 0 is the login host, from which
#                               launchers start jobs on hosts 1..COUNT; it is never isolated.
#                               Each host has its own network, hostname (PREFIX-hI), mounts (its
#                               own /tmp, a tmpfs /dev/shm, a fresh sysfs that keeps
#                               /sys/fs/cgroup, an /etc/hosts listing every host) and, with
#                               HOSTS_ISOLATE=1, its own IPC and PID namespaces (hosts 1..COUNT),
#                               so that no process reaches another host's memory. The present
#                               folder (the project's) stays the same on every host, also where
#                               it lies under /tmp or /dev/shm. Exports HOSTS_DIR, a folder under
#                               /run visible on every host.
#   hosts_down                  Stops the processes host_start started (TERM, then KILL after
#                               5 s), kills every process left on the hosts, deletes the
#                               namespaces (bridge and veths with them) and HOSTS_DIR. Safe to
#                               call twice, and under set -e: `trap hosts_down EXIT`.
#   host_exec [-t S] I CMD...   Runs CMD on host I in the present folder, waits for it (with -t,
#                               at most S seconds, then status 124) and gives its status. Works
#                               from the machine itself or from host 0, not from inside an
#                               isolated host.
#   host_start I LOG CMD...     Starts CMD on host I in the background, output to LOG, standard
#                               input from /dev/null; records its PID for hosts_down and leaves it
#                               in HOSTS_STARTED.
#   host_index NAME|ADDRESS     Prints the index of the host with that name or address.
#   host_address I              Prints host I's address.
#   hosts_hostfile mpich|openmpi COUNT
#                               Prints a hostfile of hosts 1..COUNT, one slot each, in that MPI
#                               launcher's form, so that rank r runs on host r + 1.
#   hosts_launch mpich|openmpi HOSTFILE
#                               Sets HOSTS_LAUNCH to that MPI's launcher with the options that
#                               start one rank on each host of HOSTFILE (from hosts_hostfile),
#                               through host-rsh, over the hosts' eth0; the caller adds -n COUNT,
#                               the transport, the output and the program.
#   hosts_wait SECONDS CMD...   Runs CMD every 0.1 s until it succeeds; fails after SECONDS.
# host-rsh, beside this file, stands in for ssh on these hosts (for mpiexec.mpich -launcher-exec
# and Open MPI's plm_rsh_agent); it needs HOSTS_DIR in its environment.

hosts_up() {
  local prefix="$1" count="$2" net="$3" i
  HOSTS_DIR="$(mktemp -d "/run/$prefix.XXXXXX")"
  chmod 755 "$HOSTS_DIR" # daemons that run as other users read what is made in it
  export HOSTS_DIR
  printf '%s\n' "$prefix" "$count" "$net" >"$HOSTS_DIR/layout"
  : >"$HOSTS_DIR/pids"
  : >"$HOSTS_DIR/keepers"
  hosts_make_namespace "$prefix-br"
  ip -n "$prefix-br" link set lo up
  ip -n "$prefix-br" link add br0 type bridge
  ip -n "$prefix-br" link set br0 up
  hosts_write_hosts_file "$prefix" "$count" "$net" >"$HOSTS_DIR/hosts"
  for ((i = 0; i <= count; i++)); do
    hosts_make_host "$prefix" "$i" "$net"
  done
  for ((i = 0; i <= count; i++)); do
    if ! hosts_wait 10 test -e "$HOSTS_DIR/ready.$i"; then
      echo "host $i did not come up: $(cat "$HOSTS_DIR/keeper.$i.log")" >&2
      return 1
    fi
    # The keeper is unshare's child; nsenter finds the host's namespaces through it.
    pgrep -P "$(cat "$HOSTS_DIR/unshare.$i")" | tee "$HOSTS_DIR/keeper.$i" >>"$HOSTS_DIR/keepers"
  done
}

# Records namespace $1 before making it, so that hosts_down removes it even if a later step fails.
hosts_make_namespace() {
  echo "$1" >>"$HOSTS_DIR/namespaces"
  ip netns add "$1"
}

hosts_write_hosts_file() {
  local prefix="$1" count="$2" net="$3" i
  echo "127.0.0.1 localhost"
  for ((i = 0; i <= count; i++)); do
    echo "$net.$((10 + i)) $prefix-h$i"
  done
}

# Host $2: its namespace, its link into the bridge, its address, and the process that holds its
# other namespaces (its keeper) once they are set up.
hosts_make_host() {
  local prefix="$1" i="$2" net="$3" name="$1-h$2" isolate=()
  hosts_make_namespace "$name"
  ip -n "$prefix-br" link add "h$i" type veth peer name eth0 netns "$name"
  ip -n "$prefix-br" link set "h$i" master br0 up
  ip -n "$name" link set lo up
  ip -n "$name" addr add "$net.$((10 + i))/24" dev eth0
  ip -n "$name" link set eth0 up
  [ "${HOSTS_ISOLATE:-0}" = 1 ] && [ "$i" -gt 0 ] && isolate=(--ipc --pid --mount-proc)
  nsenter --net="/run/netns/$name" unshare --mount --uts "${isolate[@]}" --fork --kill-child \
    bash -c "$(declare -f hosts_keeper); hosts_keeper \"\$@\"" keeper "$name" "$HOSTS_DIR" "$i" "$PWD" \
    </dev/null >"$HOSTS_DIR/keeper.$i.log" 2>&1 &
  echo $! >"$HOSTS_DIR/unshare.$i"
  disown $!
}

# Runs as the first process of a host: sets up its hostname and mounts, says it is ready, and
# stays while the host lives (reaping orphans, as the first process of an isolated host must).
hosts_keeper() {
  local name="$1" dir="$2" i="$3" shared="$4" hidden=0
  set -e
  hostname "$name"
  # The host's own /tmp and /dev/shm would hide the shared folder if it lies in one of them.
  case "$shared" in /tmp/* | /dev/shm/*) hidden=1 ;; esac
  if [ "$hidden" = 1 ]; then
    mkdir "$dir/shared.$i"
    mount --bind "$shared" "$dir/shared.$i"
  fi
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  mount -t tmpfs -o mode=1777 tmpfs /dev/shm
  if [ "$hidden" = 1 ]; then
    mkdir -p "$shared"
    mount --bind "$dir/shared.$i" "$shared"
    umount "$dir/shared.$i"
    rmdir "$dir/shared.$i"
  fi
  mkdir /tmp/.cgroup
  mount --rbind /sys/fs/cgroup /tmp/.cgroup
  mount -t sysfs sysfs /sys
  mount --rbind /tmp/.cgroup /sys/fs/cgroup
  umount -l /tmp/.cgroup
  rmdir /tmp/.cgroup
  mount --bind "$dir/hosts" /etc/hosts
  set +e
  touch "$dir/ready.$i"
  while :; do
    sleep 3600 &
    wait $!
  done
}

host_exec() {
  local limit=()
  if [ "$1" = -t ]; then
    limit=(timeout -k 5 "$2")
    shift 2
  fi
  host_nsenter_args "$1" || return 1
  shift
  "${limit[@]}" nsenter "${HOSTS_NSENTER[@]}" -- "$@"
}

host_start() {
  local i="$1" log="$2"
  shift 2
  host_nsenter_args "$i" || return 1
  nsenter "${HOSTS_NSENTER[@]}" -- "$@" </dev/null >"$log" 2>&1 &
  HOSTS_STARTED=$!
  echo "$HOSTS_STARTED" >>"$HOSTS_DIR/pids"
  disown "$HOSTS_STARTED"
}

# Sets HOSTS_NSENTER to nsenter's options for host $1.
host_nsenter_args() {
  local keeper
  keeper="$(cat "$HOSTS_DIR/keeper.$1")" || return 1
  HOSTS_NSENTER=(--target "$keeper" --net --uts --mount --wd="$PWD")
  if [ "$(readlink "/proc/$keeper/ns/pid")" != "$(readlink /proc/self/ns/pid)" ]; then
    HOSTS_NSENTER+=(--ipc --pid)
  fi
}

host_index() {
  local prefix count net i
  { read -r prefix; read -r count; read -r net; } <"$HOSTS_DIR/layout"
  for ((i = 0; i <= count; i++)); do
    if [ "$1" = "$prefix-h$i" ] || [ "$1" = "$net.$((10 + i))" ]; then
      echo "$i"
      return 0
    fi
  done
  echo "no host $1" >&2
  return 1
}

host_address() {
  sed -n 3p "$HOSTS_DIR/layout" | sed "s/\$/.$((10 + $1))/"
}

hosts_hostfile() {
  local i
  for ((i = 1; i <= $2; i++)); do
    if [ "$1" = mpich ]; then echo "$(host_address "$i"):1"; else echo "$(host_address "$i") slots=1"; fi
  done
}

# shellcheck disable=SC2034  # HOSTS_LAUNCH is for the scripts that source this file
hosts_launch() {
  local rsh
  rsh="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/host-rsh"
  if [ "$1" = mpich ]; then
    HOSTS_LAUNCH=(mpiexec.mpich -f "$2" -ppn 1 -launcher ssh -launcher-exec "$rsh" -iface eth0)
  else
    HOSTS_LAUNCH=(mpiexec.openmpi --allow-run-as-root --hostfile "$2" --map-by node --mca plm_rsh_agent "$rsh"
      --mca btl_tcp_if_include eth0 --mca oob_tcp_if_include eth0)
  fi
}

hosts_wait() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" 2>/dev/null; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

hosts_down() {
  local dir="${HOSTS_DIR:-}" namespace
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  hosts_signal TERM "$dir/pids"
  hosts_wait 5 hosts_all_gone "$dir/pids" || hosts_signal KILL "$dir/pids"
  # Killing the first process of an isolated host kills every process in it.
  hosts_signal KILL "$dir/keepers"
  if [ -e "$dir/namespaces" ]; then
    while read -r namespace; do
      ip netns pids "$namespace" 2>/dev/null || true
    done <"$dir/namespaces" >"$dir/left"
    hosts_signal KILL "$dir/left"
    hosts_wait 5 hosts_all_gone "$dir/keepers" "$dir/left" || true
    while read -r namespace; do
      ip netns del "$namespace" 2>/dev/null || true
    done <"$dir/namespaces"
  fi
  rm -rf "$dir"
  HOSTS_DIR=""
}

# Sends signal $1 to each process listed in file $2 and to its children (on an isolated host,
# nsenter's child is the command it started).
hosts_signal() {
  local pid
  while read -r pid; do
    kill -"$1" "$pid" $(pgrep -P "$pid") 2>/dev/null || true
  done <"$2"
}

# Whether every process listed in the files given is gone (or a zombie).
hosts_all_gone() {
  local pid
  while read -r pid; do
    if [[ "$(ps -o stat= -p "$pid")" == [^Z]* ]]; then
      return 1
    fi
  done < <(cat "$@")
}
