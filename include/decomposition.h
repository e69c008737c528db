/// \file decomposition.h
/// How the n rows are split into contiguous blocks, one per rank, and how rows move between ranks.
#pragma once

#include <mpi.h>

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

/// Before MPI_Init: asks MPICH to run the broadcasts started by BroadcastPivotRow as a ring (each
/// rank passes each row on once), and UCX to send messages of up to 64 KiB (a row of up to 16384 entries) eagerly instead
/// of by rendezvous. A setting the environment already makes stays; libraries that do not know a
/// variable ignore it.
void TunePivotBroadcasts();

/// Collective, started without waiting: broadcasts global row k from its owner's block into
/// pivotRow (n entries) on every rank. The owner copies the row out of its block before the call
/// returns, so there pivotRow holds it at once; on the other ranks it holds the row once *request
/// has completed. Every rank starts the broadcasts in the same order of k.
void BroadcastPivotRow(const int* block, int n, int k, int* pivotRow, MPI_Request* request);

/// Moves the started broadcasts on without waiting for them. The MPI library may advance them only
/// inside its own calls, so a rank that computes while broadcasts are under way calls this now and
/// then.
void AdvancePivotBroadcasts(int count, MPI_Request* requests);

/// Waits until the started broadcasts are complete.
void CompletePivotBroadcasts(int count, MPI_Request* requests);
