/// \file launch_test.cpp
/// Which launch the environment describes: the count of processes a launcher started, taken from
/// the variables of the launch this process belongs to, never from an outer allocation's.
#include "common.h"
#include "run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The environment as the process gets it: "NAME=value" strings ending in a null pointer.
static std::vector<char*> Environment(std::vector<std::string>& variables) {
  std::vector<char*> Pointers;
  // The pointers lead into the caller's strings, so the caller must keep the vector alive and
  // unchanged while the array is in use. Each string is null-terminated in place, and &Variable[0]
  // gives the writable char* that an environment array holds.
  for (std::string& Variable : variables) Pointers.push_back(&Variable[0]);
  Pointers.push_back(nullptr);
  return Pointers;
}

// Each row pins two results: the count and the name of the variable it came from. The launcher's
// own variable (PMI_SIZE or OMPI_COMM_WORLD_SIZE) is expected to win over the Slurm step's count,
// because a launcher's proxies may themselves run inside a step. A count of 0 means that no launch
// was recognised or that the number could not be read. A name is still expected then, and it is
// SLURM_STEP_NUM_TASKS when no launcher variable is present.
TEST(LaunchedProcessCount, TakesTheVariablesOfThisProcesssOwnLaunch) {
  struct Case { const char* Where; std::vector<std::string> Variables; int Count; std::string Variable; };
  const std::vector<std::string> Hydra = {"PMI_RANK=2", "PMI_SIZE=3", "PMI_FD=6", "MPI_LOCALNRANKS=3"};
  // The universe size of 15 differs from the world size of 2, so reading the wrong variable would
  // show up as a wrong count.
  const std::vector<std::string> OpenMpi = {"OMPI_COMM_WORLD_SIZE=2", "OMPI_COMM_WORLD_RANK=1",
                                            "OMPI_UNIVERSE_SIZE=15", "PMIX_RANK=1", "PMIX_NAMESPACE=3957194753"};
  // This has task counts but no SLURM_STEP_ID: it describes what was allocated, not what was
  // started. The expected count is therefore 0, although SLURM_NTASKS says 4.
  const std::vector<std::string> Allocation = {"SLURM_JOB_ID=7", "SLURM_NTASKS=4", "SLURM_NPROCS=4",
                                               "SLURM_NNODES=1", "SLURM_TASKS_PER_NODE=4"};
  // This is the step that carries a launcher's own helper processes. Its 2 tasks must not be taken
  // for the size of the MPI job: with Hydra added the answer is 3, with OpenMpi it is 2, from
  // OMPI_COMM_WORLD_SIZE.
  const std::vector<std::string> ProxyStep = {"SLURM_JOB_ID=7", "SLURM_NTASKS=2", "SLURM_STEP_ID=0",
                                              "SLURM_STEP_NUM_TASKS=2", "SLURM_PROCID=0"};
  // Outer is taken by value, so the shared lists stay unchanged from row to row. The rows built
  // with it never hold one name twice, so the result does not depend on which duplicate is found
  // first.
  auto With = [](std::vector<std::string> Outer, const std::vector<std::string>& Inner) {
    Outer.insert(Outer.end(), Inner.begin(), Inner.end());
    return Outer;
  };
  // Some rows differ in a single fact. Under --mpi=none, task 1 of 2 counts 2, but task 0 counts
  // 1, since a lone process looks just like it; with PMIX variables present, task 0 counts the
  // full 3. The batch and extern steps carry ids near the top of the unsigned 32-bit range, which
  // do not fit a signed int, and must count 0. PMI_SIZE=many yields 0 and still names PMI_SIZE:
  // the search does not fall through to the step's count of 2.
  const Case Cases[] = {
      {"started alone", {"HOME=/root", "PATH=/usr/bin"}, 0, "SLURM_STEP_NUM_TASKS"},
      {"hydra", Hydra, 3, "PMI_SIZE"},
      {"hydra, one process", {"PMI_RANK=0", "PMI_SIZE=1", "PMI_FD=6"}, 1, "PMI_SIZE"},
      {"Open MPI's launcher", OpenMpi, 2, "OMPI_COMM_WORLD_SIZE"},
      {"srun --mpi=pmi2",
       {"SLURM_JOB_ID=9", "SLURM_STEP_ID=0", "SLURM_STEP_NUM_TASKS=4", "SLURM_NTASKS=4", "SLURM_PROCID=3",
        "PMI_SIZE=4", "PMI_RANK=3", "PMI_FD=5"}, 4, "PMI_SIZE"},
      {"srun --mpi=pmix",
       {"SLURM_JOB_ID=9", "SLURM_STEP_ID=1", "SLURM_STEP_NUM_TASKS=3", "SLURM_NTASKS=3", "SLURM_PROCID=2",
        "PMIX_RANK=2", "PMIX_NAMESPACE=slurm.pmix.9.1"}, 3, "SLURM_STEP_NUM_TASKS"},
      {"srun --mpi=none, a later task",
       {"SLURM_STEP_ID=0", "SLURM_STEP_NUM_TASKS=2", "SLURM_NTASKS=2", "SLURM_PROCID=1"}, 2, "SLURM_STEP_NUM_TASKS"},
      {"srun --mpi=none, task 0: maybe alone on purpose",
       {"SLURM_STEP_ID=0", "SLURM_STEP_NUM_TASKS=2", "SLURM_NTASKS=2", "SLURM_PROCID=0"}, 1, "SLURM_STEP_NUM_TASKS"},
      {"srun --mpi=pmix, task 0",
       {"SLURM_STEP_ID=1", "SLURM_STEP_NUM_TASKS=3", "SLURM_PROCID=0", "PMIX_RANK=0", "PMIX_NAMESPACE=slurm.pmix.9.1"},
       3, "SLURM_STEP_NUM_TASKS"},
      {"a batch script or salloc shell", Allocation, 0, "SLURM_STEP_NUM_TASKS"},
      {"the batch step", With(Allocation, {"SLURM_STEP_ID=4294967291", "SLURM_STEP_NUM_TASKS=4"}), 0,
       "SLURM_STEP_NUM_TASKS"},
      {"the extern step", With(Allocation, {"SLURM_STEP_ID=4294967292", "SLURM_STEP_NUM_TASKS=4"}), 0,
       "SLURM_STEP_NUM_TASKS"},
      {"srun -n 1 inside an allocation of 4", With(Allocation, {"SLURM_STEP_ID=0", "SLURM_STEP_NUM_TASKS=1"}), 1,
       "SLURM_STEP_NUM_TASKS"},
      {"hydra in an allocation, proxies one per node", With(ProxyStep, Hydra), 3, "PMI_SIZE"},
      {"hydra -n 1 in an allocation of two nodes", With(ProxyStep, {"PMI_RANK=0", "PMI_SIZE=1"}), 1, "PMI_SIZE"},
      {"Open MPI's launcher in an allocation", With(ProxyStep, OpenMpi), 2, "OMPI_COMM_WORLD_SIZE"},
      {"a count that is no number", {"PMI_SIZE=many", "SLURM_STEP_ID=0", "SLURM_STEP_NUM_TASKS=2"}, 0, "PMI_SIZE"},
      {"a step id that is no number", {"SLURM_STEP_ID=batch", "SLURM_STEP_NUM_TASKS=2"}, 0, "SLURM_STEP_NUM_TASKS"},
      {"names that only begin alike", {"PMI_SIZES=4", "XPMI_SIZE=4", "OMPI_COMM_WORLD_SIZE_X=4"}, 0,
       "SLURM_STEP_NUM_TASKS"},
  };
  for (const Case& C : Cases) {
    // The table is const and Environment needs writable strings, so each row is copied first.
    std::vector<std::string> Variables = C.Variables;
    const char* Variable = nullptr;
    // The temporary pointer array lives until the end of this statement, which covers the call.
    // Variable is read on the next statement, while Variables still holds the strings.
    EXPECT_EQ(LaunchedProcessCount(Environment(Variables).data(), &Variable), C.Count) << C.Where;
    // C.Variable is a std::string, so this compares the text of the names and not their addresses.
    EXPECT_EQ(Variable, C.Variable) << C.Where;
  }
}

