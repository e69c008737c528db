/// \file reference_kernel.cpp
/// The reference variant: the steps the tuned variants take, written literally and untiled, one
/// step at a time, rows in order, columns in order, with the program's rule for the shorter of
/// two lengths. It keeps lengths in the stored form and its pivot copies as plain rows, and every
/// tuned variant is tested against it bit for bit (tests/kernel_test.cpp).
#include "kernel_variants.h"

#include "common.h"
#include "matrix.h"
#include "paths.h"

#include <cstddef>

namespace {

// The stored form is this variant's held form.
void KeepLengths(int*, long long) {}

long long RowCopiesEntries(int n, int copies) { return static_cast<long long>(n) * copies; }

const int* CopyOfSlot(const int* pivotCopies, int n, int slot) { return pivotCopies + static_cast<ptrdiff_t>(slot) * n; }

// The copy as it stands in the stored form, whether the row came held by a tuned variant (as from
// a rank that runs one) or stored.
void StoreRowCopy(const int* pivotRow, int n, int slot, int copies, int* pivotCopies) {
  (void)copies;
  int* Copy = pivotCopies + static_cast<ptrdiff_t>(slot) * n;
  for (int j = 0; j < n; j++) Copy[j] = pivotRow[j] == FarLength ? NoEdge : pivotRow[j];
}

// Floyd's step k on one row: each entry becomes the shorter of itself and the path through
// vertex k, where both parts of that path exist; entry k is read afresh for every column.
void LiteralStep(int* row, int n, int k, const int* pivot) {
  for (int j = 0; j < n; j++)
    if (row[k] != NoEdge && pivot[j] != NoEdge) row[j] = PathLengthMin(row[j], row[k] + pivot[j]);
}

void LiteralRows(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies, int copies,
                 int firstSlot) {
  (void)copies;
  for (int s = 0; s < stepCount; s++)
    for (int i = 0; i < rowCount; i++)
      LiteralStep(rows + static_cast<ptrdiff_t>(i) * n, n, k + s, CopyOfSlot(pivotCopies, n, firstSlot + s));
}

// Row s, having had every step before its own, is kept as its step's pivot; then the rows after
// it take that step.
void LiteralBringUp(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot) {
  for (int s = 0; s < count; s++) {
    StoreRowCopy(rows + static_cast<ptrdiff_t>(s) * n, n, firstSlot + s, copies, pivotCopies);
    for (int i = s + 1; i < count; i++)
      LiteralStep(rows + static_cast<ptrdiff_t>(i) * n, n, k + s, CopyOfSlot(pivotCopies, n, firstSlot + s));
  }
}

// The rows before row s take its step.
void LiteralFinish(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot) {
  (void)copies;
  for (int s = 0; s < count; s++)
    for (int i = 0; i < s; i++)
      LiteralStep(rows + static_cast<ptrdiff_t>(i) * n, n, k + s, CopyOfSlot(pivotCopies, n, firstSlot + s));
}

}  // namespace

const RelaxKernel ReferenceKernel = {KeepLengths,  KeepLengths,   RowCopiesEntries, StoreRowCopy,
                                     LiteralRows, LiteralBringUp, LiteralFinish};
