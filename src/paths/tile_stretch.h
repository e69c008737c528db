/// \file tile_stretch.h
/// A tile's stretch in registers: loaded and stored, and taken through steps whose
/// through-lengths are found already. The rows' passes (tile_passes.cpp) and the pivot rows'
/// own kernel (pivot_rows.cpp) share it.
#pragma once

#include "kernel.h"

namespace FLOYD_TARGET_VARIANT {
// File-local in each file that includes it, as the kernel's own inner parts.
namespace {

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

// Steps from..to - 1 of a stretch of the tile's rows held in registers; pivot points at the first
// step's copy of the stretch's first column, and each further step's copy lies StripWidth further.
// The through-length of step s for row r is at through + (s * Rows + r) * ThroughWidth.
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

}  // namespace
}  // namespace FLOYD_TARGET_VARIANT
