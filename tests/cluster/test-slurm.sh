#!/usr/bin/env bash
# Runs the program through a real Slurm, brought up on hosts made of namespaces (hosts.sh): the
# job script, srun and salloc with mpiexec on one node, also with a rank killed mid-run and with
# the job's output on a full file system, and jobs across four nodes over TCP.
# Needs root and the MPICH and Open MPI builds in build/ (with its tests) and build-openmpi/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/cluster/hosts.sh

NODES=4
# Another name and network let two copies of this leg run on one machine at once.
prefix="${FLOYD_HOSTS_PREFIX:-pf11}"
net="${FLOYD_HOSTS_NET:-10.111.0}"
MULTI_HOST_VERTICES=200 # enough rows that the pivot rows outweigh Slurm's own traffic
KILLED_VERTICES=4000   # a run of many seconds, most of it in the sweep
KILLED_JOB="$prefix-killed"
TCP_REPEATS=10 # runs of MPICH on all nodes over TCP, where its own shutdown can hang
NODE_CPUS=8 # as many as the busy node's jobs take, more than a small machine has
BUSY_VERTICES=500 # rows of 3500 characters, far longer than the pieces srun forwards
BUSY_PROCS=8
BUSY_SPINNERS=8 # processes spinning beside the jobs, as on a node whose every core is taken
BUSY_JOBS=3
BUSY_JOB="$prefix-busy"
check=(python3 tests/run_program.py)
passes=0
failures=0

trap hosts_down EXIT
trap 'exit 1' INT TERM

