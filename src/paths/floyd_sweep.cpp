/// \file floyd_sweep.cpp
/// The parallel Floyd sweep: n steps, each a pivot row broadcast. The relaxations of the own rows
/// are deferred and applied a batch of steps at a time, while each row stays in cache, and the
/// broadcasts of the next few batches travel while a rank works through the present one.
#include "paths.h"

#include "common.h"
#include "decomposition.h"
#include "kernel_variants.h"
#include "sweep_probe.h"

#include <mpi.h>

#include <cstddef>
#include <new>

static int Min(int a, int b) { return a < b ? a : b; }

static int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Rows relaxed between two calls that move the broadcasts under way on: a multiple of the
// kernel's tile, small enough that a broadcast never waits long for a rank that forwards it, and
// large enough that the calls, each of which costs MPI time of its own, stay few
// (docs/performance.md#how-the-sweep-works).
static const int ChunkRows = 48;

// Batches whose broadcasts are under way while a rank works through the present batch: the slack
// that lets a rank fall behind for a while (the system takes its core away, say) without holding
// up the others. One batch is enough on one machine and over delayed links alike; MPICH moves every
// broadcast under way on in each progress call, so each further batch under way lengthens those
// calls and the pivot copies (docs/performance.md#how-the-sweep-works).
static const int Lookahead = 1;

// This rank's part of the sweep and the pivot buffer. Batch b (steps b*Slots up to the next
// multiple or n) keeps its pivot copies in the kernel's layout in copy slot b mod (Lookahead + 1),
// and, while its broadcasts are under way, their rows and requests in slot b mod Lookahead.
struct Sweep {
  const RelaxKernel* Kernel;
  int* Block;
  int n;
  int RowCount;
  int First;
  int Slots;
  long long CopiesEntries;
  int* Copies;
  int* Incoming;
  MPI_Request* Requests;
  // The rows before this step have arrived (or gone out) and their copies are kept.
  int ArrivedBefore;
};

static int BatchStart(const Sweep& sweep, int batch) { return batch * sweep.Slots; }

static int BatchEnd(const Sweep& sweep, int batch) { return Min(BatchStart(sweep, batch + 1), sweep.n); }

// The local row where the own rows from global row k on begin.
static int LocalRowAt(const Sweep& sweep, int k) { return Clamp(k - sweep.First, 0, sweep.RowCount); }

static bool OwnsRow(const Sweep& sweep, int k) { return k >= sweep.First && k < sweep.First + sweep.RowCount; }

static int* CopiesOf(const Sweep& sweep, int batch) {
  return sweep.Copies + batch % (Lookahead + 1) * sweep.CopiesEntries;
}

static ptrdiff_t FlightSlot(const Sweep& sweep, int k) {
  return k / sweep.Slots % Lookahead * sweep.Slots + k % sweep.Slots;
}

static int* IncomingRow(const Sweep& sweep, int k) { return sweep.Incoming + FlightSlot(sweep, k) * sweep.n; }

// The rows arrive whole, the form the MPI library moves at the least cost, and are copied into the
// kernel's strips (docs/performance.md#how-the-sweep-works).
static void KeepCopy(const Sweep& sweep, int k) {
  sweep.Kernel->StorePivotCopy(IncomingRow(sweep, k), sweep.n, k % sweep.Slots, sweep.Slots,
                               CopiesOf(sweep, k / sweep.Slots));
}

// Applies steps from..to-1 to local rows row..row+rowCount-1, which have had every step before.
static void ApplySteps(const Sweep& sweep, int row, int rowCount, int from, int to) {
  while (from < to) {
    const int Batch = from / sweep.Slots;
    const int Upto = Min(to, BatchEnd(sweep, Batch));
    sweep.Kernel->RelaxRowsThroughPivots(sweep.Block + static_cast<ptrdiff_t>(row) * sweep.n, sweep.n, rowCount, from,
                                         Upto - from, CopiesOf(sweep, Batch), sweep.Slots,
                                         from - BatchStart(sweep, Batch));
    from = Upto;
  }
}

// The local rows of the batch's own pivot rows begin at Low and end before High.
static int OwnLow(const Sweep& sweep, int batch) { return LocalRowAt(sweep, BatchStart(sweep, batch)); }

