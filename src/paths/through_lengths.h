/// \file through_lengths.h
/// A pass's through-lengths for one tile: found from the corner, or, in a diagonal pass, while
/// the tile relaxes its diagonal stretches.
#pragma once

#include "kernel.h"
#include "tile_stretch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace FLOYD_TARGET_VARIANT {
// File-local in each file that includes it, as the kernel's own inner parts.
namespace {

// The entries (r, k + s) of the tile's rows as they stand before step k + s, for s < steps, at
// through + (s * Rows + r) * ThroughWidth. Evolves a copy of each row's entries in the pass's own
// columns, held in CornerVectors vectors, through the steps in order. Step k + s updates the
// vectors from the one that holds column k + s on: the columns before it are not read again. The
// next step's length is its entry as the steps before this one left it, or the path through this
// step, whichever is shorter: so each length waits only on the one before, not on the vectors'
// update.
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

// A pass whose own columns lie in whole stretches, and whose vectors spread one lane over all of
// them in one instruction (AVX-512), finds its through-lengths while it relaxes those
// stretches: each step's are the entries the tile holds in registers right then. Other passes
// find them from the corner first.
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

// The one or two stretches of the tile's rows that hold the pass's own columns through all the
// steps, and on the way the steps' through-lengths: the first stretch finds those of its own
// steps, the second those of the rest, which the first then takes.
static_assert(PassSteps <= 2 * StripWidth || !SpreadsLanes, "a pass's own columns fill at most two stretches");

template <int Rows>
inline void RelaxDiagonalStretches(int* rows, ptrdiff_t n, Pass pass, int* through) {
  const int* Pivot = PivotsFrom(pass, pass.K);
  if (pass.Steps <= StripWidth) {
    RelaxDiagonalStretch<Rows>(rows, n, pass.K, 0, pass.Steps, Pivot, through);
    return;
  }
  RelaxDiagonalStretch<Rows>(rows, n, pass.K, 0, StripWidth, Pivot, through);
  const int* SecondPivot = PivotsFrom(pass, pass.K + StripWidth);
  RelaxDiagonalStretch<Rows>(rows, n, pass.K + StripWidth, StripWidth, pass.Steps, SecondPivot, through);
  Lanes Held[Rows][TileVectors];
  LoadStretch(Held, rows, n, pass.K);
  RelaxHeldSteps<Rows, TileVectors>(Held, StripWidth, pass.Steps, Pivot, through);
  StoreStretch(Held, rows, n, pass.K);
}
#endif

// A pass's through-lengths of one tile; in a diagonal pass the tile's diagonal stretches are
// relaxed on the way.
template <int Rows>
void FindTileThroughLengths(int* rows, ptrdiff_t n, Pass pass, const int* corner, bool diagonal, int* through) {
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (SpreadsLanes) {
    if (diagonal) {
      RelaxDiagonalStretches<Rows>(rows, n, pass, through);
      return;
    }
  }
#else
  (void)diagonal;
#endif
  FindThroughLengths<Rows>(rows, n, pass.K, pass.Steps, corner, through);
}

}  // namespace
}  // namespace FLOYD_TARGET_VARIANT
