/// \file reference.h
/// Plain, literal forms that the tests check the program against, and test graphs.
#pragma once

#include <vector>

/// Floyd's algorithm over a whole n*n matrix, loops k, i, j, with the program's relaxation rule.
void SerialFloyd(int* matrix, int n);

/// Fills matrix (n*n) with a random graph of the generator's kind, the same for the same seed.
void FillSeededGraph(int* matrix, int n, unsigned seed);

/// A graph of n vertices without edges: 0 on the diagonal, NoEdge elsewhere.
std::vector<int> NoEdgeGraph(int n);

/// A graph of n vertices with every edge, all of the given weight.
std::vector<int> CompleteGraph(int n, int weight);

/// The path 0 -> 1 -> ... -> n-1 (or n-1 -> ... -> 0 backwards) of the heaviest weight, 32768:
/// the longest path lengths there are.
std::vector<int> ChainGraph(int n, bool backwards);

/// The sweep's step written literally: relaxes rowCount rows (n entries each) against the pivot
/// row of step k, reading entry (i, k) afresh for every column.
void LiteralBlockStep(int* rows, int n, int rowCount, int k, const int* pivotRow);