static int OwnHigh(const Sweep& sweep, int batch) { return LocalRowAt(sweep, BatchEnd(sweep, batch)); }

// Waits for the rows of lower ranks up to step k that have not arrived yet.
static void AwaitLowerRanksRows(Sweep& sweep, int k) {
  for (; sweep.ArrivedBefore < Min(k, sweep.First); sweep.ArrivedBefore++) {
    CompletePivotBroadcasts(1, sweep.Requests + FlightSlot(sweep, sweep.ArrivedBefore));
    KeepCopy(sweep, sweep.ArrivedBefore);
  }
}

// The steps of a batch's own pivot rows among themselves go through the kernel's tiles in row order
// (BringPivotRowsUp, FinishPivotRows), at a lower rate than the other steps, so longer batches
// take their rows in pieces of this many, each piece taking the steps of the pieces before it (and
// later, after it) as other rows do (docs/performance.md#how-the-sweep-works).
static const int PivotPieceRows = SweepBatchSteps;

// Brings the batch's own pivot rows, which have had every step before `from`, through every step
// before their own: those before the first of them (the rows of lower ranks among them waited
// for), then a piece at a time those of the pieces before and their own, keeping their copies.
static void BringOwnPivotRowsUp(Sweep& sweep, int batch, int from) {
  const int Low = OwnLow(sweep, batch), High = OwnHigh(sweep, batch);
  AwaitLowerRanksRows(sweep, sweep.First + Low);
  ApplySteps(sweep, Low, High - Low, from, sweep.First + Low);
  for (int Piece = Low; Piece < High; Piece += PivotPieceRows) {
    const int Rows = Min(PivotPieceRows, High - Piece), First = sweep.First + Piece;
    ApplySteps(sweep, Piece, Rows, sweep.First + Low, First);
    sweep.Kernel->BringPivotRowsUp(sweep.Block + static_cast<ptrdiff_t>(Piece) * sweep.n, sweep.n, Rows, First,
                                   CopiesOf(sweep, batch), sweep.Slots, First % sweep.Slots);
  }
}

// Starts the batch's broadcasts in step order; its own rows, which have had every step before
// `from`, go out once brought up.
static void StartBatchBroadcasts(Sweep& sweep, int batch, int from) {
  MarkSweepWork(SweepWorkAhead, batch);
  for (int k = BatchStart(sweep, batch); k < BatchEnd(sweep, batch); k++) {
    if (k == sweep.First + OwnLow(sweep, batch) && OwnsRow(sweep, k)) BringOwnPivotRowsUp(sweep, batch, from);
    BroadcastPivotRow(sweep.Block, sweep.n, k, IncomingRow(sweep, k), sweep.Requests + FlightSlot(sweep, k));
  }
}

// Waits for the batch's broadcasts and keeps the copies not kept yet.
static void CompleteBatchBroadcasts(Sweep& sweep, int batch) {
  MarkSweepWork(SweepWorkComplete, batch);
  const int Start = BatchStart(sweep, batch);
  CompletePivotBroadcasts(BatchEnd(sweep, batch) - Start, sweep.Requests + FlightSlot(sweep, Start));
  for (int k = Start; k < BatchEnd(sweep, batch); k++)
    if (!OwnsRow(sweep, k) && k >= sweep.ArrivedBefore) KeepCopy(sweep, k);
  if (sweep.ArrivedBefore < BatchEnd(sweep, batch)) sweep.ArrivedBefore = BatchEnd(sweep, batch);
}

// The batch's own pivot rows have had the steps before their own: gives them the rest, a piece at
// a time its own steps and those of the rows after it.
static void FinishOwnPivotRows(const Sweep& sweep, int batch) {
  MarkSweepWork(SweepWorkFinish, batch);
  const int Low = OwnLow(sweep, batch), High = OwnHigh(sweep, batch);
  for (int Piece = Low; Piece < High; Piece += PivotPieceRows) {
    const int Rows = Min(PivotPieceRows, High - Piece), First = sweep.First + Piece;
    sweep.Kernel->FinishPivotRows(sweep.Block + static_cast<ptrdiff_t>(Piece) * sweep.n, sweep.n, Rows, First,
                                  CopiesOf(sweep, batch), sweep.Slots, First % sweep.Slots);
    ApplySteps(sweep, Piece, Rows, First + Rows, BatchEnd(sweep, batch));
  }
}