// The variables srun gives each task of a step, as one of tasks, on one node of a job (Slurm 22.05).
static std::vector<std::string> SrunTask(int tasks, int task, std::vector<std::string> interface) {
  // Both spellings of the job and step ids are given. The step's count and SLURM_NTASKS agree, and
  // task must lie in 0 to tasks - 1. SrunTask(3, 1, Pmix) describes the middle task of three; an
  // empty interface stands for --mpi=none.
  std::vector<std::string> Variables = {"SLURM_JOB_ID=9", "SLURM_JOBID=9", "SLURM_NODELIST=node0",
                                        "SLURM_STEP_ID=0", "SLURM_STEPID=0",
                                        "SLURM_STEP_NUM_TASKS=" + std::to_string(tasks),
                                        "SLURM_NTASKS=" + std::to_string(tasks),
                                        "SLURM_PROCID=" + std::to_string(task)};
  Variables.insert(Variables.end(), interface.begin(), interface.end());
  return Variables;
}

// The expected verdicts follow a pattern. Several processes started by a launcher the library does
// not know give LaunchSplit, while a count of 1 cannot be split: Open MPI under hydra is split
// with 3 processes and joined with 1. For Open MPI, a Slurm step without PMIX or OMPI variables
// gives LaunchFailing whatever the count, so even srun --mpi=pmi2 -n 1 fails. An allocation
// without a step does not cause that.
TEST(FitOfLaunch, EachLibraryJoinsOnlyTheLaunchesItsStartUpKnows) {
  struct Case { const char* Where; std::vector<std::string> Variables; LaunchFit Mpich; LaunchFit OpenMpi; };
  const std::vector<std::string> Pmi2 = {"PMI_RANK=2", "PMI_SIZE=4", "PMI_FD=13", "PMI_JOBID=9.0"};
  // PMIX_RANK is the task's, as SLURM_PROCID; the decision never looks at it.
  const std::vector<std::string> Pmix = {"PMIX_NAMESPACE=slurm.pmix.9.0",
                                         "PMIX_SERVER_URI4=pmix-server.66;tcp4://127.0.0.1:59541"};
  const std::vector<std::string> Salloc = {"SLURM_JOB_ID=7", "SLURM_JOBID=7", "SLURM_NODELIST=node0",
                                           "SLURM_NTASKS=4"};
  // Its single task differs from the 3 processes of Hydra and OpenMpi, so a verdict based on the
  // step's count would be wrong for MPICH under Open MPI's launcher.
  const std::vector<std::string> ProxyStep = {"SLURM_STEP_ID=0", "SLURM_STEP_NUM_TASKS=1", "SLURM_PROCID=0"};
  auto With = [](std::vector<std::string> Outer, const std::vector<std::string>& Inner) {
    Outer.insert(Outer.end(), Inner.begin(), Inner.end());
    return Outer;
  };
  const std::vector<std::string> Hydra = {"PMI_RANK=1", "PMI_SIZE=3", "PMI_FD=6"};
  const std::vector<std::string> OpenMpi = {"OMPI_COMM_WORLD_SIZE=3", "OMPI_COMM_WORLD_RANK=1", "PMIX_RANK=1",
                                            "PMIX_NAMESPACE=3957194753"};
  const Case Cases[] = {
      {"started alone", {"HOME=/root"}, LaunchJoined, LaunchJoined},
      {"hydra", Hydra, LaunchJoined, LaunchSplit},
      {"hydra, one process", {"PMI_RANK=0", "PMI_SIZE=1", "PMI_FD=6"}, LaunchJoined, LaunchJoined},
      {"Open MPI's launcher", OpenMpi, LaunchSplit, LaunchJoined},
      {"Open MPI's launcher, one process", {"OMPI_COMM_WORLD_SIZE=1", "OMPI_COMM_WORLD_RANK=0"}, LaunchJoined,
       LaunchJoined},
      {"srun --mpi=pmi2", SrunTask(4, 2, Pmi2), LaunchJoined, LaunchFailing},
      {"srun --mpi=pmi2 -n 1", SrunTask(1, 0, {"PMI_RANK=0", "PMI_SIZE=1", "PMI_FD=5"}), LaunchJoined, LaunchFailing},
      {"srun --mpi=pmix", SrunTask(3, 1, Pmix), LaunchSplit, LaunchJoined},
      {"srun --mpi=pmix -n 1", SrunTask(1, 0, Pmix), LaunchJoined, LaunchJoined},
      {"srun --mpi=none, a later task", SrunTask(2, 1, {}), LaunchSplit, LaunchFailing},
      {"srun --mpi=none, task 0 alone on purpose or an srun --pty shell", SrunTask(4, 0, {}), LaunchJoined,
       LaunchFailing},
      {"salloc's shell", Salloc, LaunchJoined, LaunchJoined},
      {"sbatch's batch script", With(Salloc, {"SLURM_PROCID=0"}), LaunchJoined, LaunchJoined},
      {"hydra in an allocation, proxies in a step", With(With(Salloc, ProxyStep), Hydra), LaunchJoined,
       LaunchFailing},
      {"hydra -n 1 in an allocation, no step", With(Salloc, {"PMI_RANK=0", "PMI_SIZE=1"}), LaunchJoined,
       LaunchJoined},
      {"Open MPI's launcher in an allocation, daemons in a step", With(With(Salloc, ProxyStep), OpenMpi),
       LaunchSplit, LaunchJoined},
  };
  for (const Case& C : Cases) {
    for (MpiLibrary Library : {MpiLibraryMpich, MpiLibraryOpenMpi, MpiLibraryOther}) {
      std::vector<std::string> Variables = C.Variables;
      const char* Variable = nullptr;
      // Count and Variable only receive the call's outputs; this test asserts the verdict alone.
      int Count = -1;
      // A library the check does not know is left to the check after MPI_Init.
      LaunchFit Expected = Library == MpiLibraryMpich     ? C.Mpich
                           : Library == MpiLibraryOpenMpi ? C.OpenMpi
                                                          : LaunchJoined;
      EXPECT_EQ(FitOfLaunch(Environment(Variables).data(), Library, &Variable, &Count), Expected)
          << C.Where << ", library " << Library;
    }
  }
}

