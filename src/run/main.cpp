/// \file main.cpp
/// The program: all shortest path lengths of a random graph by Floyd's algorithm over MPI ranks.
#include "common.h"
#include "decomposition.h"
#include "output.h"
#include "paths.h"
#include "run.h"

#include <mpi.h>
#include <unistd.h>
#include <cstdio>

// From the scatter to the time line; returns the run's exit status.
static int RunTimedPhases(int* AdjacencyMatrix, int* ProcRows, int VertexCount, int ProcRowCount) {
  double Duration = 0.0;
  double Start = MPI_Wtime();
  ScatterRows(AdjacencyMatrix, ProcRows, VertexCount);
  ShowInitialState(AdjacencyMatrix, ProcRows, VertexCount, ProcRowCount);
  if (!FloydSweep(ProcRows, VertexCount, ProcRowCount)) return ExitNoMemory;
  PrintProcRowsInTurn(ProcRows, VertexCount, ProcRowCount);
  GatherRows(AdjacencyMatrix, ProcRows, VertexCount);
  if (ProcRank == 0) {
    PrintOut("Result matrix: \n");
    PrintBlock(AdjacencyMatrix, VertexCount, VertexCount);
  }
  Duration = (MPI_Wtime() - Start) * 1000.0;
  if (ProcRank == 0) PrintOut("Time: %10.5f\n", Duration);
  return ExitSuccess;
}

int main(int argc, char* argv[]) {
  KeepStandardStreamsOpen();
  // Buffering can only be chosen before a stream's first use, so before the banner. Standard
  // input unbuffered is read up to the count's line end and no further, which leaves the rest
  // to the final key wait's read of the descriptor.
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stdin, nullptr, _IONBF, 0);
  if (!StartableByOwnLibrary(environ)) return ExitWrongLauncher;
  TunePivotBroadcasts();
  MPI_Init(&argc, &argv);
  ReadProcessPlace();
  if (!StartedByItsLauncher(environ)) {
    MPI_Finalize();
    return ExitWrongLauncher;
  }
  if (ProcRank == 0) PrintOut("Parallel Floyd algorithm\n");

  int* AdjacencyMatrix = nullptr;
  int* ProcRows = nullptr;
  int VertexCount = 0;
  int ProcRowCount = 0;
  int Status = KernelChosenOnEveryRank() ? SetupRun(&AdjacencyMatrix, &ProcRows, &VertexCount, &ProcRowCount)
                                         : ExitBadKernel;
  if (Status == ExitSuccess) Status = RunTimedPhases(AdjacencyMatrix, ProcRows, VertexCount, ProcRowCount);
  TeardownRun(AdjacencyMatrix, ProcRows);
  // Before MPI_Finalize, which no rank leaves before all have entered it: a launcher that ends
  // the job once one process exits with a failure would cut the others' messages short.
  Status = CheckOutputWritten(Status);

  MeetBeforeFinalize();
  BoundFinalize(Status);
  MPI_Finalize();
  UnboundFinalize();
  WaitForKeyPress();
  return Status;
}