// Relaxes local rows row..row+rowCount-1 through the whole batch a chunk at a time, moving the
// broadcasts under way on between chunks.
static void RelaxRowsWhileBroadcasting(const Sweep& sweep, int batch, int row, int rowCount) {
  MarkSweepWork(SweepWorkBehind, batch);
  for (int i = row; i < row + rowCount; i += ChunkRows) {
    ApplySteps(sweep, i, Min(ChunkRows, row + rowCount - i), BatchStart(sweep, batch), BatchEnd(sweep, batch));
    AdvancePivotBroadcasts(Lookahead * sweep.Slots, sweep.Requests);
  }
}

// One rank sends no rows and waits for none, so its batches may be longer, and the kernel's passes
// with them (kernel.h, PassSteps); its own pivot rows take their steps among themselves a piece at
// a time (PivotPieceRows). On several ranks, longer batches make each owner bring more rows
// through more steps before it sends them, and put more broadcasts under way in each progress
// call (docs/performance.md#how-the-sweep-works).
static const int OneRankBatchSteps = 128;
static const int LongestBatchSteps = OneRankBatchSteps > SweepBatchSteps ? OneRankBatchSteps : SweepBatchSteps;
static_assert(PivotPieceRows <= PivotRowsAtOnce, "the kernel takes a piece of pivot rows at once");

int SweepBatchLength(int n) { return Min(n, ProcCount == 1 ? OneRankBatchSteps : SweepBatchSteps); }

long long SweepBufferEntries(int n) {
  return (Lookahead + 1) * PivotCopiesEntries(n, SweepBatchLength(n)) +
         static_cast<long long>(Lookahead) * SweepBatchLength(n) * n;
}

// Row i's update in step k reads only row i and pivot copy k, so each row may receive a batch of
// steps late, in order. While a rank works through batch b, the broadcasts of batches b+1 up to
// b+Lookahead are under way: a rank that owns rows of a batch brings them through every earlier
// step and sends them out Lookahead batches ahead, and the other own rows, the bulk of the work,
// take each batch only once all its copies are here. So no broadcast waits for the bulk of the
// work, and a rank that falls behind for less than Lookahead batches holds up no one.
bool FloydSweep(int* block, int n, int rowCount) {
  const long long BufferEntries = SweepBufferEntries(n);
  int* Buffer = new (std::nothrow) int[BufferEntries];
  if (!AllRanksAllocated(Buffer != nullptr, "pivot row buffer", sizeof(int) * BufferEntries)) {
    delete[] Buffer;
    return false;
  }
  MPI_Request Requests[Lookahead * LongestBatchSteps];
  for (MPI_Request& Request : Requests) Request = MPI_REQUEST_NULL;
  const RelaxKernel& Kernel = SweepKernel();
  const int Slots = SweepBatchLength(n);
  const long long CopiesEntries = Kernel.PivotCopiesEntries(n, Slots);
  Sweep State{&Kernel, block, n, rowCount, FirstRowOfRank(n, ProcCount, ProcRank), Slots, CopiesEntries, Buffer,
              Buffer + (Lookahead + 1) * CopiesEntries, Requests, 0};
  Kernel.HoldLengths(block, static_cast<long long>(rowCount) * n);
  const int Batches = Slots > 0 ? (n + Slots - 1) / Slots : 0;
  for (int b = 0; b < Min(Lookahead, Batches); b++) StartBatchBroadcasts(State, b, 0);
  for (int b = 0; b < Batches; b++) {
    CompleteBatchBroadcasts(State, b);
    if (b + Lookahead < Batches) StartBatchBroadcasts(State, b + Lookahead, BatchStart(State, b));
    FinishOwnPivotRows(State, b);
    // The rows behind: those before the batch's own pivot rows and after the ones sent ahead.
    const int Ahead = LocalRowAt(State, BatchEnd(State, Min(b + Lookahead, Batches - 1)));
    RelaxRowsWhileBroadcasting(State, b, 0, LocalRowAt(State, BatchStart(State, b)));
    RelaxRowsWhileBroadcasting(State, b, Ahead, rowCount - Ahead);
  }
  Kernel.StoreLengths(block, static_cast<long long>(rowCount) * n);
  delete[] Buffer;
  return true;
}
