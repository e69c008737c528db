/// \file relax_kernel.cpp
/// The relaxation kernel: a run of pivot steps applied to a few rows at a time while a stretch of
/// each row stays in vector registers, without a branch per entry, on entries in the held form of
/// paths.h. Compiled once per variant, each time with that variant's instruction set; the
/// variant's tile shape comes from kernel_variants.h.
#include "kernel_variants.h"

#include "common.h"
#include "paths.h"

#include <cstddef>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The variant this translation unit is compiled as: named by the build, or else the one the
// compiler's target gives (a FLOYD_NATIVE build, or an architecture with one variant).
#ifndef FLOYD_KERNEL_VARIANT
#define FLOYD_KERNEL_VARIANT FLOYD_TARGET_VARIANT
#endif

namespace {

// A tile of TileRows x TileVectors vectors stays in registers, with the TileVectors pivot vectors
// of the current step beside it.
constexpr TileShape Shape = ShapeOf(KernelVariant::FLOYD_KERNEL_VARIANT);
const int VectorBytes = Shape.VectorBytes;
const int TileRows = Shape.TileRows;        // rows relaxed together: each pivot vector serves all of them
const int TileVectors = Shape.TileVectors;  // vectors per row held in registers across the steps

typedef int Lanes __attribute__((vector_size(VectorBytes)));
const int LaneCount = VectorBytes / static_cast<int>(sizeof(int));

// Steps applied per pass over a tile; longer runs are cut into passes. A pass that finds its
// through-lengths from the corner (FindThroughLengths) takes at most CornerSteps, and a row's
// entries in its own columns then fill CornerVectors vectors; one that finds them on the diagonal
// (ThroughOnDiagonal, AVX-512) takes up to PassSteps, so that each stretch of the rows is loaded
// and stored once per 128 steps. On one rank, whose batches are that long (floyd_sweep.cpp), the
// sweep ran 1.04 times as fast at n = 2048 and 1.11 times at 4096 as with passes of 64 (AMD EPYC,
// Zen 5, 2026-12-25, both kernels in one process, alternating at random, 11 and 15 rounds).
// Passes of 128 that find their through-lengths from the corner were slower than two of 64.
const int CornerSteps = 64;
const int CornerVectors = CornerSteps / LaneCount;
const int PassSteps = VectorBytes == 64 ? 2 * CornerSteps : CornerSteps;

inline Lanes LoadLanes(const int* from) {
  Lanes Value;
  memcpy(&Value, from, sizeof Value);
  return Value;
}

inline void StoreLanes(int* to, Lanes value) { memcpy(to, &value, sizeof value); }

inline Lanes MinLanes(Lanes a, Lanes b) { return a < b ? a : b; }

// A through-length as the tile reads it: ThroughWidth copies of it side by side.
const int ThroughWidth = Shape.ThroughWidth;
static_assert(ThroughWidth == 1 || ThroughWidth == LaneCount, "a through-length fills one entry or a vector");

inline Lanes LoadThrough(const int* from) {
  if constexpr (ThroughWidth == 1)
    return Lanes{} + *from;
  else
    return LoadLanes(from);
}

// Stores a vector whose lanes all hold the same length.
inline void StoreThrough(int* to, Lanes value) {
  if constexpr (ThroughWidth == 1)
    *to = value[0];
  else
    StoreLanes(to, value);
}

// Keeps a loaded pivot vector in a register: left alone, the compilers fold the load into every
// addition that uses it, one load per row of the tile, and the loads then bound the loop.
inline void KeepInRegister(Lanes& value) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm("" : "+v"(value));
#else
  (void)value;
#endif
}

// Stored entries are NoEdge or non-negative: NoEdge becomes FarLength and back. Held entries are
// non-negative already, so an entry of either form may be taken as held.
inline int ToHeld(int entry) { return entry < 0 ? FarLength : entry; }
inline int ToStored(int held) { return held == FarLength ? NoEdge : held; }

