/// \file kernel.h
/// The tiled relaxation kernel's private header: its terms, the variant's vectors, the layout of
/// the pivot copies, what a pass carries, and the functions its files share. Each file that
/// includes it is compiled once per variant (CMakeLists.txt, add_kernel_variant), each time with
/// that variant's instruction set, and puts its functions in the variant's namespace
/// (FLOYD_TARGET_VARIANT, named like KernelVariant's values), so that the variants' copies stay
/// apart in one binary.
///
/// The kernel's terms, used in this sense throughout src/paths:
/// - step k: every row's entry (i, j) becomes the shorter of itself and (i, k) + (k, j); row k is
///   the step's pivot row.
/// - held form: a missing path as FarLength instead of NoEdge, so that a plain minimum of sums
///   serves (paths.h).
/// - copy, slot: a pivot row as the kernel reads it, in the held form; a buffer keeps several,
///   copy number slot of them in slot.
/// - strip: StripWidth consecutive columns. The buffer keeps the copies strip by strip, every
///   copy's columns of a strip in turn, so that a pass reads each strip's copies in one run.
/// - stretch: the columns of one strip in a few rows; a tile holds one stretch in registers.
/// - last stretch: the columns after the last whole strip, padded to a stretch with FarLength,
///   which changes nothing.
/// - tile: TileRows rows (fewer at the end) relaxed together, a stretch at a time.
/// - block: up to BlockTiles consecutive tiles that a pass takes together.
/// - group: GroupColumns columns that every tile of a block goes through before the next group,
///   so that the group's copies stay in the second-level cache.
/// - pass: a run of up to PassSteps steps applied to a block, each stretch loaded and stored once.
/// - own columns: a pass's columns k..k + steps - 1, those of its steps' pivot rows.
/// - through-length: entry (i, k) as it stands before step k, the length that step k adds to
///   the pivot's entries in row i.
/// - corner: the pass's copies in its own columns, from which it finds the through-lengths.
/// - diagonal: the stretches that hold a pass's own columns; a diagonal pass finds its
///   through-lengths while it relaxes them.
/// - pivot rows: a batch's own pivot rows, which take the batch's steps among themselves as well
///   (pivot_rows.cpp).
/// - batch, piece: the steps whose copies the sweep applies together, and the pivot rows it
///   hands the kernel at once (floyd_sweep.cpp).
/// - lane: one entry of a vector.
#pragma once

#include "kernel_variants.h"

#include "common.h"
#include "paths.h"

#include <cstddef>
#include <cstring>

// The variant these files are compiled as is the one the compiler's target flags give (each
// variant's flags in CMakeLists.txt, -march=native, or an architecture with one variant).
namespace FLOYD_TARGET_VARIANT {

constexpr TileShape Shape = ShapeOf(KernelVariant::FLOYD_TARGET_VARIANT);
const int VectorBytes = Shape.VectorBytes;
const int TileRows = Shape.TileRows;        // rows relaxed together: each pivot vector serves all of them
const int TileVectors = Shape.TileVectors;  // vectors per row held in registers across the steps

typedef int Lanes __attribute__((vector_size(VectorBytes)));
const int LaneCount = VectorBytes / static_cast<int>(sizeof(int));

// Steps applied per pass; longer runs are cut into passes. A pass that finds its through-lengths
// from the corner takes at most CornerSteps, and a row's entries in its own columns then fill
// CornerVectors vectors; a diagonal pass (AVX-512) takes up to PassSteps, so that each stretch of
// the rows is loaded and stored once per PassSteps steps (docs/performance.md#the-kernel).
const int CornerSteps = 64;
const int CornerVectors = CornerSteps / LaneCount;
const int PassSteps = VectorBytes == 64 ? 2 * CornerSteps : CornerSteps;

// A pass takes up to BlockTiles tiles together and goes through their whole stretches a group
// of GroupColumns columns at a time, so that the group's copies (up to PassSteps copies of
// GroupColumns entries) stay in the second-level cache, which a whole pass's copies outgrow at
// large n.
const int BlockTiles = 8;
const int GroupColumns = 512;

inline Lanes LoadLanes(const int* from) {
  Lanes Value;
  memcpy(&Value, from, sizeof Value);
  return Value;
}

inline void StoreLanes(int* to, Lanes value) { memcpy(to, &value, sizeof value); }

inline Lanes MinLanes(Lanes a, Lanes b) { return a < b ? a : b; }

// Stored entries are NoEdge or non-negative: NoEdge becomes FarLength and back. Held entries are
// non-negative already, so an entry of either form may be taken as held.
inline int ToHeld(int entry) { return entry < 0 ? FarLength : entry; }
inline int ToStored(int held) { return held == FarLength ? NoEdge : held; }

// The strips are as wide as the columns a tile holds in registers. A buffer of C copies has
// ceil(n / StripWidth) strips of C * StripWidth entries; in the last strip, the columns from n on
// hold FarLength, so that a tile relaxes its last columns as a whole stretch.
const int StripWidth = TileVectors * LaneCount;

inline ptrdiff_t CopyOffset(ptrdiff_t copies, int slot, ptrdiff_t j) {
  return j / StripWidth * StripWidth * copies + static_cast<ptrdiff_t>(slot) * StripWidth + j % StripWidth;
}

// What a pass carries: its steps K..K + Steps - 1, whose copies are copies Slot.. of Pivots, a
// buffer of Copies copies.
struct Pass {
  int K;
  int Steps;
  const int* Pivots;
  ptrdiff_t Copies;
  int Slot;
};

// The pass's first copy from column j on.
inline const int* PivotsFrom(Pass pass, ptrdiff_t j) { return pass.Pivots + CopyOffset(pass.Copies, pass.Slot, j); }

// The corner of the pass, laid out as FindThroughLengths reads it (through_lengths.h), in
// CornerSteps * CornerSteps entries; filled once per pass for all its tiles.
void FillCorner(Pass pass, int* corner);

// The columns of rowCount rows after their last whole stretch, from column `from` on, as a
// last stretch (rowCount rows of StripWidth entries), and back.
void LoadLastStretch(const int* rows, ptrdiff_t n, int rowCount, ptrdiff_t from, int* stretch);
void StoreLastStretch(const int* stretch, int rowCount, ptrdiff_t from, int* rows, ptrdiff_t n);

// The functions of paths.h in this variant, which its table (kernel_table.cpp) holds.
void HoldLengths(int* entries, long long count);
void StoreLengths(int* entries, long long count);
long long PivotCopiesEntries(int n, int copies);
void StorePivotCopy(const int* pivotRow, int n, int slot, int copies, int* pivotCopies);
void RelaxRowsThroughPivots(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies,
                            int copies, int firstSlot);
void BringPivotRowsUp(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot);
void FinishPivotRows(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot);

}  // namespace FLOYD_TARGET_VARIANT