TEST(StartedByItsLauncher, SpeaksOnlyWhenThisProcessIsAloneAmongSeveralStarted) {
  // An empty MessageStart demands silence. Otherwise only the beginning is compared, and the text
  // after "built with " is left open.
  struct Case { int Procs; std::string Variable; bool Started; std::string MessageStart; };
  const Case Cases[] = {
      {1, "HOME=/root", true, ""},
      {1, "PMI_SIZE=1", true, ""},
      {3, "PMI_SIZE=3", true, ""},
      {1, "PMI_SIZE=3", false,
       "Wrong launcher: this process is alone in its MPI job, but PMI_SIZE=3 says its launcher started 3 "
       "processes. This program is built with "},
  };
  // ProcCount is shared by the whole test program, so it is put back at the end. The checks in the
  // loop are EXPECT and not ASSERT, because an early return would skip that and leave a false
  // count for later tests.
  int SavedCount = ProcCount;
  for (const Case& C : Cases) {
    std::vector<std::string> Variables = {C.Variable};
    ProcCount = C.Procs;
    testing::internal::CaptureStderr();
    bool Started = StartedByItsLauncher(Environment(Variables).data());
    std::string Message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Started, C.Started) << C.Variable;
    EXPECT_EQ(Message.substr(0, C.MessageStart.size()), C.MessageStart) << C.Variable;
    // With an empty MessageStart the prefix check above compares two empty strings and passes for
    // any output, so this line is what enforces the silence.
    EXPECT_EQ(Message.empty(), C.MessageStart.empty()) << Message;
  }
  ProcCount = SavedCount;
}