// Pivot copies are kept in strips of StripWidth columns, the columns a tile holds in registers:
// strip c holds, for each copy in turn, that copy's columns c*StripWidth.., so that a tile's pass
// reads one contiguous stretch of memory. A buffer of C copies has ceil(n / StripWidth) strips of
// C * StripWidth entries; in the last strip, the columns from n on hold FarLength, so that a tile
// relaxes its last columns in a whole stretch (RelaxTileTail).
const int StripWidth = TileVectors * LaneCount;

inline ptrdiff_t CopyOffset(ptrdiff_t copies, int slot, ptrdiff_t j) {
  return j / StripWidth * StripWidth * copies + static_cast<ptrdiff_t>(slot) * StripWidth + j % StripWidth;
}

// The pass's corner: the pivot copies' entries in the pass's own columns. corner[s * CornerSteps + c]
// is copy slot + s's entry in column k + c, and FarLength wherever s or c is past the pass's steps,
// so that those entries change nothing. Filled once per pass for all its tiles.
void FillCorner(int k, int steps, const int* pivots, ptrdiff_t copies, int slot, int* corner) {
  // FindThroughLengths runs whole vectors of steps.
  const int StepsRun = (steps + LaneCount - 1) / LaneCount * LaneCount;
  for (int s = 0; s < StepsRun; s++) {
    int* Row = corner + s * CornerSteps;
    int c = 0;
    // The columns lie in one strip or a few; in each, the copy's stretch is contiguous.
    while (s < steps && c < steps) {
      const int* Stretch = pivots + CopyOffset(copies, slot + s, k + c);
      const int InStrip = StripWidth - (k + c) % StripWidth;
      const int Width = InStrip < steps - c ? InStrip : steps - c;
      memcpy(Row + c, Stretch, sizeof(int) * Width);
      c += Width;
    }
    for (; c < CornerSteps; c++) Row[c] = FarLength;
  }
}

// The entries (r, k + s) of the tile's rows as they stand before step k + s, for s < steps, at
// through + (s * Rows + r) * ThroughWidth: the lengths that step k + s adds to the pivot
// entries. Evolves a copy of each row's entries in the pass's own columns, held in
// CornerVectors vectors, through the steps in order. Step k + s updates the vectors from the one
// that holds column k + s on: the columns before it are not read again. The next step's length
// is its entry as the steps before this one left it, or the path through this step, whichever is
// shorter: so each length waits only on the one before, not on the vectors' update.
template <int Rows>
void FindThroughLengths(const int* rows, ptrdiff_t n, int k, int steps, const int* corner, int* through) {
  for (int r = 0; r < Rows; r++) {
    int Start[CornerSteps];
    for (int c = 0; c < CornerSteps; c++) Start[c] = c < steps ? rows[r * n + k + c] : FarLength;
    Lanes Held[CornerVectors];
#pragma GCC unroll 16
    for (int v = 0; v < CornerVectors; v++) Held[v] = LoadLanes(Start + v * LaneCount);
    Lanes Through = Lanes{} + Start[0];
#pragma GCC unroll 16
    for (int q = 0; q < CornerVectors; q++) {
      if (q * LaneCount >= steps) break;
#pragma GCC unroll 16
      for (int l = 0; l < LaneCount; l++) {
        const int s = q * LaneCount + l;
        StoreThrough(through + (s * Rows + r) * ThroughWidth, Through);
        const int* Onward = corner + s * CornerSteps;
        Lanes Next{};
        if (s + 1 < CornerSteps)
          Next = MinLanes(Lanes{} + Held[(s + 1) / LaneCount][(s + 1) % LaneCount], Through + Onward[s + 1]);
#pragma GCC unroll 16
        for (int v = q; v < CornerVectors; v++)
          Held[v] = MinLanes(Held[v], Through + LoadLanes(Onward + v * LaneCount));
        Through = Next;
      }
    }
  }
}

