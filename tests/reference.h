/// \file reference.h
/// The literal form that the tests and benchmarks check the program against, the program's own
/// reference kernel variant run a step at a time, and test graphs.
#pragma once

#include <vector>

/// Floyd's algorithm over a whole n*n matrix by the reference variant, steps 0..n-1 in turn.
void ReferenceSweep(int* matrix, int n);

/// Fills matrix (n*n) with a random graph of the generator's kind, the same for the same seed.
void FillSeededGraph(int* matrix, int n, unsigned seed);

/// A graph of n vertices without edges: 0 on the diagonal, NoEdge elsewhere.
std::vector<int> NoEdgeGraph(int n);

/// A graph of n vertices with every edge, all of the given weight.
std::vector<int> CompleteGraph(int n, int weight);

/// The path 0 -> 1 -> ... -> n-1 (or n-1 -> ... -> 0 backwards) of the heaviest weight, 32768:
/// the longest path lengths there are.
std::vector<int> ChainGraph(int n, bool backwards);

/// Step k by the reference variant: relaxes rowCount rows (n entries each, stored form) through
/// pivotRow, the row of step k (stored form or held by a tuned variant).
void ReferenceStep(int* rows, int n, int rowCount, int k, const int* pivotRow);
