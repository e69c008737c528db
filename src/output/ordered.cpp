/// \file ordered.cpp
/// Diagnostic printing of the blocks, one rank at a time between barriers, in rank order.
#include "output.h"

#include "common.h"

#include <mpi.h>

void PrintProcRowsInTurn(const int* block, int n, int rowCount) {
  for (int i = 1; i < ProcCount; i++) {
    MPI_Barrier(MPI_COMM_WORLD);
    if (ProcRank == i) {
      PrintOut("ProcRank = %d\n", ProcRank);
      PrintOut("Proc rows:\n");
      PrintBlock(block, rowCount, n);
    }
    MPI_Barrier(MPI_COMM_WORLD);
  }
}

void ShowInitialState(const int* matrix, const int* block, int n, int rowCount) {
  MPI_Barrier(MPI_COMM_WORLD);
  if (ProcRank == 0) {
    PrintOut("Initial adjacency matrix:\n");
    PrintBlock(matrix, n, n);
  }
  MPI_Barrier(MPI_COMM_WORLD);
  PrintProcRowsInTurn(block, n, rowCount);
}
