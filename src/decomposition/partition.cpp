/// \file partition.cpp
/// The partition rule: each rank in turn takes the rows still left divided by the ranks still left.
#include "decomposition.h"

// The rule itself, written once: the rows of rank q, whose block starts at global row first.
static int RowsFrom(int n, int procCount, int q, int first) { return (n - first) / (procCount - q); }

int FirstRowOfRank(int n, int procCount, int q) {
  int First = 0;
  for (int r = 0; r < q; r++) First += RowsFrom(n, procCount, r, First);
  return First;
}

int RowsOfRank(int n, int procCount, int q) { return RowsFrom(n, procCount, q, FirstRowOfRank(n, procCount, q)); }

void FillBlockLayout(int* blockCounts, int* blockOffsets, int n, int procCount) {
  int First = 0;
  for (int q = 0; q < procCount; q++) {
    const int Rows = RowsFrom(n, procCount, q, First);
    blockCounts[q] = Rows * n;
    blockOffsets[q] = First * n;
    First += Rows;
  }
}

void FindRowOwner(int n, int procCount, int k, int* owner, int* localRow) {
  int Rank = 0;
  int First = 0;
  // For 0 <= k < n the last rank's block ends at row n, so the search stops there at the latest.
  for (int Rows = RowsFrom(n, procCount, 0, 0); k >= First + Rows; Rows = RowsFrom(n, procCount, Rank, First)) {
    First += Rows;
    Rank++;
  }
  *owner = Rank;
  *localRow = k - First;
}
