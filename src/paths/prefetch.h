/// \file prefetch.h
/// The prefetch policy of the rows' passes: which rows are asked for, how far ahead, and when.
#pragma once

#include "kernel.h"

namespace FLOYD_TARGET_VARIANT {
// File-local in each file that includes it, as the kernel's own inner parts.
namespace {

// Rows asked for ahead of their use: Count rows (at most a tile's) from Rows on, from column
// Column; none (Count 0) when nothing follows.
struct RowsAhead {
  const int* Rows;
  int Count;
  ptrdiff_t Column;
};

// How far ahead rows are asked for: into the first-level cache for the stretch that comes next,
// or into the second-level cache for one that comes a tile's work or more later. A pass reads the
// block's rows from the shared third-level cache or from memory, which takes longer than one
// stretch's work, so the rows are asked for a tile's work ahead as well
// (docs/performance.md#the-kernel).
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

// Steps before a stretch's end at which the next stretch of the tile's rows is asked for. Asked
// for at the stretch's start, those rows leave the first-level cache before their use: at a
// power-of-two n the tile's rows fall into the same few sets of that cache, which the pivot copies
// streaming through the stretch fill too (docs/performance.md#the-kernel).
const int NextStretchSteps = 12;

// The first tile of the nextRows rows from next on (if any), from column `column` on.
template <int Rows>
inline RowsAhead FirstTileOf(const int* next, int nextRows, ptrdiff_t column) {
  if (nextRows <= 0) return RowsAhead{};
  return {next, nextRows < Rows ? nextRows : Rows, column};
}

}  // namespace
}  // namespace FLOYD_TARGET_VARIANT
