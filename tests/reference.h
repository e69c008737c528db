/// \file reference.h
/// Plain, literal forms that the tests check the program against, and test graphs.
#pragma once

/// Floyd's algorithm over a whole n*n matrix, loops k, i, j, with the program's relaxation rule.
void SerialFloyd(int* matrix, int n);

/// True when the two n*n matrices are equal entry by entry.
bool MatricesEqual(const int* a, const int* b, int n);

/// Fills matrix (n*n) with a random graph of the generator's kind, the same for the same seed.
void FillSeededGraph(int* matrix, int n, unsigned seed);

/// The sweep's step written literally: relaxes rowCount rows (n entries each) against the pivot
/// row of step k, reading entry (i, k) afresh for every column.
void LiteralBlockStep(int* rows, int n, int rowCount, int k, const int* pivotRow);
