/// \file transfer.cpp
/// Moving rows between ranks: the blocks at both ends of the run, the pivot row at every step.
#include "decomposition.h"

#include "common.h"

#include <mpi.h>
#include <cstdlib>
#include <cstring>

// Count and offset arrays live only for the one transfer that needs them.
static void NewBlockLayout(int n, int** blockCounts, int** blockOffsets) {
  *blockCounts = new int[ProcCount];
  *blockOffsets = new int[ProcCount];
  FillBlockLayout(*blockCounts, *blockOffsets, n, ProcCount);
}

static void DeleteBlockLayout(int* blockCounts, int* blockOffsets) {
  delete[] blockOffsets;
  delete[] blockCounts;
}

void ScatterRows(const int* matrix, int* block, int n) {
  int* BlockCounts = nullptr;
  int* BlockOffsets = nullptr;
  NewBlockLayout(n, &BlockCounts, &BlockOffsets);
  MPI_Scatterv(matrix, BlockCounts, BlockOffsets, MPI_INT, block, BlockCounts[ProcRank], MPI_INT,
               0, MPI_COMM_WORLD);
  DeleteBlockLayout(BlockCounts, BlockOffsets);
}

void GatherRows(int* matrix, const int* block, int n) {
  int* BlockCounts = nullptr;
  int* BlockOffsets = nullptr;
  NewBlockLayout(n, &BlockCounts, &BlockOffsets);
  MPI_Gatherv(block, BlockCounts[ProcRank], MPI_INT, matrix, BlockCounts, BlockOffsets, MPI_INT, 0,
              MPI_COMM_WORLD);
  DeleteBlockLayout(BlockCounts, BlockOffsets);
}

// Sets an environment variable for the MPI library unless the environment already sets it.
static void SetUnlessSet(const char* variable, const char* value) {
#ifdef _WIN32
  if (getenv(variable) == nullptr) _putenv_s(variable, value);
#else
  setenv(variable, value, 0);
#endif
}

// MPICH's ring for these broadcasts: the owner sends a row once, to the next rank, and each rank
// passes it on once, so that every rank's link carries each row at most once each way. In a
// binomial tree the owner sends each row log2(P) times (three at 8 ranks) while the others send
// few, and over links between machines the owner's link bounds the sweep; on one machine the ring
// is no slower (docs/performance.md#the-sweep compares the two).
// Over UCX, a row of 16 KiB otherwise goes by rendezvous: the receiver, inside one of its MPI
// calls, answers the sender's notice and reads the row out of the sender's memory with a system
// call. Sent eagerly, through shared memory, the same broadcasts take less of the ranks' time
// (docs/performance.md#the-sweep).
void TunePivotBroadcasts() {
  SetUnlessSet("MPIR_CVAR_IBCAST_INTRA_ALGORITHM", "tsp_ring");
  SetUnlessSet("UCX_RNDV_THRESH", "65536");
}

void BroadcastPivotRow(const int* block, int n, int k, int* pivotRow, MPI_Request* request) {
  int Owner = 0;
  int LocalRow = 0;
  FindRowOwner(n, ProcCount, k, &Owner, &LocalRow);
  if (ProcRank == Owner)
    memcpy(pivotRow, block + static_cast<long long>(LocalRow) * n, sizeof(int) * n);
  MPI_Ibcast(pivotRow, n, MPI_INT, Owner, MPI_COMM_WORLD, request);
}

// Broadcasts tested by one call; the sweep has fewer under way.
static const int TestedAtOnce = 256;

// A test lets the library move every started operation on, and frees the requests of those that
// have completed, so that later tests look at fewer.
void AdvancePivotBroadcasts(int count, MPI_Request* requests) {
  int Indices[TestedAtOnce];
  for (int First = 0; First < count; First += TestedAtOnce) {
    int Done = 0;
    MPI_Testsome(count - First < TestedAtOnce ? count - First : TestedAtOnce, requests + First, &Done, Indices,
                 MPI_STATUSES_IGNORE);
  }
}

void CompletePivotBroadcasts(int count, MPI_Request* requests) {
  MPI_Waitall(count, requests, MPI_STATUSES_IGNORE);
}
