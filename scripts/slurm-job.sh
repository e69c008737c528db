#!/usr/bin/env bash
# Slurm job that runs the program on the job's processes: sbatch -n P scripts/slurm-job.sh N,
# from the project's folder; N is the number of vertices.
#SBATCH --job-name=parallel_floyd
#SBATCH --time=00:30:00
#SBATCH --output=slurm-%j.out
# The binary is build/parallel_floyd unless FLOYD_BINARY names another; the MPI it was built
# with (FLOYD_MPI=mpich or openmpi to choose) decides srun's process interface.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: sbatch -n PROCESSES scripts/slurm-job.sh VERTICES (from the project's folder)" >&2
  exit 2
fi
default_binary="build/parallel_floyd"
binary="${FLOYD_BINARY:-$default_binary}"
if [ ! -x "$binary" ]; then
  echo "no program at $PWD/$binary: build it first (see README.md) or set FLOYD_BINARY" >&2
  exit 2
fi

# The MPI the binary is linked against, by the library the loader finds for it.
binary_mpi() {
  local libraries
  libraries="$(ldd "$binary")"
  if grep -q 'libmpich\.so' <<<"$libraries"; then
    echo mpich
  elif grep -q 'libmpi\.so' <<<"$libraries"; then
    echo openmpi
  fi
}

mpi="${FLOYD_MPI:-$(binary_mpi)}"
case "$mpi" in
  mpich) interface=pmi2 ;;
  openmpi) interface=pmix ;;
  *)
    echo "cannot tell which MPI $binary was built with; set FLOYD_MPI=mpich or FLOYD_MPI=openmpi" >&2
    exit 2
    ;;
esac
# srun gives task 0 the count as its input and exits with the program's status.
echo "$1" | srun --mpi="$interface" "$binary"
