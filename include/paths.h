/// \file paths.h
/// Floyd's algorithm over the row blocks: shortest path lengths between all pairs of vertices.
#pragma once

/// Turns a pivot row copy (n entries, as broadcast) into the form RelaxRowsThroughPivots reads.
void PreparePivotCopy(int* pivotRow, int n);

/// Applies the steps of pivot vertices k..k+stepCount-1, in that order, to each of rowCount rows
/// (n entries each, consecutive). The copy of step k+s, prepared by PreparePivotCopy, starts at
/// pivots + s*n; it and the rows must have received every step before it, as Floyd's algorithm
/// does with a graph of at most 32768 vertices and entries NoEdge or 0..32768 at the start (every
/// path length then stays below 2^30). Each row gets exactly the updates of the step-by-step
/// form: entry (i, j) becomes PathLengthMin of itself and (i, k+s) + pivot[j], unless either
/// term is NoEdge, with entry (i, k+s) as it stands before step k+s. Only the order in which
/// rows and columns are visited differs.
void RelaxRowsThroughPivots(int* rows, int n, int rowCount, int k, int stepCount, const int* pivots);

/// Collective: turns every rank's block (rowCount*n) into shortest path lengths. Returns false,
/// on every rank and with the block untouched, when the pivot buffer cannot be allocated.
bool FloydSweep(int* block, int n, int rowCount);
