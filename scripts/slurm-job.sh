#!/usr/bin/env bash
# Slurm job that runs the program on the job's processes, N being the number of vertices:
#   sbatch -n P scripts/slurm-job.sh N
#SBATCH --job-name=parallel_floyd
#SBATCH --time=00:30:00
#SBATCH --output=slurm-%j.out
# The binary is FLOYD_BINARY, or else the build of the MPI that FLOYD_MPI names (mpich or
# openmpi), or else the default below. The MPI it is built with (FLOYD_MPI, or else the library
# it links) decides srun's process interface.
set -euo pipefail
job_script="scripts/slurm-job.sh"
default_binary="build/parallel_floyd"
mpich_binary="build/parallel_floyd"
openmpi_binary="build-openmpi/parallel_floyd"

fail() {
  echo "slurm-job.sh: $*" >&2
  exit 2
}

if [ $# -ne 1 ]; then
  echo "usage: sbatch -n PROCESSES $job_script VERTICES" >&2
  exit 2
fi
command -v srun >/dev/null ||
  fail "srun not found: the job runs its processes with srun, of Slurm's client (the Debian package slurm-client)"

choose_mpi="set FLOYD_MPI=mpich (also for Intel MPI, MVAPICH and Cray MPICH) or FLOYD_MPI=openmpi"
mpi="${FLOYD_MPI:-}"
case "$mpi" in
  "") binary="$default_binary" ;;
  mpich) binary="$mpich_binary" ;;
  openmpi) binary="$openmpi_binary" ;;
  *) fail "unknown FLOYD_MPI=$mpi: $choose_mpi" ;;
esac
binary="${FLOYD_BINARY:-$binary}"