// A step's pivot vectors for a stretch, from its copy of the stretch's first column, kept in
// registers.
template <int Vectors>
inline void LoadPivotVectors(Lanes (&onward)[Vectors], const int* pivot) {
#pragma GCC unroll 16
  for (int v = 0; v < Vectors; v++) {
    onward[v] = LoadLanes(pivot + v * LaneCount);
    KeepInRegister(onward[v]);
  }
}

// Columns j..j + Vectors * LaneCount - 1 of the tile's rows into registers, and back.
template <int Rows, int Vectors>
inline void LoadStretch(Lanes (&held)[Rows][Vectors], const int* rows, ptrdiff_t n, ptrdiff_t j) {
#pragma GCC unroll 16
  for (int r = 0; r < Rows; r++)
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; v++) held[r][v] = LoadLanes(rows + r * n + j + v * LaneCount);
}

template <int Rows, int Vectors>
inline void StoreStretch(const Lanes (&held)[Rows][Vectors], int* rows, ptrdiff_t n, ptrdiff_t j) {
#pragma GCC unroll 16
  for (int r = 0; r < Rows; r++)
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; v++) StoreLanes(rows + r * n + j + v * LaneCount, held[r][v]);
}

// A pass whose own columns k..k + steps - 1 lie in whole stretches, and whose vectors spread one
// lane over all of them in one instruction (AVX-512), finds its through-lengths while it relaxes
// those stretches: each step's are the entries the tile holds in registers right then. Other
// passes find them from the corner first.
#if defined(__x86_64__) || defined(__i386__)
const bool SpreadsLanes = VectorBytes == 64;
#else
const bool SpreadsLanes = false;
#endif

// The whole stretches that a pass's own columns k..k + steps - 1 fall into.
inline int DiagonalStretches(int steps) { return (steps + StripWidth - 1) / StripWidth; }

inline bool ThroughOnDiagonal(ptrdiff_t n, int k, int steps) {
  return SpreadsLanes && k % StripWidth == 0 && k + static_cast<ptrdiff_t>(DiagonalStretches(steps)) * StripWidth <= n;
}

#if defined(__x86_64__) || defined(__i386__)
// Every lane of value set to its lane numbered by lane's lanes.
template <typename Vector>
inline Vector SpreadLane(Vector value, Vector lane) {
  static_assert(sizeof(Vector) == 64, "one instruction spreads a lane of a 512-bit vector only");
  // The masked form with every lane chosen: GCC's unmasked one warns of an undefined operand.
  return reinterpret_cast<Vector>(
      _mm512_maskz_permutexvar_epi32(0xFFFF, reinterpret_cast<__m512i>(lane), reinterpret_cast<__m512i>(value)));
}
#endif

// The steps of the diagonal stretch (RelaxDiagonalStretch) whose through-lengths lie in vector
// Column of each row, and then those of the next vectors.
template <int Rows, int Column>
inline void RelaxDiagonalSteps(Lanes (&held)[Rows][TileVectors], int steps, const int* pivot, int* through) {
  for (int l = 0; l < LaneCount && Column * LaneCount + l < steps; l++) {
    const int s = Column * LaneCount + l;
    Lanes Onward[TileVectors];
    LoadPivotVectors(Onward, pivot + s * StripWidth);
    const Lanes Lane = Lanes{} + l;
#pragma GCC unroll 16
    for (int r = 0; r < Rows; r++) {
      const Lanes Through = SpreadLane(held[r][Column], Lane);
      StoreThrough(through + (s * Rows + r) * ThroughWidth, Through);
#pragma GCC unroll 16
      for (int v = 0; v < TileVectors; v++) held[r][v] = MinLanes(held[r][v], Through + Onward[v]);
    }
  }
  if constexpr (Column + 1 < TileVectors) RelaxDiagonalSteps<Rows, Column + 1>(held, steps, pivot, through);
}

template <int Rows, int Vectors>
inline void RelaxHeldSteps(Lanes (&held)[Rows][Vectors], int from, int to, const int* pivot, const int* through);

