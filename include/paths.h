/// \file paths.h
/// Floyd's algorithm over the row blocks: shortest path lengths between all pairs of vertices.
#pragma once

/// Relaxes rowCount rows (n entries each) against one pivot row: the step of pivot vertex k.
void RelaxRowsThroughPivot(int* rows, int n, int rowCount, int k, const int* pivotRow);

/// Collective: turns every rank's block (rowCount*n) into shortest path lengths. Returns false,
/// on every rank and with the block untouched, when the pivot buffer cannot be allocated.
bool FloydSweep(int* block, int n, int rowCount);
