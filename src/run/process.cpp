/// \file process.cpp
/// This process's place in the job, the agreement of all ranks on their allocations, and their
/// meeting before MPI_Finalize.
#include "common.h"

#include <mpi.h>
#include <cstdio>

int ProcRank = 0;
int ProcCount = 1;

void ReadProcessPlace() {
  MPI_Comm_size(MPI_COMM_WORLD, &ProcCount);
  MPI_Comm_rank(MPI_COMM_WORLD, &ProcRank);
}

bool AllRanksAllocated(bool allocatedHere, const char* what, long long bytesAsked) {
  // MAXLOC over (failed, rank) finds whether any rank failed, and the lowest such rank.
  int Local[2] = {allocatedHere ? 0 : 1, ProcRank};
  int Worst[2] = {0, 0};
  MPI_Allreduce(Local, Worst, 1, MPI_2INT, MPI_MAXLOC, MPI_COMM_WORLD);
  if (Worst[0] == 0) return true;
  MPI_Bcast(&bytesAsked, 1, MPI_LONG_LONG, Worst[1], MPI_COMM_WORLD);
  if (ProcRank == 0)
    fprintf(stderr, "Cannot allocate the %s: %lld bytes asked on rank %d\n", what, bytesAsked,
            Worst[1]);
  return false;
}

// MPI_Finalize is bounded in time from here on (BoundFinalize), so no rank may come to it while
// another still computes or prints: rank 0 prints the result last. Coming to it together also
// makes MPICH's hang over TCP less frequent, where a rank that has closed its connections and
// waits in the launcher's barrier no longer answers a peer's close (docs/cluster.md).
void MeetBeforeFinalize() { MPI_Barrier(MPI_COMM_WORLD); }
