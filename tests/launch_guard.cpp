/// \file launch_guard.cpp
/// launch_guard N: fails unless this process is in one job of N processes. A binary started by
/// another MPI implementation's launcher runs as N separate jobs of one process each.
#include "common.h"

#include <mpi.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  ReadProcessPlace();
  int Asked = argc > 1 ? atoi(argv[1]) : 0;
  bool Right = ProcCount == Asked;
  if (!Right)
    printf("launch_guard: %d processes asked for, but this one is rank %d of %d\n", Asked,
           ProcRank, ProcCount);
  MPI_Finalize();
  return Right ? 0 : 1;
}
