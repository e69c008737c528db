/// \file launch.cpp
/// Finds a process that its launcher started as one of several but that is alone in its MPI job:
/// the launcher of another MPI library starts each process as a job of its own.
#include "run.h"

#include "common.h"

#include <mpi.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// What to start this build with, from the MPI library it was compiled against.
#if defined(MPICH_VERSION)
static const char OwnLaunchers[] = "MPICH: start it with mpiexec.mpich, or under Slurm with srun --mpi=pmi2";
#elif defined(OMPI_MAJOR_VERSION)
static const char OwnLaunchers[] = "Open MPI: start it with mpiexec.openmpi, or under Slurm with srun --mpi=pmix";
#else
static const char OwnLaunchers[] = "another MPI library: start it with that library's own launcher";
#endif

// Slurm gives the batch step, the extern step and the interactive step ids from this one up;
// only an ordinary step is started by srun.
static const unsigned long FirstSpecialStepId = 0xfffffffaUL;

// The value of the variable name in environment, or null when it is not set.
static const char* FindVariable(char* const* environment, const char* name) {
  size_t Length = strlen(name);
  for (; *environment != nullptr; environment++) {
    if (strncmp(*environment, name, Length) == 0 && (*environment)[Length] == '=')
      return *environment + Length + 1;
  }
  return nullptr;
}

// A whole number from 1 to INT_MAX, or 0 for anything else.
static int PositiveNumber(const char* value) {
  if (value == nullptr || *value == '\0') return 0;
  char* End = nullptr;
  long Number = strtol(value, &End, 10);
  return *End == '\0' && Number > 0 && Number <= INT_MAX ? static_cast<int>(Number) : 0;
}

// A step id that srun gave: a whole number below the special steps' ids.
static bool IsSrunStepId(const char* value) {
  if (value == nullptr || *value == '\0' || strspn(value, "0123456789") != strlen(value)) return false;
  return strtoul(value, nullptr, 10) < FirstSpecialStepId;
}

// Only the variables of the launch this process belongs to count, the innermost launcher's first:
// - PMI_SIZE: MPICH's hydra, and srun --mpi=pmi2, for each process they start. Hydra inside
//   a Slurm allocation starts its proxies in an srun step of one task per node, whose SLURM_STEP_*
//   variables the processes may inherit, so PMI_SIZE goes before them.
// - OMPI_COMM_WORLD_SIZE: Open MPI's launcher (the same holds for its daemons under Slurm).
// - SLURM_STEP_NUM_TASKS, with a step number in SLURM_STEP_ID: srun sets both (and SLURM_NTASKS,
//   SLURM_PROCID) for each task of its step, also under --mpi=pmix, whose PMIX_* variables hold
//   no count. sbatch's batch script and salloc's shell get SLURM_NTASKS and SLURM_JOB_ID of the
//   whole allocation and no SLURM_STEP_* variable of their own (Slurm 22.05's manuals); those
//   tell nothing of how this process was started. Should the batch or extern step carry a step
//   id, it is one of the special ids, which do not count.
int LaunchedProcessCount(char* const* environment, const char** variable) {
  static const char* const LauncherCounts[] = {"PMI_SIZE", "OMPI_COMM_WORLD_SIZE"};
  for (const char* Name : LauncherCounts) {
    const char* Value = FindVariable(environment, Name);
    if (Value != nullptr) {
      *variable = Name;
      return PositiveNumber(Value);
    }
  }
  *variable = "SLURM_STEP_NUM_TASKS";
  if (!IsSrunStepId(FindVariable(environment, "SLURM_STEP_ID"))) return 0;
  return PositiveNumber(FindVariable(environment, *variable));
}

bool StartedByItsLauncher(char* const* environment) {
  if (ProcCount != 1) return true;
  const char* Variable = nullptr;
  int Count = LaunchedProcessCount(environment, &Variable);
  if (Count <= 1) return true;
  fprintf(stderr,
          "Wrong launcher: this process is alone in its MPI job, but %s=%d says its launcher started %d "
          "processes. This program is built with %s.\n",
          Variable, Count, Count, OwnLaunchers);
  return false;
}
