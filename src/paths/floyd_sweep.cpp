/// \file floyd_sweep.cpp
/// The parallel Floyd sweep: n steps, each a pivot row broadcast and a relaxation of every own row.
#include "paths.h"

#include "common.h"
#include "decomposition.h"
#include "matrix.h"

#include <new>

void RelaxRowsThroughPivot(int* rows, int n, int rowCount, int k, const int* pivotRow) {
  for (int i = 0; i < rowCount; i++) {
    int* Row = rows + static_cast<long long>(i) * n;
    for (int j = 0; j < n; j++) {
      if (Row[k] != NoEdge && pivotRow[j] != NoEdge) Row[j] = PathLengthMin(Row[j], Row[k] + pivotRow[j]);
    }
  }
}

bool FloydSweep(int* block, int n, int rowCount) {
  int* PivotRow = new (std::nothrow) int[n];
  if (!AllRanksAllocated(PivotRow != nullptr, "pivot row buffer", sizeof(int) * static_cast<long long>(n))) {
    delete[] PivotRow;
    return false;
  }
  for (int k = 0; k < n; k++) {
    BroadcastPivotRow(block, n, k, PivotRow);
    RelaxRowsThroughPivot(block, n, rowCount, k, PivotRow);
  }
  delete[] PivotRow;
  return true;
}
