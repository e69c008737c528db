/// \file scaling.cpp
/// The sweep over P ranks: floyd_scaling n repetitions [literal]. The root makes the graph, every
/// repetition scatters it afresh and times the sweep (or, with "literal", the step-by-step form:
/// one blocking broadcast of the pivot row per step, then the relaxation through it) between two barriers;
/// the time inside the pivot broadcasts (waiting included) is taken on every rank. The root prints
/// one JSON line: median time, broadcast shares, peak memory per rank, and a result checksum.
#include "bench_common.h"
#include "reference.h"

#include "common.h"
#include "decomposition.h"
#include "paths.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static double BroadcastSeconds = 0.0;

// The pivot broadcasts are started, moved on and waited for in these calls; all are timed.
extern "C" int MPI_Ibcast(void* buffer, int count, MPI_Datatype datatype, int root, MPI_Comm comm,
                          MPI_Request* request) {
  const double Start = PMPI_Wtime();
  const int Result = PMPI_Ibcast(buffer, count, datatype, root, comm, request);
  BroadcastSeconds += PMPI_Wtime() - Start;
  return Result;
}

extern "C" int MPI_Testsome(int count, MPI_Request requests[], int* done, int indices[], MPI_Status statuses[]) {
  const double Start = PMPI_Wtime();
  const int Result = PMPI_Testsome(count, requests, done, indices, statuses);
  BroadcastSeconds += PMPI_Wtime() - Start;
  return Result;
}

extern "C" int MPI_Waitall(int count, MPI_Request requests[], MPI_Status statuses[]) {
  const double Start = PMPI_Wtime();
  const int Result = PMPI_Waitall(count, requests, statuses);
  BroadcastSeconds += PMPI_Wtime() - Start;
  return Result;
}

extern "C" int MPI_Bcast(void* buffer, int count, MPI_Datatype datatype, int root, MPI_Comm comm) {
  const double Start = PMPI_Wtime();
  const int Result = PMPI_Bcast(buffer, count, datatype, root, comm);
  BroadcastSeconds += PMPI_Wtime() - Start;
  return Result;
}

// The step-by-step form: in step k the owner of row k broadcasts it, and every rank waits for it
// before it relaxes its own rows through it, with the sweep's kernel, one step at a time.
static void LiteralParallelSweep(int* block, int n, int rowCount, int* pivotRow, int* pivotCopy) {
  HoldLengths(block, static_cast<long long>(rowCount) * n);
  for (int k = 0; k < n; k++) {
    int Owner = 0, LocalRow = 0;
    FindRowOwner(n, ProcCount, k, &Owner, &LocalRow);
    if (ProcRank == Owner) memcpy(pivotRow, block + static_cast<size_t>(LocalRow) * n, sizeof(int) * n);
    MPI_Bcast(pivotRow, n, MPI_INT, Owner, MPI_COMM_WORLD);
    StorePivotCopy(pivotRow, n, 0, 1, pivotCopy);
    RelaxRowsThroughPivots(block, n, rowCount, k, 1, pivotCopy, 1, 0);
  }
  StoreLengths(block, static_cast<long long>(rowCount) * n);
}

int main(int argc, char** argv) {
  TunePivotBroadcasts();
  MPI_Init(&argc, &argv);
  ReadProcessPlace();
  if (!KernelChosenOnEveryRank()) {
    MPI_Finalize();
    return 5;
  }
  const int n = argc > 1 ? atoi(argv[1]) : 2048;
  const int Repetitions = argc > 2 ? atoi(argv[2]) : 3;
  const bool Literal = argc > 3 && strcmp(argv[3], "literal") == 0;
  const int Rows = RowsOfRank(n, ProcCount, ProcRank);
  std::vector<int> Matrix(ProcRank == 0 ? static_cast<size_t>(n) * n : 0);
  if (ProcRank == 0) FillSeededGraph(Matrix.data(), n, 20240u + n);
  std::vector<int> Block(static_cast<size_t>(Rows) * n);
  std::vector<int> PivotRow(Literal ? n : 0);
  std::vector<int> PivotCopy(Literal ? PivotCopiesEntries(n, 1) : 0);

  std::vector<double> Times, MeanShares, MaxShares;
  for (int r = 0; r < Repetitions; r++) {
    ScatterRows(Matrix.data(), Block.data(), n);
    MPI_Barrier(MPI_COMM_WORLD);
    BroadcastSeconds = 0.0;
    const double Start = MPI_Wtime();
    if (Literal)
      LiteralParallelSweep(Block.data(), n, Rows, PivotRow.data(), PivotCopy.data());
    else
      FloydSweep(Block.data(), n, Rows);
    MPI_Barrier(MPI_COMM_WORLD);
    const double Elapsed = MPI_Wtime() - Start;
    const double Share = BroadcastSeconds / Elapsed;
    double ShareSum = 0.0, ShareMax = 0.0;
    MPI_Reduce(&Share, &ShareSum, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
    MPI_Reduce(&Share, &ShareMax, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    Times.push_back(Elapsed);
    MeanShares.push_back(ShareSum / ProcCount);
    MaxShares.push_back(ShareMax);
  }
  GatherRows(Matrix.data(), Block.data(), n);

  // Peak memory: the root holds the whole matrix besides its block; the others only their own.
  const long long Peak = PeakResidentBytes();
  long long OthersPeak = 0;
  const long long MinePeak = ProcRank == 0 ? 0 : Peak;
  MPI_Reduce(&MinePeak, &OthersPeak, 1, MPI_LONG_LONG, MPI_MAX, 0, MPI_COMM_WORLD);
  if (ProcRank == 0) {
    printf("{\"n\": %d, \"procs\": %d, \"form\": \"%s\", \"repetitions\": %d, \"seconds\": %.6f, "
           "\"broadcast_share_mean\": %.4f, \"broadcast_share_max\": %.4f, "
           "\"root_peak_bytes\": %lld, \"other_peak_bytes\": %lld, \"largest_block_bytes\": %lld, "
           "\"pivot_buffer_bytes\": %lld, \"checksum\": \"%016llx\"}\n",
           n, ProcCount, Literal ? "literal" : "sweep", Repetitions, Median(Times), Median(MeanShares), Median(MaxShares), Peak,
           OthersPeak, static_cast<long long>(sizeof(int)) * RowsOfRank(n, ProcCount, ProcCount - 1) * n,
           static_cast<long long>(sizeof(int)) * SweepBufferEntries(n),
           static_cast<unsigned long long>(MatrixChecksum(Matrix.data(), n)));
    // A launcher that is stopped while the job ends must still find the line.
    fflush(stdout);
  }
  MPI_Finalize();
  return 0;
}
