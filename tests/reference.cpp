/// \file reference.cpp
/// Literal reference forms for the tests: the serial sweep, the matrix comparison, seeded graphs.
#include "reference.h"

#include "matrix.h"

#include <random>

void SerialFloyd(int* matrix, int n) {
  // The sweep works in place, and k must be the outermost loop: step k relies on paths whose inner
  // vertices are all below k being finished.
  for (int k = 0; k < n; k++)
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        int Through = matrix[i * n + k];
        int Onward = matrix[k * n + j];
        // Both parts are tested before they are added, since -1 + 5 would give 4 and pass for a
        // real path.
        if (Through != -1 && Onward != -1)
          matrix[i * n + j] = PathLengthMin(matrix[i * n + j], Through + Onward);
      }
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

void LiteralBlockStep(int* rows, int n, int rowCount, int k, const int* pivotRow) {
  for (int i = 0; i < rowCount; i++) {
    // The index is widened before multiplying, so i * n cannot overflow an int in a large block.
    int* Row = rows + static_cast<long long>(i) * n;
    for (int j = 0; j < n; j++) {
      if (Row[k] != -1 && pivotRow[j] != -1) Row[j] = PathLengthMin(Row[j], Row[k] + pivotRow[j]);
    }
  }
}