// Columns j..j + StripWidth - 1 of the tile's rows, the own columns of the pass's steps first..
// (ThroughOnDiagonal), through the pass's steps up to `steps`, and on the way those steps'
// through-lengths, as FindThroughLengths leaves them: before step first + s, entry (r, j + s) is
// lane s % LaneCount of the tile's vector s / LaneCount of row r. The steps before first, whose
// through-lengths are found already, come first. pivot: the pass's first copy of column j.
template <int Rows>
inline void RelaxDiagonalStretch(int* rows, ptrdiff_t n, ptrdiff_t j, int first, int steps, const int* pivot,
                                 int* through) {
  Lanes Held[Rows][TileVectors];
  LoadStretch(Held, rows, n, j);
  RelaxHeldSteps<Rows, TileVectors>(Held, 0, first, pivot, through);
  RelaxDiagonalSteps<Rows, 0>(Held, steps - first, pivot + first * StripWidth, through + first * Rows * ThroughWidth);
  StoreStretch(Held, rows, n, j);
}

// The one or two stretches of the tile's rows that hold the pass's own columns k..k + steps - 1
// through all the steps, and on the way the steps' through-lengths: the first stretch finds those
// of its own steps, the second those of the rest, which the first then takes.
static_assert(PassSteps <= 2 * StripWidth || !SpreadsLanes, "a pass's own columns fill at most two stretches");

template <int Rows>
inline void RelaxDiagonalStretches(int* rows, ptrdiff_t n, int k, int steps, const int* pivots, ptrdiff_t copies,
                                   int slot, int* through) {
  const int* Pivot = pivots + CopyOffset(copies, slot, k);
  if (steps <= StripWidth) {
    RelaxDiagonalStretch<Rows>(rows, n, k, 0, steps, Pivot, through);
    return;
  }
  RelaxDiagonalStretch<Rows>(rows, n, k, 0, StripWidth, Pivot, through);
  const int* SecondPivot = pivots + CopyOffset(copies, slot, k + StripWidth);
  RelaxDiagonalStretch<Rows>(rows, n, k + StripWidth, StripWidth, steps, SecondPivot, through);
  Lanes Held[Rows][TileVectors];
  LoadStretch(Held, rows, n, k);
  RelaxHeldSteps<Rows, TileVectors>(Held, StripWidth, steps, Pivot, through);
  StoreStretch(Held, rows, n, k);
}

// Rows asked for ahead of their use: Count rows (at most a tile's) from Rows on, from column
// Column; none (Count 0) when nothing follows.
struct RowsAhead {
  const int* Rows;
  int Count;
  ptrdiff_t Column;
};

// How far ahead rows are asked for: into the first-level cache for the stretch that comes next, or
// into the second-level cache for one that comes a tile's work or more later. A pass reads the
// block's rows from the shared third-level cache or from memory, and asked for only a stretch
// ahead they came late: asking for them a tile's work ahead as well made the sweep 1.10 times as
// fast at n = 2048 and 1.06 times at 4096 (AMD EPYC, Zen 5, AVX-512, 2026-12-25,
// floyd_kernel_bench on one core, 16 runs of each alternating); the AVX2 variant ran as fast
// either way.
enum class Lead { Next, Later };

// Asks for `width` columns of the rows ahead.
template <Lead Distance>
inline void PrefetchColumns(RowsAhead ahead, ptrdiff_t n, ptrdiff_t width) {
#if defined(__GNUC__)
  for (int r = 0; r < ahead.Count; r++)
    for (ptrdiff_t c = ahead.Column; c < ahead.Column + width; c += 16)
      __builtin_prefetch(ahead.Rows + r * n + c, 1, Distance == Lead::Next ? 3 : 2);
#else
  (void)ahead, (void)n, (void)width;
#endif
}

