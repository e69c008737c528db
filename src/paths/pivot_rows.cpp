/// \file pivot_rows.cpp
/// The pivot rows' own kernel: a batch's pivot rows k..k+count-1 are rows that take the batch's
/// steps as well as the pivots of those steps. Row k+i takes the steps before its own
/// (BringPivotRowsUp) and, once every row's copy is kept, the steps after it (FinishPivotRows).
/// Tiles of these rows go through a group of columns in row order, each in one pass through every
/// step it takes: the copies kept of the other rows, and among its own rows the registers
/// themselves.
#include "kernel.h"
#include "tile_stretch.h"

namespace FLOYD_TARGET_VARIANT {
namespace {

enum class Side { Before, After };

// Whether pivot row i takes the step of pivot row s (both counted from the first pivot row).
template <Side S>
constexpr bool Takes(int i, int s) {
  return S == Side::Before ? s < i : s > i;
}

// The pivot rows' through-lengths: their entries in their own columns k..k+count-1, evolved
// through the steps each row takes, in step order. through[s * PivotRowsAtOnce + i] is entry
// (i, k + s) as it stands before row i takes step k + s. Row s serves as step s's pivot as it
// stands then: the steps it takes before its own have gone before (Before), those after it come
// later (After).
template <Side S>
void FindPivotRowsThrough(const int* rows, ptrdiff_t n, int k, int count, int* through) {
  const int Vectors = (count + LaneCount - 1) / LaneCount;
  int Corner[PivotRowsAtOnce * PivotRowsAtOnce];
  for (int i = 0; i < count; i++)
    for (int c = 0; c < Vectors * LaneCount; c++)
      Corner[i * PivotRowsAtOnce + c] = c < count ? rows[i * n + k + c] : FarLength;
  for (int s = 0; s < count; s++) {
    const int* Pivot = Corner + s * PivotRowsAtOnce;
    for (int i = 0; i < count; i++) {
      if (!Takes<S>(i, s)) continue;
      int* Row = Corner + i * PivotRowsAtOnce;
      through[s * PivotRowsAtOnce + i] = Row[s];
      // Later steps read the columns after s alone; the vector that holds s is updated whole.
      const Lanes Through = Lanes{} + Row[s];
      for (int v = (s + 1) / LaneCount; v < Vectors; v++)
        StoreLanes(Row + v * LaneCount,
                   MinLanes(LoadLanes(Row + v * LaneCount), Through + LoadLanes(Pivot + v * LaneCount)));
    }
  }
}

// The through-lengths of the tile of pivot rows first..first + Rows - 1, in the layout
// RelaxHeldSteps reads, at every step its rows take.
template <Side S, int Rows>
void TileThroughLengths(const int* through, int first, int count, int* tile) {
  for (int r = 0; r < Rows; r++)
    for (int s = 0; s < count; s++)
      if (Takes<S>(first + r, s))
        StoreThrough(tile + (s * Rows + r) * ThroughWidth, Lanes{} + through[s * PivotRowsAtOnce + first + r]);
}

// The steps of the tile's own rows that its other rows take, the pivots held in registers: row p
// serves as its step's pivot before it takes any (After) or once it has taken all it takes (Before).
template <Side S, int Rows>
inline void RelaxTileOwnSteps(Lanes (&held)[Rows][TileVectors], int first, const int* through) {
#pragma GCC unroll 16
  for (int p = 0; p < Rows; p++)
#pragma GCC unroll 16
    for (int r = 0; r < Rows; r++) {
      if (!Takes<S>(r, p)) continue;
      const Lanes Through = LoadThrough(through + ((first + p) * Rows + r) * ThroughWidth);
#pragma GCC unroll 16
      for (int v = 0; v < TileVectors; v++) held[r][v] = MinLanes(held[r][v], Through + held[p][v]);
    }
}

// One call of BringPivotRowsUp or FinishPivotRows: Count pivot rows from Rows on, Stride apart; the
// copy of row i's stretch at column j at Pivots + CopyOffset(Copies, Slot + i, j); and Keep, where
// BringPivotRowsUp keeps the rows' copies (the same layout as Pivots), or nullptr; Through, the
// rows' through-lengths (FindPivotRowsThrough).
struct PivotRowsPass {
  int* Rows;
  ptrdiff_t Stride;
  int Count;
  const int* Pivots;
  ptrdiff_t Copies;
  int Slot;
  int* Keep;
  const int* Through;
};

// Columns j.. of the stretch of the tile of pivot rows first..first + Rows - 1 through every
// step its rows take; tile: the tile's through-lengths (TileThroughLengths).
template <Side S, int Rows>
inline void RelaxPivotTileStretch(const PivotRowsPass& pass, int first, ptrdiff_t j, const int* tile) {
  Lanes Held[Rows][TileVectors];
  int* TileRows0 = pass.Rows + first * pass.Stride;
  LoadStretch(Held, TileRows0, pass.Stride, j);
  const int* Pivot = pass.Pivots + CopyOffset(pass.Copies, pass.Slot, j);
  if constexpr (S == Side::Before) {
    RelaxHeldSteps<Rows, TileVectors>(Held, 0, first, Pivot, tile);
    RelaxTileOwnSteps<S, Rows>(Held, first, tile);
    if (pass.Keep) StoreStretch(Held, pass.Keep + CopyOffset(pass.Copies, pass.Slot + first, j), StripWidth, 0);
  } else {
    RelaxTileOwnSteps<S, Rows>(Held, first, tile);
    RelaxHeldSteps<Rows, TileVectors>(Held, first + Rows, pass.Count, Pivot, tile);
  }
  StoreStretch(Held, TileRows0, pass.Stride, j);
}

// The whole stretches from column `from` up to `to` of the tile of pivot rows from `first` on: a
// tile of TileRows rows, or of the rows left.
template <Side S, int Rows>
void RelaxPivotTile(const PivotRowsPass& pass, int first, ptrdiff_t from, ptrdiff_t to) {
  if constexpr (Rows > 0) {
    if (pass.Count - first < Rows) {
      RelaxPivotTile<S, Rows - 1>(pass, first, from, to);
      return;
    }
    int Tile[PivotRowsAtOnce * Rows * ThroughWidth];
    TileThroughLengths<S, Rows>(pass.Through, first, pass.Count, Tile);
    for (ptrdiff_t j = from; j < to; j += StripWidth) RelaxPivotTileStretch<S, Rows>(pass, first, j, Tile);
  }
}

// Every tile of the pass through the whole stretches from `from` up to `to`, in row order.
template <Side S>
void RelaxPivotTiles(const PivotRowsPass& pass, ptrdiff_t from, ptrdiff_t to) {
  for (int First = 0; First < pass.Count; First += TileRows) RelaxPivotTile<S, TileRows>(pass, First, from, to);
}

// BringPivotRowsUp (Before) and FinishPivotRows (After). Each group of columns goes through every
// tile before the next group starts, so that the copies a group's tiles read stay in the
// second-level cache. The columns after the last whole stretch come last, in a last stretch
// whose copies are its own rows.
template <Side S>
void RelaxPivotRowsOf(int* rows, int n, int count, int k, const int* pivots, ptrdiff_t copies, int slot, int* keep) {
  if (count <= 0) return;
  const ptrdiff_t N = n;
  int Through[PivotRowsAtOnce * PivotRowsAtOnce];
  FindPivotRowsThrough<S>(rows, N, k, count, Through);
  const ptrdiff_t Whole = N / StripWidth * StripWidth;
  for (ptrdiff_t Group = 0; Group < Whole; Group += GroupColumns)
    RelaxPivotTiles<S>({rows, N, count, pivots, copies, slot, keep, Through}, Group,
                       Group + GroupColumns < Whole ? Group + GroupColumns : Whole);
  if (Whole == N) return;
  int Tail[PivotRowsAtOnce * StripWidth];
  LoadLastStretch(rows, N, count, Whole, Tail);
  RelaxPivotTiles<S>({Tail, StripWidth, count, Tail, count, 0, nullptr, Through}, 0, StripWidth);
  StoreLastStretch(Tail, count, Whole, rows, N);
  if (keep)
    for (int i = 0; i < count; i++)
      memcpy(keep + CopyOffset(copies, slot + i, Whole), Tail + i * StripWidth, sizeof(int) * StripWidth);
}

}  // namespace

void BringPivotRowsUp(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot) {
  RelaxPivotRowsOf<Side::Before>(rows, n, count, k, pivotCopies, copies, firstSlot, pivotCopies);
}

void FinishPivotRows(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot) {
  RelaxPivotRowsOf<Side::After>(rows, n, count, k, pivotCopies, copies, firstSlot, nullptr);
}

}  // namespace FLOYD_TARGET_VARIANT