# Every daemon lives on a host: slurmctld and munged on host 0, where jobs are submitted, one
# slurmd on each of hosts 1..NODES. Their files are in $slurm, which hosts_down removes.
start_cluster() {
  HOSTS_ISOLATE=1 hosts_up "$prefix" "$NODES" "$net"
  slurm="$HOSTS_DIR/slurm"
  mkdir -p "$slurm/state" "$slurm/spool" "$slurm/out"
  start_munge
  write_slurm_conf >"$slurm/slurm.conf"
  export SLURM_CONF="$slurm/slurm.conf"
  host_start 0 "$slurm/slurmctld.log" slurmctld -D -i
  for ((i = 1; i <= NODES; i++)); do
    host_start "$i" "$slurm/slurmd.$i.log" slurmd -D
  done
  if ! hosts_wait 30 all_nodes_idle; then
    tail -n 5 "$slurm"/*.log >&2
    echo "FAILED: the Slurm nodes did not come up" >&2
    exit 1
  fi
}

start_munge() {
  local dir="$slurm/munge"
  install -d -o munge -g munge -m 755 "$dir"
  mungekey --create --keyfile="$dir/munge.key"
  chown munge:munge "$dir/munge.key"
  chmod 400 "$dir/munge.key"
  host_start 0 "$slurm/munged.log" setpriv --reuid=munge --regid=munge --init-groups \
    munged --foreground --socket="$dir/socket" --key-file="$dir/munge.key" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"
  hosts_wait 10 test -S "$dir/socket" || { cat "$slurm/munged.log" >&2; return 1; }
}

# One partition of node 1 alone for the one-node checks, one of all the nodes.
write_slurm_conf() {
  cat <<EOF
ClusterName=$prefix
SlurmctldHost=$prefix-h0($(host_address 0))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm/munge/socket
MpiDefault=none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/linux
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$slurm/jobcomp.log
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=600
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool/%n
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.%n.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd.%n.log
EOF
  for ((i = 1; i <= NODES; i++)); do
    echo "NodeName=$prefix-h$i NodeAddr=$(host_address "$i") CPUs=$NODE_CPUS RealMemory=1000 State=UNKNOWN"
  done
  echo "PartitionName=one Nodes=$prefix-h1 Default=YES MaxTime=60 State=UP"
  echo "PartitionName=hosts Nodes=$prefix-h[1-$NODES] MaxTime=60 State=UP"
}

all_nodes_idle() {
  [ "$(on_login sinfo -h -N -t idle -o %N | sort -u | wc -l)" -eq "$NODES" ]
}

# Runs a command on host 0 in the project's folder, for at most a minute, or -t SECONDS.
on_login() {
  local seconds=60
  if [ "$1" = -t ]; then
    seconds="$2"
    shift 2
  fi
  host_exec -t "$seconds" 0 "$@"
}

# Runs one check and counts it as failed unless it succeeds; its output shows only on failure.
# The check runs in the background so that set -e holds in it.
run_check() {
  local name="$1" log
  shift
  log="$slurm/out/check.log"
  "$@" >"$log" 2>&1 &
  if wait $!; then
    echo "passed: $name"
    passes=$((passes + 1))
    grep '^measured:' "$log" | sed 's/^/    /' || true
  else
    echo "FAILED: $name"
    sed 's/^/    /' "$log" | head -n 40
    failures=$((failures + 1))
  fi
}

# The job script through sbatch --wait at n = 30 on 4 processes; its output must be exact, in the
# order the program prints on one console, and leave no task files behind.
job_script_run() {
  local binary="$1" out="$slurm/out/job.$2.out"
  FLOYD_BINARY="$binary" on_login sbatch --wait --quiet -n 4 --output="$out" scripts/slurm-job.sh 30
  "${check[@]}" --console "$out" --procs 4 --vertices 30
  no_task_files
}

# Whether the jobs of this leg left no task files in the project's folder.
no_task_files() {
  local left
  left="$(find . -maxdepth 1 -name 'slurm-*.tasks.*' -newer "$slurm/slurm.conf")"
  [ -z "$left" ] || { echo "task files left: $left"; return 1; }
}

# $BUSY_JOBS jobs of the job script at $BUSY_VERTICES vertices on $BUSY_PROCS processes, with
# $BUSY_SPINNERS processes spinning on node 1 beside them (each bounded by a timeout, killed by
# PID when the check ends): every job's output must hold every line whole and the exact result.
busy_job_script_runs() {
  local binary="$1" spinners="$slurm/out/spinners" i job ids=()
  : >"$spinners"
  # shellcheck disable=SC2064  # expanded as it is set: the locals are gone when the check ends
  trap "hosts_signal TERM $spinners; on_login scancel --name=$BUSY_JOB || true" EXIT
  for ((i = 0; i < BUSY_SPINNERS; i++)); do
    host_start 1 /dev/null timeout 300 sh -c 'while :; do :; done'
    echo "$HOSTS_STARTED" >>"$spinners"
  done
  # Submitted at once, the jobs run one after another; each is waited for by its state, which
  # sbatch --wait would look at only every few seconds.
  for ((job = 1; job <= BUSY_JOBS; job++)); do
    ids+=("$(FLOYD_BINARY="$binary" on_login sbatch --parsable -J "$BUSY_JOB" -n "$BUSY_PROCS" \
      --output="$slurm/out/busy.$job.out" scripts/slurm-job.sh "$BUSY_VERTICES")")
  done
  for job in "${ids[@]}"; do
    hosts_wait 120 job_ended "$job" || { echo "job $job: $(job_state "$job") after 120 s"; return 1; }
    job_in_state "$job" COMPLETED || { echo "job $job: $(job_state "$job")"; return 1; }
  done
  hosts_signal TERM "$spinners"
  for ((job = 1; job <= BUSY_JOBS; job++)); do
    "${check[@]}" --console "$slurm/out/busy.$job.out" --procs "$BUSY_PROCS" --vertices "$BUSY_VERTICES"
  done
  no_task_files
}

# A job script run that must fail, submitted with the sbatch options and arguments that follow
# $1, $2 and $3: the job's status $1, Slurm's record of it, and the message $3 in file $2.
job_script_fails() {
  local expected="$1" messages="$2" message="$3" id status=0
  shift 3
  id="$(on_login sbatch --wait --parsable -n 4 "$@")" || status=$?
  [ "$status" -eq "$expected" ] || { echo "status $status, expected $expected"; return 1; }
  on_login scontrol show job "${id%%;*}" | grep -q "JobState=FAILED"
  grep -qF -- "$message" "$messages"
}

# The job script with its output file on a full file system (a tiny tmpfs, filled, on node 1,
# where the batch script runs): the job fails with the status of lost output, and says so on its
# error output.
lost_output_run() {
  local full="$slurm/out/full"
  mkdir -p "$full"
  host_exec 1 mount -t tmpfs -o size=64k tmpfs "$full"
  # shellcheck disable=SC2064  # expanded as it is set: the locals are gone when the check ends
  trap "host_exec 1 umount $full" EXIT
  host_exec 1 sh -c "cat /dev/zero >$full/filler" 2>/dev/null || true
  job_script_fails 4 "$slurm/out/full.err" "the job's output cannot be written" \
    --output="$full/job.out" --error="$slurm/out/full.err" scripts/slurm-job.sh 2000
}

# Starts a job of 4 ranks on node 1 with the command that follows $1 and $2 (sbatch --wait or
# salloc, which must name the job $KILLED_JOB) and, once its rank $2 is busy, kills that rank ($1
# kill) or cancels the job ($1 scancel); the job must then end FAILED (CANCELLED) within 20 s with
# no process of it left on node 1.
ended_job_run() {
  local how="$1" rank="$2" state=FAILED id pid started ended_by ended
  shift 2
  [ "$how" = kill ] || state=CANCELLED
  "$@" >/dev/null 2>&1 </dev/null &
  started=$!
  # shellcheck disable=SC2064  # expanded as it is set: the locals are gone when the check ends
  trap "on_login scancel --name=$KILLED_JOB || true; wait $started || true" EXIT
  id="$(hosts_wait 30 job_of_name "$KILLED_JOB")" || { echo "no job $KILLED_JOB running 30 s after the start"; return 1; }
  # On a small, busy machine the ranks may take long to start and to use their first second.
  pid="$(hosts_wait 60 busy_rank "$id" "$rank")" ||
    { echo "job $id: $(job_state "$id"), rank $rank not busy 60 s on; its processes: $(host_exec 1 scontrol listpids "$id" | awk 'NR > 1' | wc -l)"; return 1; }
  if [ "$how" = kill ]; then
    host_exec 1 kill -KILL "$pid"
  else
    on_login scancel "$id"
  fi
  ended_by=$EPOCHREALTIME
  if ! hosts_wait 20 job_in_state "$id" "$state"; then
    echo "job $id: $(job_state "$id") 20 s after the $how (rank $rank busy)"
    return 1
  fi
  ended=$EPOCHREALTIME
  echo "measured: $state $(awk "BEGIN { printf \"%.1f\", $ended - $ended_by }") s after the $how"
  hosts_wait 10 no_process_of_job "$id" || { echo "processes of job $id are left on node 1"; return 1; }
}

# ended_job_run that kills rank $1.
killed_rank_run() {
  ended_job_run kill "$@"
}

# salloc started on node 1, the allocation's own node, with the command that follows, as where
# the login node is a compute node or salloc's command runs in the allocation.
salloc_on_node() {
  echo "$KILLED_VERTICES" | host_exec -t 60 1 salloc --quiet -J "$KILLED_JOB" -n 4 -t 2 "$@"
}

# The job script on a run that goes on well past the signals: SIGUSR1 to the batch shell alone
# (as sbatch --signal=B:USR1@SECONDS sends it) lets the run go on; then $2 stops it, TERM to the
# batch shell alone (sbatch --signal=B:TERM@SECONDS) or scancel. The job must end in state $3
# within 20 s with status 143 and no process of it left, its output saying both and holding no
# line longer than a row (the rows the ranks were printing end where they stopped), and its task
# files removed.
warned_job_run() {
  local binary="$1" how="$2" state="$3" out="$slurm/out/warned.out" id
  id="$(FLOYD_BINARY="$binary" on_login sbatch --parsable -J "$KILLED_JOB" -n 4 -t 2 --output="$out" \
    scripts/slurm-job.sh "$KILLED_VERTICES")"
  # shellcheck disable=SC2064  # expanded as it is set: the locals are gone when the check ends
  trap "on_login scancel $id || true" EXIT
  hosts_wait 30 busy_rank "$id" 0 >/dev/null
  on_login scancel --batch --signal=USR1 "$id"
  sleep 1
  job_in_state "$id" RUNNING || { echo "job $id: $(job_state "$id") after SIGUSR1"; return 1; }
  if [ "$how" = TERM ]; then
    on_login scancel --batch --signal=TERM "$id"
  else
    on_login scancel "$id"
  fi
  hosts_wait 20 job_in_state "$id" "$state" || { echo "job $id: $(job_state "$id") 20 s after the stop"; return 1; }
  on_login scontrol show job "$id" | grep -Eq "ExitCode=143:0( |$)" || { echo "job $id: $(job_state "$id")"; return 1; }
  hosts_wait 10 no_process_of_job "$id" || { echo "processes of job $id are left on node 1"; return 1; }
  grep -Eqx "slurm-job.sh: SIGUSR1 at [0-9:]+; the run goes on" "$out"
  grep -Eqx "slurm-job.sh: SIGTERM at [0-9:]+; the run is stopped" "$out"
  awk -v longest=$((7 * KILLED_VERTICES)) 'length($0) > longest { print "line " NR " is " length($0) " long"; exit 1 }' "$out"
  no_task_files
}

job_state() {
  on_login scontrol show job "$1" | grep -o 'JobState=[A-Z]*\|ExitCode=[0-9:]*' | tr '\n' ' '
}

job_of_name() {
  on_login squeue -h -n "$1" -t RUNNING -o %i | grep .
}

job_ended() {
  on_login scontrol show job "$1" | grep -Eq "JobState=(COMPLETED|FAILED|CANCELLED|TIMEOUT) "
}

job_in_state() {
  on_login scontrol show job "$1" | grep -q "JobState=$2 "
}

# Prints the PID on node 1 of rank $2 of job $1 (by the rank its process interface gives it) once
# it has used a second of processor time: well inside its run. Under mpiexec the ranks are
# children of the launcher's proxy, which Slurm lists with them.
busy_rank() {
  local pid ticks
  ticks="$(getconf CLK_TCK)"
  for pid in $(host_exec 1 scontrol listpids "$1" | awk '$3 ~ /^[0-9]+$/ { print $1 }'); do
    if host_exec 1 cat "/proc/$pid/environ" | tr '\0' '\n' | grep -Ex "PMIX?_RANK=$2" >/dev/null &&
      [ "$(host_exec 1 cat "/proc/$pid/stat" | awk '{ print $14 + $15 }')" -ge "$ticks" ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# Whether node 1 holds no process of job $1 and none of the program at all.
no_process_of_job() {
  [ "$(host_exec 1 scontrol listpids "$1" 2>/dev/null | awk 'NR > 1' | wc -l)" -eq 0 ] &&
    ! host_exec 1 pgrep -x parallel_floyd >/dev/null
}

# The job script, or salloc and an MPI's launcher, at a count large enough that the run goes on
# well past the kill.
killed_job_script() {
  FLOYD_BINARY="$1" on_login sbatch --wait -J "$KILLED_JOB" -n 4 -t 2 --output=/dev/null \
    scripts/slurm-job.sh "$KILLED_VERTICES"
}

killed_salloc_mpiexec() {
  echo "$KILLED_VERTICES" | on_login salloc --quiet -J "$KILLED_JOB" -n 4 -t 2 "$@"
}

# srun as the user's guide gives it (a task that dies ends the step) with the further options
# given, each rank's output in a file of its own, checked as a whole: an exact run for a count, a
# stop with the program's message for other input.
srun_run() {
  local interface="$1" binary="$2" procs="$3" vertices="$4" dir status=0
  local expected=(--input "$vertices" --expect-error "Invalid number of vertices")
  [[ "$vertices" =~ ^[0-9]+$ ]] && expected=(--vertices "$vertices")
  shift 4
  dir="$(mktemp -d "$slurm/out/srun.XXXXXX")"
  echo "$vertices" | on_login srun --mpi="$interface" --kill-on-bad-exit=1 -n "$procs" "$@" \
    --output="$dir/out.%t" --error="$dir/err.%t" "$binary" || status=$?
  "${check[@]}" --rank-files "$dir" --procs "$procs" --status "$status" "${expected[@]}"
}

# A build under the other MPI's interface of srun ($1), a task that dies ending the step: each
# task says which launcher it needs (matching $3), and the step ends with status 3.
wrong_interface_run() {
  local dir status=0
  dir="$(mktemp -d "$slurm/out/wrong.XXXXXX")"
  echo 30 | on_login srun --mpi="$1" --kill-on-bad-exit=1 -n 2 --output="$dir/out.%t" --error="$dir/err.%t" "$2" || status=$?
  "${check[@]}" --rank-files "$dir" --procs 2 --status "$status" --wrong-launcher --expect-status 3 \
    --expect-error "$3"
}

# One process started in a batch script of 4 tasks without srun sees the allocation's
# SLURM_NTASKS, not a launch of several: it runs as the one process it is.
batch_alone_run() {
  local out="$slurm/out/alone.out"
  on_login sbatch --wait --quiet -n 4 --output="$out" --wrap "echo 7 | build/parallel_floyd"
  "${check[@]}" --merged "$out" --procs 1 --vertices 7
}

# salloc holding 4 processes, the MPI's own launcher started in it by the usual checker. Open
# MPI writes each rank's output on the rank's node, so the checker's folder is a shared one.
salloc_mpiexec_run() {
  TMPDIR="$slurm/out" on_login salloc --quiet -n 4 "${check[@]}" --launcher "$1" --preflags="${2:-}" \
    --program "$3" --procs 4 --vertices 30
}

# Counts, on each node, the TCP bytes it sends to the other nodes (not to host 0, where srun runs).
count_node_traffic() {
  local last
  last="$(host_address "$NODES")"
  for ((i = 1; i <= NODES; i++)); do
    host_exec "$i" nft -f - <<EOF
table ip $prefix {
  chain out {
    type filter hook output priority 0;
    oifname "eth0" ip daddr $(host_address 1)-$last meta l4proto tcp counter
  }
}
EOF
  done
}

node_traffic_bytes() {
  local total=0 bytes
  for ((i = 1; i <= NODES; i++)); do
    bytes="$(host_exec "$i" nft list table ip $prefix | sed -n 's/.*counter packets [0-9]* bytes \([0-9]*\).*/\1/p')"
    total=$((total + bytes))
  done
  echo "$total"
}