// Steps from..to - 1 of a stretch of the tile's rows held in registers; pivot points at the first
// step's copy of the stretch's first column, and each further step's copy lies StripWidth further.
template <int Rows, int Vectors>
inline void RelaxHeldSteps(Lanes (&held)[Rows][Vectors], int from, int to, const int* pivot, const int* through) {
  for (int s = from; s < to; s++) {
    Lanes Onward[Vectors];
    LoadPivotVectors(Onward, pivot + s * StripWidth);
#pragma GCC unroll 16
    for (int r = 0; r < Rows; r++) {
      const Lanes Through = LoadThrough(through + (s * Rows + r) * ThroughWidth);
#pragma GCC unroll 16
      for (int v = 0; v < Vectors; v++) held[r][v] = MinLanes(held[r][v], Through + Onward[v]);
    }
  }
}

// Steps before a stretch's end at which the next stretch of the tile's rows is asked for. Asked
// for at the stretch's start, those rows left the first-level cache before their use: at a
// power-of-two n the tile's rows fall into the same few sets of that cache, which the pivot copies
// streaming through the stretch fill too. On AMD EPYC (Zen 4, AVX-512, 2026-12-21,
// floyd_kernel_bench on one core, eight pairs of runs alternating), asking 12 steps before the
// end made the sweep 1.07 times as fast at n = 1024 and 1.045 times at 2048 as asking at the
// start; 4, 6 and 24 steps were no better than 12.
const int NextStretchSteps = 12;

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

// A pass takes the tiles of a block of up to BlockTiles tiles together and goes through their
// whole stretches a group of GroupColumns columns at a time: every tile of the block relaxes the
// group's stretches while the group's pivot copies (up to PassSteps copies of GroupColumns
// entries, 128 or 256 KiB) stay in the second-level cache. A whole pass's copies, PassSteps rows
// of n entries, outgrow that cache from some n = 2048 on.
const int BlockTiles = 8;
const int GroupColumns = 512;

// A pass's through-lengths of one tile (see FindThroughLengths); in a diagonal pass
// (ThroughOnDiagonal) the tile's diagonal stretch is relaxed on the way.
template <int Rows>
void FindTileThroughLengths(int* rows, ptrdiff_t n, int k, int steps, const int* pivots, ptrdiff_t copies, int slot,
                            const int* corner, bool diagonal, int* through) {
  if constexpr (SpreadsLanes) {
    if (diagonal) {
      RelaxDiagonalStretches<Rows>(rows, n, k, steps, pivots, copies, slot, through);
      return;
    }
  }
  FindThroughLengths<Rows>(rows, n, k, steps, corner, through);
}

// The whole stretches of a tile's rows from column `from` up to `to`, except a diagonal pass's
// own. `following` are the rows whose stretches come after these, from its column on: while the
// tile relaxes each stretch, the following rows' stretch as far on (if within their rows) is asked
// for into the second-level cache, and while it relaxes the last, their first into the first.
template <int Rows>
void RelaxTileStretches(int* rows, ptrdiff_t n, int k, int steps, const int* pivots, ptrdiff_t copies, int slot,
                        const int* through, bool diagonal, ptrdiff_t from, ptrdiff_t to, RowsAhead following) {
  for (ptrdiff_t j = from; j < to; j += StripWidth) {
    if (diagonal && j >= k && j < k + DiagonalStretches(steps) * StripWidth) continue;
    const bool Last = j + StripWidth >= to;
    const RowsAhead Next = Last ? following : RowsAhead{rows, Rows, j + StripWidth};
    const ptrdiff_t LaterColumn = following.Column + (j - from);
    const RowsAhead Later =
        LaterColumn + StripWidth <= n ? RowsAhead{following.Rows, following.Count, LaterColumn} : RowsAhead{};
    RelaxStretch<Rows, TileVectors>(rows, n, j, steps, pivots + CopyOffset(copies, slot, j), through, Next, Later);
  }
}

// The columns of rowCount rows after their last whole stretch, from column `from` on, as a stretch
// of their own (rowCount rows of StripWidth entries), filled up with FarLength as the pivot
// copies' last strip is: relaxed with the rest, those entries change nothing.
void LoadLastStretch(const int* rows, ptrdiff_t n, int rowCount, ptrdiff_t from, int* stretch) {
  for (int r = 0; r < rowCount; r++)
    for (ptrdiff_t c = 0; c < StripWidth; c++)
      stretch[r * StripWidth + c] = from + c < n ? rows[r * n + from + c] : FarLength;
}

