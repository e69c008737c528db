/// \file matrix.cpp
/// The path-length minimum rule and the random graph generator.
#include "matrix.h"

#include "common.h"

#include <cstdlib>
#include <ctime>

int PathLengthMin(int a, int b) {
  if (a < 0 && b < 0) return NoEdge;
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

int DrawRandomValue() {
  // glibc's rand() reaches 2^31-1; the low 15 bits keep the weights within 1..32768.
  return rand() & MaxDrawValue;
}

void FillGraphFromDraws(int* matrix, int n, int (*draw)()) {
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      int& Entry = matrix[static_cast<long long>(i) * n + j];
      if (i == j) {
        Entry = 0;
      } else if (static_cast<double>(draw() % 100) < NoEdgePercent) {
        Entry = NoEdge;
      } else {
        Entry = draw() + 1;
      }
    }
  }
}

void FillRandomGraph(int* matrix, int n) {
  srand(static_cast<unsigned>(time(nullptr)));
  FillGraphFromDraws(matrix, n, DrawRandomValue);
}
