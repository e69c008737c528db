/// \file printer.cpp
/// Prints rows of a matrix in fixed-width columns, flushing after every entry and every line.
#include "output.h"

#include <cstdio>

void PrintBlock(const int* matrix, int rowCount, int colCount) {
  for (int i = 0; i < rowCount; i++) {
    for (int j = 0; j < colCount; j++) {
      printf("%7d", matrix[static_cast<long long>(i) * colCount + j]);
      fflush(stdout);
    }
    printf("\n");
    fflush(stdout);
  }
}