void StoreLastStretch(const int* stretch, int rowCount, ptrdiff_t from, int* rows, ptrdiff_t n) {
  for (int r = 0; r < rowCount; r++) memcpy(rows + r * n + from, stretch + r * StripWidth, sizeof(int) * (n - from));
}

// The columns of a tile's rows after its whole stretches, from column `from` on.
template <int Rows>
void RelaxTileTail(int* rows, ptrdiff_t n, ptrdiff_t from, int steps, const int* pivots, ptrdiff_t copies, int slot,
                   const int* through) {
  if (from == n) return;
  int Stretch[Rows * StripWidth];
  LoadLastStretch(rows, n, Rows, from, Stretch);
  RelaxStretch<Rows, TileVectors>(Stretch, StripWidth, 0, steps, pivots + CopyOffset(copies, slot, from), through,
                                  RowsAhead{}, RowsAhead{});
  StoreLastStretch(Stretch, Rows, from, rows, n);
}

// The first tile of the nextRows rows from next on (if any), from column `column` on.
template <int Rows>
inline RowsAhead FirstTileOf(const int* next, int nextRows, ptrdiff_t column) {
  if (nextRows <= 0) return RowsAhead{};
  return {next, nextRows < Rows ? nextRows : Rows, column};
}

// One pass over a block: tiles x Rows consecutive rows through steps k..k + steps - 1 (steps <=
// PassSteps), whose copies are copies slot..slot + steps - 1 of a buffer of the given number of
// copies. Each tile's stretches of a group are asked for while the tile before it relaxes the
// same group (the first tile's: the last tile, a group before). Of the nextRows rows that follow
// the block (from next on), the first tile is asked for while the last tile relaxes the last
// group: the columns that its through-lengths read first, and its first group.
template <int Rows>
void RelaxBlock(int* rows, ptrdiff_t n, int tiles, int k, int steps, const int* pivots, ptrdiff_t copies, int slot,
                const int* corner, const int* next, int nextRows) {
  int Through[BlockTiles][PassSteps * Rows * ThroughWidth];
  const bool Diagonal = ThroughOnDiagonal(n, k, steps);
  const ptrdiff_t TileEntries = Rows * n;
  for (int t = 0; t < tiles; t++)
    FindTileThroughLengths<Rows>(rows + t * TileEntries, n, k, steps, pivots, copies, slot, corner, Diagonal,
                                 Through[t]);
  const ptrdiff_t Whole = n / StripWidth * StripWidth;
  for (ptrdiff_t Group = 0; Group < Whole; Group += GroupColumns) {
    const ptrdiff_t End = Group + GroupColumns < Whole ? Group + GroupColumns : Whole;
    for (int t = 0; t < tiles; t++) {
      const bool LastTile = t + 1 == tiles;
      const RowsAhead Following = !LastTile   ? RowsAhead{rows + (t + 1) * TileEntries, Rows, Group}
                                  : End < Whole ? RowsAhead{rows, Rows, End}
                                                : FirstTileOf<Rows>(next, nextRows, 0);
      if (LastTile && End == Whole) PrefetchColumns<Lead::Next>(FirstTileOf<Rows>(next, nextRows, k), n, steps);
      RelaxTileStretches<Rows>(rows + t * TileEntries, n, k, steps, pivots, copies, slot, Through[t], Diagonal, Group,
                               End, Following);
    }
  }
  for (int t = 0; t < tiles; t++)
    RelaxTileTail<Rows>(rows + t * TileEntries, n, Whole, steps, pivots, copies, slot, Through[t]);
}