# Runs a check of one rank on each of $1 nodes and shows that its rows went over TCP between the
# nodes: each of the n pivot rows of n 4-byte entries reaches the $1 - 1 other nodes.
over_tcp() {
  local before bytes least=$((4 * MULTI_HOST_VERTICES * MULTI_HOST_VERTICES * ($1 - 1)))
  shift
  before="$(node_traffic_bytes)"
  "$@"
  bytes=$(($(node_traffic_bytes) - before))
  echo "measured: $bytes bytes of TCP between the nodes, the pivot rows alone $least"
  [ "$bytes" -ge "$least" ]
}

# Open MPI's own launcher on host 0 with a hostfile of the nodes, ssh's part played by host-rsh.
hostfile_run() {
  local hosts="$slurm/out/hostfile"
  hosts_hostfile openmpi "$NODES" >"$hosts"
  hosts_launch openmpi "$hosts"
  TMPDIR="$slurm/out" on_login "${check[@]}" --launcher "${HOSTS_LAUNCH[0]}" --program build-openmpi/parallel_floyd \
    --preflags="${HOSTS_LAUNCH[*]:1}" --procs "$NODES" --vertices "$MULTI_HOST_VERTICES"
}

# srun_run with the arguments that follow as job $1 on all nodes: exact, the job COMPLETED, and
# no rank left on any node.
srun_completed() {
  local name="$1" node state
  shift
  srun_run "$@" -p hosts -N "$NODES" -J "$name" || return 1
  state="$(on_login scontrol show job -o | grep "JobName=$name " | grep -o 'JobState=[A-Z]*')"
  [ "$state" = JobState=COMPLETED ] || { echo "job $name: $state"; return 1; }
  for ((node = 1; node <= NODES; node++)); do
    ! host_exec "$node" pgrep -x parallel_floyd >/dev/null || { echo "job $name left a rank on node $node"; return 1; }
  done
}

