/// \file floyd_sweep.cpp
/// The parallel Floyd sweep: n steps, each a pivot row broadcast; the relaxations of the own rows
/// are deferred and applied a batch of steps at a time, while each row stays in cache.
#include "paths.h"

#include "common.h"
#include "decomposition.h"

#include <cstddef>
#include <new>

static int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// A batch's own pivot rows are brought up and finished in groups of this many, so that most of
// their steps, too, go through whole tiles of the kernel.
static const int GroupRows = 12;

// Row i's update in step k reads only row i and pivot copy k, so each row may receive a batch of
// steps late, in order. At the start of a batch every own row has received every earlier step.
// The owner of a batch's pivot row brings that row through the batch's earlier steps and only then
// broadcasts it, so row k goes out as it stands after steps 0..k-1; the other rows get the whole
// batch once its last copy has arrived. A batch's own pivot rows are taken in groups: when the
// first row of a group is due, the whole group is brought up to there, and each row of the group
// then only lacks the steps of the group's earlier rows.
bool FloydSweep(int* block, int n, int rowCount) {
  const int Batch = n < SweepBatchSteps ? n : SweepBatchSteps;
  const ptrdiff_t N = n;
  // The batch's pivot copies in the kernel's layout, then the row that each broadcast fills.
  const long long CopiesEntries = PivotCopiesEntries(n, Batch);
  int* Pivots = new (std::nothrow) int[CopiesEntries + n];
  if (!AllRanksAllocated(Pivots != nullptr, "pivot row buffer", sizeof(int) * (CopiesEntries + n))) {
    delete[] Pivots;
    return false;
  }
  int* PivotRow = Pivots + CopiesEntries;
  const int First = FirstRowOfRank(n, ProcCount, ProcRank);
  for (int Start = 0; Start < n; Start += Batch) {
    const int End = Start + Batch < n ? Start + Batch : n;
    // Own rows Low..High-1 (local) are this batch's pivot rows.
    const int Low = Clamp(Start - First, 0, rowCount);
    const int High = Clamp(End - First, 0, rowCount);
    for (int k = Start; k < End; k++) {
      const int LocalRow = k - First;
      if (LocalRow >= Low && LocalRow < High) {
        const int GroupFirst = LocalRow - (LocalRow - Low) % GroupRows;
        const int GroupEnd = GroupFirst + GroupRows < High ? GroupFirst + GroupRows : High;
        if (LocalRow == GroupFirst)
          RelaxRowsThroughPivots(block + GroupFirst * N, n, GroupEnd - GroupFirst, Start, k - Start, Pivots,
                                 Batch, 0);
        else
          RelaxRowsThroughPivots(block + LocalRow * N, n, 1, First + GroupFirst, LocalRow - GroupFirst, Pivots,
                                 Batch, First + GroupFirst - Start);
      }
      BroadcastPivotRow(block, n, k, PivotRow);
      StorePivotCopy(PivotRow, n, k - Start, Batch, Pivots);
    }
    RelaxRowsThroughPivots(block, n, Low, Start, End - Start, Pivots, Batch, 0);
    // Each own pivot row has had the steps before its own; in a group, each first takes the steps
    // up to the group's last row alone, then the group takes the rest together.
    for (int GroupFirst = Low; GroupFirst < High; GroupFirst += GroupRows) {
      const int GroupEnd = GroupFirst + GroupRows < High ? GroupFirst + GroupRows : High;
      const int Joint = First + GroupEnd - 1;
      for (int i = GroupFirst; i < GroupEnd - 1; i++)
        RelaxRowsThroughPivots(block + i * N, n, 1, First + i, Joint - First - i, Pivots, Batch, First + i - Start);
      RelaxRowsThroughPivots(block + GroupFirst * N, n, GroupEnd - GroupFirst, Joint, End - Joint, Pivots, Batch,
                             Joint - Start);
    }
    RelaxRowsThroughPivots(block + High * N, n, rowCount - High, Start, End - Start, Pivots, Batch, 0);
  }
  delete[] Pivots;
  return true;
}
