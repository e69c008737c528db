/// \file decomposition.h
/// How the n rows are split into contiguous blocks, one per rank, and how rows move between ranks.
#pragma once

/// Rows held by rank q of procCount when the matrix has n rows.
int RowsOfRank(int n, int procCount, int q);

/// Global index of the first row of rank q's block: the rows of ranks 0..q-1.
int FirstRowOfRank(int n, int procCount, int q);

/// Fills blockCounts and blockOffsets (procCount entries each, in matrix entries) for all ranks.
void FillBlockLayout(int* blockCounts, int* blockOffsets, int n, int procCount);

/// The rank that holds global row k (0 <= k < n) and the row's index inside that rank's block.
void FindRowOwner(int n, int procCount, int k, int* owner, int* localRow);

/// Collective: hands every rank its block of the root's matrix (n*n, read on the root only).
void ScatterRows(const int* matrix, int* block, int n);

/// Collective: puts every rank's block back into the root's matrix (written on the root only).
void GatherRows(int* matrix, const int* block, int n);

/// Collective: copies global row k out of its owner's block into pivotRow (n entries) on every rank.
void BroadcastPivotRow(const int* block, int n, int k, int* pivotRow);