# Where the script looked for the binary, and what to do when it is not there.
missing_binary() {
  local where="$binary"
  [[ "$where" == /* ]] || where="$PWD/$where"
  if [ -n "${FLOYD_BINARY:-}" ]; then
    fail "no program at $where (FLOYD_BINARY=$FLOYD_BINARY)"
  elif [[ "$binary" == /* ]]; then
    fail "no program at $where${mpi:+ (FLOYD_MPI=$mpi)}: install it there (the package" \
      "parallel-floyd-${mpi:-mpich or parallel-floyd-openmpi}, or cmake --install) or set FLOYD_BINARY"
  else
    fail "no program at $where${mpi:+ (FLOYD_MPI=$mpi)}: run sbatch from the project's folder (the" \
      "job starts in the folder it was submitted from) after building it (see README.md), or set FLOYD_BINARY"
  fi
}

# The MPI the binary is linked against, told by the ABI number in the library's soname, which
# the loader lists even where it cannot find the library itself: Open MPI's libmpi.so.40,
# MPICH's libmpich.so.12, or libmpi.so.12 as its derivatives (Intel MPI, MVAPICH) name it, or
# libmpi_<compiler>.so.12 as Cray MPICH does.
binary_mpi() {
  local libraries
  [ "$(head -c 4 "$binary" 2>/dev/null)" = $'\177ELF' ] ||
    fail "cannot tell which MPI $binary was built with: it is not a compiled program; $choose_mpi"
  libraries="$(ldd "$binary" 2>/dev/null)" || true
  if grep -Eq '(^|[[:space:]])libmpi\.so\.40[[:space:]]' <<<"$libraries"; then
    echo openmpi
  elif grep -Eq '(^|[[:space:]])libmpi(ch|_[[:alnum:]_]+)?\.so\.12[[:space:]]' <<<"$libraries"; then
    echo mpich
  else
    fail "cannot tell which MPI $binary was built with: it links none of libmpi.so.40 (Open MPI)," \
      "libmpich.so.12 and libmpi.so.12 (MPICH and the MPIs built on it); $choose_mpi"
  fi
}

if [ ! -f "$binary" ] || [ ! -x "$binary" ]; then
  missing_binary
fi
[ -n "$mpi" ] || mpi="$(binary_mpi)" || exit 2
case "$mpi" in
  mpich) interface=pmi2 ;;
  openmpi) interface=pmix ;;
esac

# Each task writes its output to files of its own, in a folder made for the job in the folder it
# runs in (which the nodes of a cluster share, as they do not share /tmp), and the script puts
# them together into the job's output: srun forwards a task's output in pieces of at most 1 KiB,
# with other tasks' pieces between them, so that it would cut the longer lines.
task_files="$(mktemp -d "$PWD/slurm-${SLURM_JOB_ID:-job}.tasks.XXXXXX")" ||
  fail "cannot make a folder for the tasks' output in $PWD"
trap 'rm -rf "$task_files"' EXIT

# The lines of file $1 from its $3-th line that matches $2 (0: from its start) to before the
# $4-th (0: to its end), each with a line end, also a last one its task did not finish.
piece() {
  awk -v pattern="$2" -v from="$3" -v to="$4" \
    '$0 ~ pattern { seen++ } seen >= from && (to == 0 || seen < to)' "$1"
}

# Rank 0's lines up to its result, as they come, so that a long run can be followed in the job's
# output; tail ends once srun ($1) has.
follow_root() {
  local file="$task_files/out.0"
  tail -n +1 -s 0.2 -f --pid="$1" "$file" | stdbuf -oL sed -n '/^Result matrix: $/q; p' || true
  if ! grep -qx 'Result matrix: ' "$file" && [ -n "$(tail -c 1 "$file")" ]; then
    echo
  fi
}

# The rest, once the step has ended, in the order the program prints on one console: the blocks
# of ranks 1 to P - 1 as first printed, then their blocks after the sweep, then rank 0's result;
# the tasks' error output goes to the job's in rank order, then srun's own (which, written as it
# comes, could land inside a line of the output when both go to one file).
rest_of_output() {
  local rank pass
  for pass in "0 2" "2 0"; do
    for ((rank = 1; ; rank++)); do
      [ -e "$task_files/out.$rank" ] || break
      # shellcheck disable=SC2086  # the pass is two numbers
      piece "$task_files/out.$rank" '^ProcRank = ' $pass
    done
  done
  piece "$task_files/out.0" '^Result matrix: $' 1 0
  for ((rank = 0; ; rank++)); do
    [ -e "$task_files/err.$rank" ] || break
    cat "$task_files/err.$rank" >&2
  done
  cat "$task_files/srun.err" >&2
}

# Runs the step and prints srun's PID on the first line, then the job's output; ends with srun's
# status. srun gives task 0 the count as its input. A task that dies ends the whole step, unless
# SLURM_KILL_BAD_EXIT says otherwise: with some MPI interfaces the other ranks would wait for it
# until the job's time limit.
run_step() {
  local srun_pid status=0
  : >"$task_files/out.0"
  (
    trap - TERM INT USR1 USR2
    exec srun --mpi="$interface" --kill-on-bad-exit="${SLURM_KILL_BAD_EXIT:-1}" \
      --output="$task_files/out.%t" --error="$task_files/err.%t" "$binary"
  ) <<<"$1" 2>"$task_files/srun.err" &
  srun_pid=$!
  echo "$srun_pid" >"$task_files/srun.pid"
  [ ! -e "$task_files/stop" ] || kill -TERM "$srun_pid" 2>/dev/null || true
  echo "$srun_pid"
  follow_root "$srun_pid"
  wait "$srun_pid" || status=$?
  rm "$task_files/srun.pid" # so that a later signal stops no other process that takes the PID
  rest_of_output
  return "$status"
}

# Copies the step's output to the job's output, and stops the step (srun, whose PID comes on the
# first line) once that output cannot be written: srun itself does not notice a reader that is
# gone, and the output file is opened by Slurm, so the program never sees the failure.
write_output() {
  local srun_pid
  read -r srun_pid
  cat || {
    echo "slurm-job.sh: the job's output cannot be written; the run is stopped" >&2
    kill -TERM "$srun_pid" 2>/dev/null || true
    return 4
  }
}

# The step and its output, ending with the program's status, or 4 when the output was lost. The
# signals the batch shell takes are the batch shell's alone, so its helpers ignore them.
run_job() {
  local statuses=(0 0)
  trap '' TERM INT USR1 USR2
  run_step "$1" | write_output || statuses=("${PIPESTATUS[@]}")
  if [ "${statuses[1]}" -ne 0 ]; then
    return "${statuses[1]}"
  fi
  return "${statuses[0]}"
}

# A signal to the batch shell (sbatch --signal=B:SIGNAL@SECONDS, scancel --batch --signal=SIGNAL)
# is said at the end of the job's output, where it cuts no line: USR1 and USR2 let the run go on;
# TERM and INT stop the step, whose output is still put together, and the job ends with status
# 128 + the signal's number.
signals_said=()
stop_status=0
# shellcheck disable=SC2317  # run by the traps below
take_signal() {
  interrupted=1
  if [ "$2" = stop ]; then
    signals_said+=("slurm-job.sh: SIG$1 at $(date +%T); the run is stopped")
    stop_status=$((128 + $(kill -l "$1")))
    touch "$task_files/stop"
    kill -TERM "$(cat "$task_files/srun.pid" 2>/dev/null)" 2>/dev/null || true
  else
    signals_said+=("slurm-job.sh: SIG$1 at $(date +%T); the run goes on")
  fi
}
trap 'take_signal USR1 go-on' USR1
trap 'take_signal USR2 go-on' USR2
trap 'take_signal TERM stop' TERM
trap 'take_signal INT stop' INT

# bash takes a signal only once the command it waits for has ended, or during wait.
run_job "$1" &
job=$!
while :; do
  interrupted=0
  wait "$job" && status=0 || status=$?
  [ "$interrupted" -eq 1 ] || break
done
if [ "${#signals_said[@]}" -gt 0 ]; then
  printf '%s\n' "${signals_said[@]}" >&2
fi
if [ "$status" -ne 4 ] && [ "$stop_status" -ne 0 ]; then
  exit "$stop_status"
fi
exit "$status"
