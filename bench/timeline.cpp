/// \file timeline.cpp
/// One sweep's timeline on every rank: floyd_timeline n repetitions file. Every kernel call, pivot
/// copy and pivot broadcast call of each sweep is recorded with its times, under the sweep's mark
/// of the moment (sweep_probe.h, whose functions this file defines in place of the program's),
/// and so is the time each rank finds each row arrived; the root writes the events of the median
/// sweep to the file, one tab-separated line each, and prints one JSON line: the median sweep's
/// time and the result's checksum.
#include "bench_common.h"
#include "reference.h"

#include "common.h"
#include "decomposition.h"
#include "kernel_variants.h"
#include "paths.h"
#include "sweep_probe.h"

#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

// What an event is: a kernel call, a pivot copy, a broadcast's start, a call that moves the
// broadcasts on, a wait for one row, and (without duration) a row this rank finds complete.
enum EventKind { EventRelax, EventCopy, EventStart, EventProgress, EventWait, EventArrival };
static const char* const EventNames[] = {"relax", "copy", "start", "progress", "wait", "arrival"};
static const char* const WorkNames[] = {"complete", "ahead", "finish", "behind"};

struct Event {
  double Begin;
  double End;
  int Kind;
  int Work;
  int Batch;
  int Row;  // the pivot row of a copy, start, wait or arrival; the first step of a kernel call
};

static bool Recording = false;
static double SweepStart = 0.0;
static SweepWork Work = SweepWorkComplete;
static int WorkBatch = 0;
static int StartedRows = 0;
static std::unordered_map<MPI_Request, int> RowOfRequest;
static std::vector<Event> Events;

static void Record(EventKind kind, int row, double begin, double end) {
  if (Recording) Events.push_back({begin - SweepStart, end - SweepStart, kind, Work, WorkBatch, row});
}

// The timeline's own sweep probe (sweep_probe.h), linked in place of the program's: the marks
// set what the events recorded from here on are filed under, and the kernel is the chosen one
// with its calls timed.
void MarkSweepWork(SweepWork work, int batch) {
  Work = work;
  WorkBatch = batch;
}

static void TimedRelaxRows(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies, int copies,
                           int firstSlot) {
  const double Begin = PMPI_Wtime();
  ChosenKernel().RelaxRowsThroughPivots(rows, n, rowCount, k, stepCount, pivotCopies, copies, firstSlot);
  Record(EventRelax, k, Begin, PMPI_Wtime());
}

static void TimedBringPivotRowsUp(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot) {
  const double Begin = PMPI_Wtime();
  ChosenKernel().BringPivotRowsUp(rows, n, count, k, pivotCopies, copies, firstSlot);
  Record(EventRelax, k, Begin, PMPI_Wtime());
}

static void TimedFinishPivotRows(int* rows, int n, int count, int k, const int* pivotCopies, int copies,
                                 int firstSlot) {
  const double Begin = PMPI_Wtime();
  ChosenKernel().FinishPivotRows(rows, n, count, k, pivotCopies, copies, firstSlot);
  Record(EventRelax, k, Begin, PMPI_Wtime());
}

static void TimedStorePivotCopy(const int* pivotRow, int n, int slot, int copies, int* pivotCopies) {
  const double Begin = PMPI_Wtime();
  ChosenKernel().StorePivotCopy(pivotRow, n, slot, copies, pivotCopies);
  Record(EventCopy, -1, Begin, PMPI_Wtime());
}

// Every entry named, so that a kernel function added to the table gets a twin here or the build
// warns of the one missing.
const RelaxKernel& SweepKernel() {
  static const RelaxKernel Timed = {ChosenKernel().HoldLengths,        ChosenKernel().StoreLengths,
                                    ChosenKernel().PivotCopiesEntries, TimedStorePivotCopy,
                                    TimedRelaxRows,                    TimedBringPivotRowsUp,
                                    TimedFinishPivotRows};
  return Timed;
}

extern "C" int MPI_Ibcast(void* buffer, int count, MPI_Datatype datatype, int root, MPI_Comm comm,
                          MPI_Request* request) {
  const double Begin = PMPI_Wtime();
  const int Result = PMPI_Ibcast(buffer, count, datatype, root, comm, request);
  Record(EventStart, StartedRows, Begin, PMPI_Wtime());
  RowOfRequest[*request] = StartedRows++;
  return Result;
}

// The rows whose requests a call has completed (set to MPI_REQUEST_NULL) arrived at its end.
static void RecordArrivals(int count, const MPI_Request* before, const MPI_Request* after, double at) {
  for (int i = 0; i < count; i++)
    if (before[i] != MPI_REQUEST_NULL && after[i] == MPI_REQUEST_NULL) Record(EventArrival, RowOfRequest[before[i]], at, at);
}

extern "C" int MPI_Testsome(int count, MPI_Request requests[], int* done, int indices[], MPI_Status statuses[]) {
  const std::vector<MPI_Request> Before(requests, requests + count);
  const double Begin = PMPI_Wtime();
  const int Result = PMPI_Testsome(count, requests, done, indices, statuses);
  const double End = PMPI_Wtime();
  Record(EventProgress, -1, Begin, End);
  RecordArrivals(count, Before.data(), requests, End);
  return Result;
}

