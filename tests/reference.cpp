/// \file reference.cpp
/// Literal reference forms for the tests: the serial sweep, the matrix comparison, seeded graphs.
#include "reference.h"

#include "matrix.h"

#include <random>

void SerialFloyd(int* matrix, int n) {
  for (int k = 0; k < n; k++)
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        int Through = matrix[i * n + k];
        int Onward = matrix[k * n + j];
        if (Through != -1 && Onward != -1)
          matrix[i * n + j] = PathLengthMin(matrix[i * n + j], Through + Onward);
      }
}

bool MatricesEqual(const int* a, const int* b, int n) {
  for (int i = 0; i < n * n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

static std::mt19937 SeededEngine;

static int SeededDraw() { return static_cast<int>(SeededEngine() % (MaxDrawValue + 1)); }

void FillSeededGraph(int* matrix, int n, unsigned seed) {
  SeededEngine.seed(seed);
  FillGraphFromDraws(matrix, n, SeededDraw);
}

void LiteralBlockStep(int* rows, int n, int rowCount, int k, const int* pivotRow) {
  for (int i = 0; i < rowCount; i++) {
    int* Row = rows + static_cast<long long>(i) * n;
    for (int j = 0; j < n; j++) {
      if (Row[k] != -1 && pivotRow[j] != -1) Row[j] = PathLengthMin(Row[j], Row[k] + pivotRow[j]);
    }
  }
}
