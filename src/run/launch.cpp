/// \file launch.cpp
/// Finds a launch that the MPI library of this build cannot join into one job: the launcher of
/// another MPI library, whose processes would each start alone or fail in MPI start-up.
#include "run.h"

#include "common.h"

#include <mpi.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The MPI library this build is compiled against, and what to start it with.
#if defined(MPICH_VERSION)
static const MpiLibrary OwnLibrary = MpiLibraryMpich;
static const char OwnLaunchers[] = "MPICH: start it with mpiexec.mpich, or under Slurm with srun --mpi=pmi2";
#elif defined(OMPI_MAJOR_VERSION)
static const MpiLibrary OwnLibrary = MpiLibraryOpenMpi;
static const char OwnLaunchers[] = "Open MPI: start it with mpiexec.openmpi, or under Slurm with srun --mpi=pmix";
#else
static const MpiLibrary OwnLibrary = MpiLibraryOther;
static const char OwnLaunchers[] = "another MPI library: start it with that library's own launcher";
#endif

// A launcher that ends the whole job once one process fails would cut short the messages of
// the processes it has not yet let print; they all start at once, so this pause lets them.
static const unsigned WrongLauncherPauseSeconds = 1;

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
//   whole allocation and no SLURM_STEP_* variable of their own (Slurm 22.05); those tell nothing
//   of how this process was started. Should the batch or extern step carry a step id, it is one
//   of the special ids, which do not count.
// srun without an MPI interface (--mpi=none, Slurm's default) gives its tasks nothing by which
// they could form one job, so task 0 may well be meant to run alone: started by one task of a
// step (srun -n 2 bash -c '[ $SLURM_PROCID = 0 ] && exec parallel_floyd'), or from the shell of
// srun --pty. Its launch counts as one process; a later task alone still tells of a split job.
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
  int Count = PositiveNumber(FindVariable(environment, *variable));
  const char* TaskId = FindVariable(environment, "SLURM_PROCID");
  bool AloneOnPurpose = FindVariable(environment, "PMIX_NAMESPACE") == nullptr && TaskId != nullptr &&
                        strcmp(TaskId, "0") == 0;
  return AloneOnPurpose && Count > 1 ? 1 : Count;
}

// Open MPI's start-up takes a process as started by srun when SLURM_NODELIST is set together with
// SLURM_STEP_ID, or without SLURM_JOB_ID's older name SLURM_JOBID, and then fails unless srun
// gave it a PMIx server (--mpi=pmix) or Open MPI's own launcher started it.
static bool OpenMpiStartFails(char* const* environment) {
  bool Srun = FindVariable(environment, "SLURM_NODELIST") != nullptr &&
              (FindVariable(environment, "SLURM_STEP_ID") != nullptr ||
               FindVariable(environment, "SLURM_JOBID") == nullptr);
  return Srun && FindVariable(environment, "PMIX_NAMESPACE") == nullptr &&
         FindVariable(environment, "OMPI_COMM_WORLD_SIZE") == nullptr;
}

// MPICH joins the processes of a launcher that speaks PMI to it, which sets PMI_SIZE (hydra,
// srun --mpi=pmi2), and starts alone each process of any other launch. Open MPI joins those of its
// own launcher and of srun --mpi=pmix, and starts alone each process of hydra outside Slurm.
LaunchFit FitOfLaunch(char* const* environment, MpiLibrary library, const char** variable, int* count) {
  *count = LaunchedProcessCount(environment, variable);
  bool FromPmiLauncher = strcmp(*variable, "PMI_SIZE") == 0;
  switch (library) {
    case MpiLibraryMpich:
      return *count > 1 && !FromPmiLauncher ? LaunchSplit : LaunchJoined;
    case MpiLibraryOpenMpi:
      if (OpenMpiStartFails(environment)) return LaunchFailing;
      return *count > 1 && FromPmiLauncher ? LaunchSplit : LaunchJoined;
    default:
      return LaunchJoined;
  }
}

// The message of a process that is, or would be, alone in its job among count started.
static void SayAloneAmongSeveral(const char* variable, int count) {
  fprintf(stderr,
          "Wrong launcher: this process is alone in its MPI job, but %s=%d says its launcher started %d "
          "processes. This program is built with %s.\n",
          variable, count, count, OwnLaunchers);
}

bool StartableByOwnLibrary(char* const* environment) {
  const char* Variable = nullptr;
  int Count = 0;
  LaunchFit Fit = FitOfLaunch(environment, OwnLibrary, &Variable, &Count);
  if (Fit == LaunchJoined) return true;
  if (Fit == LaunchSplit) {
    SayAloneAmongSeveral(Variable, Count);
  } else {
    fprintf(stderr,
            "Wrong launcher: Slurm's variables say that srun started this process, but without PMIx "
            "(srun --mpi=pmix), which this program's MPI library needs to start there. This program is "
            "built with %s.\n",
            OwnLaunchers);
  }
  sleep(WrongLauncherPauseSeconds);
  return false;
}

bool StartedByItsLauncher(char* const* environment) {
  if (ProcCount != 1) return true;
  const char* Variable = nullptr;
  int Count = LaunchedProcessCount(environment, &Variable);
  if (Count <= 1) return true;
  SayAloneAmongSeveral(Variable, Count);
  return false;
}
