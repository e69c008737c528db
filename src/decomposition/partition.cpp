/// \file partition.cpp
/// The partition rule: each rank in turn takes the rows still left divided by the ranks still left.
#include "decomposition.h"

int RowsOfRank(int n, int procCount, int q) {
  int Rest = n;
  for (int i = 0; i < q; i++) Rest -= Rest / (procCount - i);
  return Rest / (procCount - q);
}

int FirstRowOfRank(int n, int procCount, int q) {
  int First = 0;
  for (int r = 0; r < q; r++) First += RowsOfRank(n, procCount, r);
  return First;
}

void FillBlockLayout(int* blockCounts, int* blockOffsets, int n, int procCount) {
  int Rows = n / procCount;
  int Rest = n;
  blockCounts[0] = Rows * n;
  blockOffsets[0] = 0;
  for (int q = 1; q < procCount; q++) {
    Rest -= Rows;
    Rows = Rest / (procCount - q);
    blockCounts[q] = Rows * n;
    blockOffsets[q] = blockOffsets[q - 1] + blockCounts[q - 1];
  }
}

void FindRowOwner(int n, int procCount, int k, int* owner, int* localRow) {
  int Rest = n;
  int First = 0;
  int Rows = n / procCount;
  int Rank = 0;
  // For 0 <= k < n the search stops at the last rank at the latest, so procCount - (Rank + 1) > 0.
  while (k >= First + Rows) {
    Rest -= Rows;
    First += Rows;
    Rank++;
    Rows = Rest / (procCount - Rank);
  }
  *owner = Rank;
  *localRow = k - First;
}
