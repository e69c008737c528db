/// \file tile_passes.cpp
/// The rows' passes: a run of pivot steps applied to a block of tiles, a group of columns at a
/// time, each stretch held in registers through all the pass's steps, without a branch per entry.
#include "kernel.h"
#include "prefetch.h"
#include "through_lengths.h"
#include "tile_stretch.h"

namespace FLOYD_TARGET_VARIANT {
namespace {

// Columns j..j + Vectors * LaneCount - 1 of the tile's rows through all the steps; pivot as in
// RelaxHeldSteps. At the start, a stretch of the rows `later` (if any) is asked for into the
// second-level cache; near the end, the stretch `next`, which comes next, into the first.
template <int Rows, int Vectors>
inline void RelaxStretch(int* rows, ptrdiff_t n, ptrdiff_t j, int steps, const int* pivot, const int* through,
                         RowsAhead next, RowsAhead later) {
  Lanes Held[Rows][Vectors];
  LoadStretch(Held, rows, n, j);
  PrefetchColumns<Lead::Later>(later, n, StripWidth);
  const int AskAt = steps > NextStretchSteps ? steps - NextStretchSteps : 0;
  RelaxHeldSteps<Rows, Vectors>(Held, 0, AskAt, pivot, through);
  PrefetchColumns<Lead::Next>(next, n, StripWidth);
  RelaxHeldSteps<Rows, Vectors>(Held, AskAt, steps, pivot, through);
  StoreStretch(Held, rows, n, j);
}

// The whole stretches of a tile's rows from column `from` up to `to`, except a diagonal pass's
// own. `following` are the rows whose stretches come after these, from its column on: while the
// tile relaxes each stretch, the following rows' stretch as far on (if within their rows) is asked
// for into the second-level cache, and while it relaxes the last, their first into the first.
template <int Rows>
void RelaxTileStretches(int* rows, ptrdiff_t n, Pass pass, const int* through, bool diagonal, ptrdiff_t from,
                        ptrdiff_t to, RowsAhead following) {
  for (ptrdiff_t j = from; j < to; j += StripWidth) {
    if (diagonal && j >= pass.K && j < pass.K + DiagonalStretches(pass.Steps) * StripWidth) continue;
    const bool Last = j + StripWidth >= to;
    const RowsAhead Next = Last ? following : RowsAhead{rows, Rows, j + StripWidth};
    const ptrdiff_t LaterColumn = following.Column + (j - from);
    const RowsAhead Later =
        LaterColumn + StripWidth <= n ? RowsAhead{following.Rows, following.Count, LaterColumn} : RowsAhead{};
    RelaxStretch<Rows, TileVectors>(rows, n, j, pass.Steps, PivotsFrom(pass, j), through, Next, Later);
  }
}

// The columns of a tile's rows after its whole stretches, from column `from` on, as a last stretch.
template <int Rows>
void RelaxTileTail(int* rows, ptrdiff_t n, ptrdiff_t from, Pass pass, const int* through) {
  if (from == n) return;
  int Stretch[Rows * StripWidth];
  LoadLastStretch(rows, n, Rows, from, Stretch);
  RelaxStretch<Rows, TileVectors>(Stretch, StripWidth, 0, pass.Steps, PivotsFrom(pass, from), through, RowsAhead{},
                                  RowsAhead{});
  StoreLastStretch(Stretch, Rows, from, rows, n);
}

// One pass over a block: tiles x Rows consecutive rows through the pass's steps (at most
// PassSteps). Each tile's stretches of a group are asked for while the tile before it relaxes the
// same group (the first tile's: the last tile, a group before). Of the nextRows rows that follow
// the block (from next on), the first tile is asked for while the last tile relaxes the last
// group: the columns that its through-lengths read first, and its first group.
template <int Rows>
void RelaxBlock(int* rows, ptrdiff_t n, int tiles, Pass pass, const int* corner, const int* next, int nextRows) {
  int Through[BlockTiles][PassSteps * Rows * ThroughWidth];
  const bool Diagonal = ThroughOnDiagonal(n, pass.K, pass.Steps);
  const ptrdiff_t TileEntries = Rows * n;
  for (int t = 0; t < tiles; t++) FindTileThroughLengths<Rows>(rows + t * TileEntries, n, pass, corner, Diagonal, Through[t]);
  const ptrdiff_t Whole = n / StripWidth * StripWidth;
  for (ptrdiff_t Group = 0; Group < Whole; Group += GroupColumns) {
    const ptrdiff_t End = Group + GroupColumns < Whole ? Group + GroupColumns : Whole;
    for (int t = 0; t < tiles; t++) {
      const bool LastTile = t + 1 == tiles;
      const RowsAhead Following = !LastTile   ? RowsAhead{rows + (t + 1) * TileEntries, Rows, Group}
                                  : End < Whole ? RowsAhead{rows, Rows, End}
                                                : FirstTileOf<Rows>(next, nextRows, 0);
      if (LastTile && End == Whole) PrefetchColumns<Lead::Next>(FirstTileOf<Rows>(next, nextRows, pass.K), n, pass.Steps);
      RelaxTileStretches<Rows>(rows + t * TileEntries, n, pass, Through[t], Diagonal, Group, End, Following);
    }
  }
  for (int t = 0; t < tiles; t++) RelaxTileTail<Rows>(rows + t * TileEntries, n, Whole, pass, Through[t]);
}

// Fewer rows than a tile: a block of one smaller tile.
template <int Rows>
void RelaxRemainder(int* rows, ptrdiff_t n, int rowCount, Pass pass, const int* corner) {
  if constexpr (Rows > 0) {
    if (rowCount == Rows)
      RelaxBlock<Rows>(rows, n, 1, pass, corner, nullptr, 0);
    else
      RelaxRemainder<Rows - 1>(rows, n, rowCount, pass, corner);
  }
}

}  // namespace

void RelaxRowsThroughPivots(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies,
                            int copies, int firstSlot) {
  const ptrdiff_t N = n;
  int Corner[CornerSteps * CornerSteps];
  for (int Done = 0, Steps = 0; Done < stepCount; Done += Steps) {
    Steps = stepCount - Done < PassSteps ? stepCount - Done : PassSteps;
    // A pass that finds its through-lengths from the corner takes at most CornerSteps.
    if (!ThroughOnDiagonal(N, k + Done, Steps) && Steps > CornerSteps) Steps = CornerSteps;
    const Pass ThisPass{k + Done, Steps, pivotCopies, copies, firstSlot + Done};
    if (!ThroughOnDiagonal(N, k + Done, Steps)) FillCorner(ThisPass, Corner);
    int i = 0;
    while (i + TileRows <= rowCount) {
      const int Tiles = (rowCount - i) / TileRows < BlockTiles ? (rowCount - i) / TileRows : BlockTiles;
      const int NextRow = i + Tiles * TileRows;
      RelaxBlock<TileRows>(rows + i * N, N, Tiles, ThisPass, Corner, NextRow < rowCount ? rows + NextRow * N : nullptr,
                           rowCount - NextRow);
      i = NextRow;
    }
    RelaxRemainder<TileRows - 1>(rows + i * N, N, rowCount - i, ThisPass, Corner);
  }
}

}  // namespace FLOYD_TARGET_VARIANT
