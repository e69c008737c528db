/// \file common.h
/// Values every subsystem shares: this process's place in the job and the mark for a missing edge.
#pragma once

extern int ProcRank;   ///< rank of this process in MPI_COMM_WORLD; 0 is the root
extern int ProcCount;  ///< number of processes in MPI_COMM_WORLD

const int NoEdge = -1; ///< no edge, or no path found yet

/// Reads ProcRank and ProcCount from MPI_COMM_WORLD; called once, right after MPI_Init.
void ReadProcessPlace();

/// Collective: true when every rank's allocation succeeded. Otherwise the root names the
/// allocation (what) and the bytes the first failing rank asked for, on standard error.
bool AllRanksAllocated(bool allocatedHere, const char* what, long long bytesAsked);
/// Waits until every rank has come here; called just before MPI_Finalize.
void MeetBeforeFinalize();
