/// \file pivot_copies.cpp
/// The held form, the pivot copies' layout in strips, the corner a pass reads from them, and the
/// last stretch, padded as the copies' last strip is.
#include "kernel.h"

namespace FLOYD_TARGET_VARIANT {

void HoldLengths(int* entries, long long count) {
  for (long long e = 0; e < count; e++) entries[e] = ToHeld(entries[e]);
}

void StoreLengths(int* entries, long long count) {
  for (long long e = 0; e < count; e++) entries[e] = ToStored(entries[e]);
}

long long PivotCopiesEntries(int n, int copies) {
  const long long Strips = (static_cast<long long>(n) + StripWidth - 1) / StripWidth;
  return Strips * StripWidth * copies;
}

void StorePivotCopy(const int* pivotRow, int n, int slot, int copies, int* pivotCopies) {
  for (ptrdiff_t j = 0; j < n; j += StripWidth) {
    int* To = pivotCopies + CopyOffset(copies, slot, j);
    const ptrdiff_t Width = n - j < StripWidth ? n - j : StripWidth;
    for (ptrdiff_t c = 0; c < StripWidth; c++) To[c] = c < Width ? ToHeld(pivotRow[j + c]) : FarLength;
  }
}

// corner[s * CornerSteps + c] is copy slot + s's entry in column k + c, and FarLength wherever s or
// c is past the pass's steps, so that those entries change nothing.
void FillCorner(Pass pass, int* corner) {
  // FindThroughLengths runs whole vectors of steps.
  const int StepsRun = (pass.Steps + LaneCount - 1) / LaneCount * LaneCount;
  for (int s = 0; s < StepsRun; s++) {
    int* Row = corner + s * CornerSteps;
    int c = 0;
    // The columns lie in one strip or a few; in each, the copy's stretch is contiguous.
    while (s < pass.Steps && c < pass.Steps) {
      const int* Stretch = pass.Pivots + CopyOffset(pass.Copies, pass.Slot + s, pass.K + c);
      const int InStrip = StripWidth - (pass.K + c) % StripWidth;
      const int Width = InStrip < pass.Steps - c ? InStrip : pass.Steps - c;
      memcpy(Row + c, Stretch, sizeof(int) * Width);
      c += Width;
    }
    for (; c < CornerSteps; c++) Row[c] = FarLength;
  }
}

void LoadLastStretch(const int* rows, ptrdiff_t n, int rowCount, ptrdiff_t from, int* stretch) {
  for (int r = 0; r < rowCount; r++)
    for (ptrdiff_t c = 0; c < StripWidth; c++)
      stretch[r * StripWidth + c] = from + c < n ? rows[r * n + from + c] : FarLength;
}

void StoreLastStretch(const int* stretch, int rowCount, ptrdiff_t from, int* rows, ptrdiff_t n) {
  for (int r = 0; r < rowCount; r++) memcpy(rows + r * n + from, stretch + r * StripWidth, sizeof(int) * (n - from));
}

}  // namespace FLOYD_TARGET_VARIANT
