/// \file reference.cpp
/// The reference variant run a step at a time, for the tests and benchmarks, and seeded and
/// adversarial test graphs.
#include "reference.h"

#include "kernel_variants.h"
#include "matrix.h"

#include <random>

// The reference variant keeps lengths in the stored form, so its rows need no holding.
void ReferenceStep(int* rows, int n, int rowCount, int k, const int* pivotRow) {
  std::vector<int> Copy(ReferenceKernel.PivotCopiesEntries(n, 1));
  ReferenceKernel.StorePivotCopy(pivotRow, n, 0, 1, Copy.data());
  ReferenceKernel.RelaxRowsThroughPivots(rows, n, rowCount, k, 1, Copy.data(), 1, 0);
}

void ReferenceSweep(int* matrix, int n) {
  for (int k = 0; k < n; k++) ReferenceStep(matrix, n, n, k, matrix + static_cast<long long>(k) * n);
}

static std::mt19937 SeededEngine;

// The standard fixes the engine's output, so a seed gives the same draws on every platform. The
// remainder keeps them in 0 to MaxDrawValue.
static int SeededDraw() { return static_cast<int>(SeededEngine() % (MaxDrawValue + 1)); }

void FillSeededGraph(int* matrix, int n, unsigned seed) {
  SeededEngine.seed(seed);
  FillGraphFromDraws(matrix, n, SeededDraw);
}

std::vector<int> NoEdgeGraph(int n) {
  std::vector<int> Matrix(n * n, -1);
  for (int i = 0; i < n; i++) Matrix[i * n + i] = 0;
  return Matrix;
}

std::vector<int> CompleteGraph(int n, int weight) {
  std::vector<int> Matrix(n * n, weight);
  for (int i = 0; i < n; i++) Matrix[i * n + i] = 0;
  return Matrix;
}

std::vector<int> ChainGraph(int n, bool backwards) {
  std::vector<int> Matrix = NoEdgeGraph(n);
  // For n = 3 the forward edges are entries 1 and 5, the backward ones 3 and 7. With n of 0 or 1
  // the loop does not run.
  for (int i = 0; i + 1 < n; i++) Matrix[backwards ? (i + 1) * n + i : i * n + i + 1] = MaxDrawValue + 1;
  return Matrix;
}
