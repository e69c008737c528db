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

# srun gives task 0 the count as its input. A task that dies ends the whole step, unless
# SLURM_KILL_BAD_EXIT says otherwise: with some MPI interfaces the other ranks would wait for it
# until the job's time limit. The job's status is the program's, or 4 when the output was lost.
statuses=(0 0 0)
printf '%s\n' "$1" |
  { echo "$BASHPID"; exec srun --mpi="$interface" --kill-on-bad-exit="${SLURM_KILL_BAD_EXIT:-1}" "$binary"; } |
  write_output || statuses=("${PIPESTATUS[@]}")
if [ "${statuses[2]}" -ne 0 ]; then
  exit "${statuses[2]}"
fi
exit "${statuses[1]}"
