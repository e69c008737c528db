/// \file printer.cpp
/// Prints rows of a matrix in fixed-width columns, every entry and every line a write of its own.
#include "output.h"

void PrintBlock(const int* matrix, int rowCount, int colCount) {
  for (int i = 0; i < rowCount; i++) {
    for (int j = 0; j < colCount; j++) PrintOut("%7d", matrix[static_cast<long long>(i) * colCount + j]);
    PrintOut("\n");
  }
}