// Waits for the requests one at a time, in step order, so that each wait names its row (the sweep
// asks for no statuses).
extern "C" int MPI_Waitall(int count, MPI_Request requests[], MPI_Status*) {
  for (int i = 0; i < count; i++) {
    if (requests[i] == MPI_REQUEST_NULL) continue;
    const int Row = RowOfRequest[requests[i]];
    const double Begin = PMPI_Wtime();
    const int Result = PMPI_Wait(requests + i, MPI_STATUS_IGNORE);
    const double End = PMPI_Wtime();
    Record(EventWait, Row, Begin, End);
    Record(EventArrival, Row, End, End);
    if (Result != MPI_SUCCESS) return Result;
  }
  return MPI_SUCCESS;
}

// One sweep between two barriers, recorded; returns its time on this rank.
static double RecordedSweep(const std::vector<int>& matrix, std::vector<int>& block, int n, int rows) {
  ScatterRows(matrix.data(), block.data(), n);
  Events.clear();
  StartedRows = 0;
  MPI_Barrier(MPI_COMM_WORLD);
  SweepStart = PMPI_Wtime();
  Recording = true;
  FloydSweep(block.data(), n, rows);
  Recording = false;
  MPI_Barrier(MPI_COMM_WORLD);
  return PMPI_Wtime() - SweepStart;
}

// The rank that holds the row an event names (-1 for a kernel call or a progress call).
static int RowOwner(int n, const Event& event) {
  int Owner = -1, LocalRow = 0;
  if (event.Kind != EventRelax && event.Row >= 0) FindRowOwner(n, ProcCount, event.Row, &Owner, &LocalRow);
  return Owner;
}

// The root writes every rank's events, ranks in turn.
static void WriteEvents(const std::vector<Event>& events, const char* path, int n, double seconds) {
  const int Bytes = static_cast<int>(events.size() * sizeof(Event));
  std::vector<int> Counts(ProcCount), Offsets(ProcCount);
  MPI_Gather(&Bytes, 1, MPI_INT, Counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  int Total = 0;
  for (int q = 0; q < ProcCount; q++) {
    Offsets[q] = Total;
    Total += Counts[q];
  }
  std::vector<Event> All(ProcRank == 0 ? Total / sizeof(Event) : 0);
  MPI_Gatherv(events.data(), Bytes, MPI_BYTE, All.data(), Counts.data(), Offsets.data(), MPI_BYTE, 0, MPI_COMM_WORLD);
  if (ProcRank != 0) return;
  FILE* Out = fopen(path, "w");
  if (Out == nullptr) {
    perror(path);
    return;
  }
  fprintf(Out, "# n %d procs %d seconds %.6f batch %d\n# rank kind work batch row owner begin end\n", n,
          ProcCount, seconds, SweepBatchLength(n));
  for (int q = 0; q < ProcCount; q++)
    for (size_t e = Offsets[q] / sizeof(Event); e < (Offsets[q] + Counts[q]) / sizeof(Event); e++)
      fprintf(Out, "%d\t%s\t%s\t%d\t%d\t%d\t%.7f\t%.7f\n", q, EventNames[All[e].Kind], WorkNames[All[e].Work],
              All[e].Batch, All[e].Row, RowOwner(n, All[e]), All[e].Begin, All[e].End);
  fclose(Out);
}

int main(int argc, char** argv) {
  TunePivotBroadcasts();
  MPI_Init(&argc, &argv);
  ReadProcessPlace();
  if (argc < 4) {
    if (ProcRank == 0) fprintf(stderr, "usage: floyd_timeline n repetitions file\n");
    MPI_Finalize();
    return 2;
  }
  if (!KernelChosenOnEveryRank()) {
    MPI_Finalize();
    return 5;
  }
  const int n = atoi(argv[1]);
  const int Repetitions = std::max(1, atoi(argv[2]));
  const int Rows = RowsOfRank(n, ProcCount, ProcRank);
  std::vector<int> Matrix(ProcRank == 0 ? static_cast<size_t>(n) * n : 0);
  if (ProcRank == 0) FillSeededGraph(Matrix.data(), n, 20240u + n);
  std::vector<int> Block(static_cast<size_t>(Rows) * n);
  // Every rank keeps the events of each sweep; the root's times pick the median sweep.
  std::vector<std::vector<Event>> Kept;
  std::vector<double> Times;
  for (int r = 0; r < Repetitions; r++) {
    Times.push_back(RecordedSweep(Matrix, Block, n, Rows));
    Kept.push_back(Events);
  }
  std::vector<double> Sorted = Times;
  std::sort(Sorted.begin(), Sorted.end());
  int Median = static_cast<int>(std::find(Times.begin(), Times.end(), Sorted[Repetitions / 2]) - Times.begin());
  MPI_Bcast(&Median, 1, MPI_INT, 0, MPI_COMM_WORLD);
  WriteEvents(Kept[Median], argv[3], n, Times[Median]);
  GatherRows(Matrix.data(), Block.data(), n);
  if (ProcRank == 0)
    printf("{\"n\": %d, \"procs\": %d, \"seconds\": %.6f, \"checksum\": \"%016llx\"}\n", n, ProcCount, Times[Median],
           static_cast<unsigned long long>(MatrixChecksum(Matrix.data(), n)));
  MPI_Finalize();
  return 0;
}