# MPICH on all nodes, one rank each, over TCP, $TCP_REPEATS times in a row, each run as
# srun_completed wants it: MPICH's own shutdown can hang there in some runs, which the program's
# bound on MPI_Finalize must end.
srun_mpich_repeated() {
  local i started=$SECONDS
  for ((i = 1; i <= TCP_REPEATS; i++)); do
    srun_completed "$prefix-tcp-$i" pmi2 build/parallel_floyd "$NODES" "$MULTI_HOST_VERTICES" ||
      { echo "run $i failed"; return 1; }
  done
  echo "measured: $TCP_REPEATS runs in $((SECONDS - started)) s"
}

# MPICH on all nodes with an MPI_Finalize that never returns (tests/stalled_finalize.cpp, built
# with the tests): the bound ends every rank, and srun takes that for a normal end.
srun_stalled_finalize() {
  srun_completed "$prefix-stalled" pmi2 build/parallel_floyd "$NODES" 30 \
    --export="ALL,LD_PRELOAD=$PWD/build/tests/libstalled_finalize.so"
}

main() {
  local failing
  start_cluster
  failing="$slurm/out/failing.out"
  run_check "job script, MPICH" job_script_run build/parallel_floyd mpich
  run_check "job script, Open MPI" job_script_run build-openmpi/parallel_floyd openmpi
  run_check "job script on a busy node, MPICH, n = $BUSY_VERTICES, $BUSY_JOBS jobs" busy_job_script_runs build/parallel_floyd
  run_check "job script on a busy node, Open MPI, n = $BUSY_VERTICES, $BUSY_JOBS jobs" \
    busy_job_script_runs build-openmpi/parallel_floyd
  run_check "job script, a bad count fails the job" \
    job_script_fails 1 "$failing" 'Invalid number of vertices "abc"' --output="$failing" scripts/slurm-job.sh abc
  run_check "job script, no count fails the job" \
    job_script_fails 2 "$failing" "usage: sbatch" --output="$failing" scripts/slurm-job.sh
  run_check "job script, output on a full file system fails the job" lost_output_run
  run_check "job script, MPICH, rank 3 killed" killed_rank_run 3 killed_job_script build/parallel_floyd
  run_check "job script, MPICH, rank 0 killed" killed_rank_run 0 killed_job_script build/parallel_floyd
  run_check "job script, Open MPI, rank 2 killed" killed_rank_run 2 killed_job_script build-openmpi/parallel_floyd
  run_check "salloc and mpiexec, MPICH, rank 2 killed" killed_rank_run 2 \
    killed_salloc_mpiexec mpiexec.mpich build/parallel_floyd
  run_check "salloc and mpiexec, Open MPI, rank 2 killed" killed_rank_run 2 \
    killed_salloc_mpiexec mpiexec.openmpi --allow-run-as-root build-openmpi/parallel_floyd
  run_check "job script, MPICH, warned, then stopped" warned_job_run build/parallel_floyd TERM FAILED
  run_check "job script, Open MPI, warned, then cancelled" warned_job_run build-openmpi/parallel_floyd cancel CANCELLED
  run_check "salloc on the node and mpiexec, MPICH, cancelled" ended_job_run scancel 2 \
    salloc_on_node mpiexec.mpich build/parallel_floyd
  run_check "salloc on the node and srun, Open MPI, cancelled" ended_job_run scancel 2 \
    salloc_on_node srun --mpi=pmix --kill-on-bad-exit=1 build-openmpi/parallel_floyd
  run_check "salloc and mpiexec, Open MPI, cancelled" ended_job_run scancel 2 \
    killed_salloc_mpiexec mpiexec.openmpi --allow-run-as-root build-openmpi/parallel_floyd
  run_check "srun, MPICH" srun_run pmi2 build/parallel_floyd 4 30
  run_check "srun, Open MPI" srun_run pmix build-openmpi/parallel_floyd 4 30
  run_check "srun, a bad count" srun_run pmi2 build/parallel_floyd 4 abc
  run_check "srun, MPICH under PMIx" wrong_interface_run pmix build/parallel_floyd \
    "Wrong launcher: this process is alone in its MPI job, but SLURM_STEP_NUM_TASKS=2 .*srun --mpi=pmi2\."
  run_check "srun, Open MPI under PMI-2" wrong_interface_run pmi2 build-openmpi/parallel_floyd \
    "Wrong launcher: Slurm's variables say that srun started this process, but without PMIx .*"
  run_check "one process in a batch script, without srun" batch_alone_run
  run_check "salloc and mpiexec, MPICH" salloc_mpiexec_run mpiexec.mpich "" build/parallel_floyd
  run_check "salloc and mpiexec, Open MPI" salloc_mpiexec_run mpiexec.openmpi --allow-run-as-root build-openmpi/parallel_floyd
  count_node_traffic
  run_check "srun on $NODES nodes, Open MPI over TCP" over_tcp "$NODES" \
    srun_run pmix build-openmpi/parallel_floyd "$NODES" "$MULTI_HOST_VERTICES" -p hosts -N "$NODES"
  run_check "hostfile of $NODES nodes, Open MPI over TCP" over_tcp "$NODES" hostfile_run
  run_check "srun on 2 nodes, MPICH over TCP" over_tcp 2 \
    srun_run pmi2 build/parallel_floyd 2 "$MULTI_HOST_VERTICES" -p hosts -N 2
  run_check "srun on $NODES nodes, MPICH over TCP, $TCP_REPEATS runs in a row" over_tcp "$NODES" srun_mpich_repeated
  run_check "srun on $NODES nodes, MPICH, MPI_Finalize that never returns" srun_stalled_finalize
  echo "Slurm: $passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}

main "$@"
