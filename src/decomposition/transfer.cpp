/// \file transfer.cpp
/// Moving rows between ranks: the blocks at both ends of the run, the pivot row at every step.
#include "decomposition.h"

#include "common.h"

#include <mpi.h>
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

void BroadcastPivotRow(const int* block, int n, int k, int* pivotRow, MPI_Request* request) {
  int Owner = 0;
  int LocalRow = 0;
  FindRowOwner(n, ProcCount, k, &Owner, &LocalRow);
  if (ProcRank == Owner)
    memcpy(pivotRow, block + static_cast<long long>(LocalRow) * n, sizeof(int) * n);
  MPI_Ibcast(pivotRow, n, MPI_INT, Owner, MPI_COMM_WORLD, request);
}

// One test makes the library move every started operation on; testing the first unfinished
// broadcast is enough.
void AdvancePivotBroadcasts(int count, MPI_Request* requests) {
  for (int i = 0; i < count; i++) {
    if (requests[i] != MPI_REQUEST_NULL) {
      int Done = 0;
      MPI_Test(&requests[i], &Done, MPI_STATUS_IGNORE);
      return;
    }
  }
}

void CompletePivotBroadcasts(int count, MPI_Request* requests) {
  MPI_Waitall(count, requests, MPI_STATUSES_IGNORE);
}
