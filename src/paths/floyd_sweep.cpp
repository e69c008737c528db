/// \file floyd_sweep.cpp
/// The parallel Floyd sweep: n steps, each a pivot row broadcast; the relaxations of the own rows
/// are deferred and applied a batch of steps at a time, while each row stays in cache.
#include "paths.h"

#include "common.h"
#include "decomposition.h"

#include <cstddef>
#include <new>

// Steps whose pivot copies are kept and applied together: the pivot buffer holds this many rows.
static const int BatchSteps = 64;

static int FirstRowOfRank(int n, int q) {
  int First = 0;
  for (int r = 0; r < q; r++) First += RowsOfRank(n, ProcCount, r);
  return First;
}

static int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Row i's update in step k reads only row i and pivot copy k, so each row may receive a batch of
// steps late, in order. At the start of a batch every own row has received every earlier step.
// The owner of a batch's pivot row first brings that one row through the batch's earlier steps
// and then broadcasts it, so row k goes out as it stands after steps 0..k-1; the other rows get
// the whole batch once its last copy has arrived.
bool FloydSweep(int* block, int n, int rowCount) {
  const int Batch = n < BatchSteps ? n : BatchSteps;
  const ptrdiff_t N = n;
  const long long PivotEntries = static_cast<long long>(Batch) * n;
  int* Pivots = new (std::nothrow) int[PivotEntries];
  if (!AllRanksAllocated(Pivots != nullptr, "pivot row buffer", sizeof(int) * PivotEntries)) {
    delete[] Pivots;
    return false;
  }
  const int First = FirstRowOfRank(n, ProcRank);
  for (int Start = 0; Start < n; Start += Batch) {
    const int End = Start + Batch < n ? Start + Batch : n;
    for (int k = Start; k < End; k++) {
      int Owner = 0;
      int LocalRow = 0;
      FindRowOwner(n, ProcCount, k, &Owner, &LocalRow);
      if (Owner == ProcRank) RelaxRowsThroughPivots(block + LocalRow * N, n, 1, Start, k - Start, Pivots);
      int* Copy = Pivots + (k - Start) * N;
      BroadcastPivotRow(block, n, k, Copy);
      PreparePivotCopy(Copy, n);
    }
    // Own rows Low..High-1 were this batch's pivot rows; each has had the steps before its own.
    const int Low = Clamp(Start - First, 0, rowCount);
    const int High = Clamp(End - First, 0, rowCount);
    RelaxRowsThroughPivots(block, n, Low, Start, End - Start, Pivots);
    for (int i = Low; i < High; i++)
      RelaxRowsThroughPivots(block + i * N, n, 1, First + i, End - First - i, Pivots + (First + i - Start) * N);
    RelaxRowsThroughPivots(block + High * N, n, rowCount - High, Start, End - Start, Pivots);
  }
  delete[] Pivots;
  return true;
}