// Fewer rows than a tile: a block of one smaller tile.
template <int Rows>
void RelaxRemainder(int* rows, ptrdiff_t n, int rowCount, int k, int steps, const int* pivots, ptrdiff_t copies,
                    int slot, const int* corner) {
  if constexpr (Rows > 0) {
    if (rowCount == Rows)
      RelaxBlock<Rows>(rows, n, 1, k, steps, pivots, copies, slot, corner, nullptr, 0);
    else
      RelaxRemainder<Rows - 1>(rows, n, rowCount, k, steps, pivots, copies, slot, corner);
  }
}

// A batch's pivot rows k..k+count-1 are rows that take the batch's steps as well as the pivots of
// those steps: row k+i takes the steps before its own (BringPivotRowsUp) and, once every row's copy
// is kept, the steps after it (FinishPivotRows). Tiles of these rows go through a group of columns in
// row order, each in one pass through every step it takes: the copies kept of the other rows, and
// among its own rows the registers themselves.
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
// second-level cache. The columns after the last whole stretch come last, in a stretch of their
// own (LoadLastStretch), whose copies are its own rows.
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

// The functions of paths.h, in this variant.
void HoldLengthsOf(int* entries, long long count) {
  for (long long e = 0; e < count; e++) entries[e] = ToHeld(entries[e]);
}

void StoreLengthsOf(int* entries, long long count) {
  for (long long e = 0; e < count; e++) entries[e] = ToStored(entries[e]);
}

long long PivotCopiesEntriesOf(int n, int copies) {
  const long long Strips = (static_cast<long long>(n) + StripWidth - 1) / StripWidth;
  return Strips * StripWidth * copies;
}

void StorePivotCopyOf(const int* pivotRow, int n, int slot, int copies, int* pivotCopies) {
  for (ptrdiff_t j = 0; j < n; j += StripWidth) {
    int* To = pivotCopies + CopyOffset(copies, slot, j);
    const ptrdiff_t Width = n - j < StripWidth ? n - j : StripWidth;
    for (ptrdiff_t c = 0; c < StripWidth; c++) To[c] = c < Width ? ToHeld(pivotRow[j + c]) : FarLength;
  }
}

void RelaxRowsOf(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies, int copies,
                 int firstSlot) {
  const ptrdiff_t N = n;
  int Corner[CornerSteps * CornerSteps];
  for (int Done = 0, Steps = 0; Done < stepCount; Done += Steps) {
    Steps = stepCount - Done < PassSteps ? stepCount - Done : PassSteps;
    if (!ThroughOnDiagonal(N, k + Done, Steps)) {
      if (Steps > CornerSteps) Steps = CornerSteps;
      FillCorner(k + Done, Steps, pivotCopies, copies, firstSlot + Done, Corner);
    }
    int i = 0;
    while (i + TileRows <= rowCount) {
      const int Tiles = (rowCount - i) / TileRows < BlockTiles ? (rowCount - i) / TileRows : BlockTiles;
      const int NextRow = i + Tiles * TileRows;
      RelaxBlock<TileRows>(rows + i * N, N, Tiles, k + Done, Steps, pivotCopies, copies, firstSlot + Done, Corner,
                           NextRow < rowCount ? rows + NextRow * N : nullptr, rowCount - NextRow);
      i = NextRow;
    }
    RelaxRemainder<TileRows - 1>(rows + i * N, N, rowCount - i, k + Done, Steps, pivotCopies, copies,
                                 firstSlot + Done, Corner);
  }
}

void BringPivotRowsUpOf(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot) {
  RelaxPivotRowsOf<Side::Before>(rows, n, count, k, pivotCopies, copies, firstSlot, pivotCopies);
}

void FinishPivotRowsOf(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot) {
  RelaxPivotRowsOf<Side::After>(rows, n, count, k, pivotCopies, copies, firstSlot, nullptr);
}

}  // namespace

const RelaxKernel FLOYD_KERNEL_TABLE(FLOYD_KERNEL_VARIANT) = {HoldLengthsOf, StoreLengthsOf, PivotCopiesEntriesOf,
                                                              StorePivotCopyOf, RelaxRowsOf,
                                                              BringPivotRowsUpOf, FinishPivotRowsOf};
