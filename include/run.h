/// \file run.h
/// Run control: the run's setup and teardown, the vertex count from the console, the bound on
/// MPI's shutdown, the final key wait.
#pragma once

#include <cstdio>

/// Largest vertex count: every path sum stays within 32 bits and every entry count within an int.
const int MaxVertexCount = 32768;

/// Exit statuses of the program.
enum ExitStatus {
  ExitSuccess = 0,
  ExitBadInput = 1,       ///< no valid vertex count
  ExitNoMemory = 2,       ///< an allocation failed on some rank
  ExitWrongLauncher = 3,  ///< started alone by a launcher that started several processes
  ExitOutputLost = 4,     ///< some of this process's standard output could not be written
  ExitBadKernel = 5       ///< FLOYD_KERNEL names a kernel variant that some rank cannot run
};

/// Parses one line holding a whole number in 0..MaxVertexCount, blanks around it allowed.
bool ParseVertexCount(const char* line, int* count);

/// Longest part of a refused line that its message quotes; "..." marks a longer line.
const int QuotedLength = 60;

/// Root: reads whole lines from input until one is not blank and parses it. Returns false, after
/// a message on standard error, when that line is no valid count or the input ends first.
bool ReadVertexCount(FILE* input, int* count);

/// Collective: reads and shares n, sizes and allocates the block (every rank) and the matrix (root),
/// and fills the matrix with a random graph. Returns ExitSuccess, or why every rank must stop.
int SetupRun(int** matrix, int** block, int* vertexCount, int* rowCount);

/// Frees what SetupRun allocated (null pointers are fine).
void TeardownRun(int* matrix, int* block);

/// The number of processes that the launcher of this process started, as the environment (an
/// array of "NAME=value" ending in a null pointer) tells it, or 0 when it tells none. *variable
/// is set to the name of the variable that told it.
int LaunchedProcessCount(char* const* environment, const char** variable);

/// MPI libraries whose start-up the launch check knows.
enum MpiLibrary { MpiLibraryMpich, MpiLibraryOpenMpi, MpiLibraryOther };

/// What an MPI library's start-up makes of a launch.
enum LaunchFit {
  LaunchJoined,  ///< one job of the launcher's processes, or a process started alone
  LaunchSplit,   ///< each process of the launcher starts as a job of its own
  LaunchFailing  ///< the start-up fails
};

/// What library makes of the launch that the environment describes; *variable and *count are
/// those of LaunchedProcessCount.
LaunchFit FitOfLaunch(char* const* environment, MpiLibrary library, const char** variable, int* count);

/// Before MPI_Init: false, after a message on standard error naming the launcher to use and a
/// pause that lets the launcher's other processes say the same, when this build's MPI library
/// cannot make one job of the launch.
bool StartableByOwnLibrary(char* const* environment);

/// After MPI_Init: false, after a message on standard error naming the launcher to use, when
/// this process is alone in its job although its launcher started several processes.
bool StartedByItsLauncher(char* const* environment);

/// Opens the null device on any of standard input, output and error that is closed.
void KeepStandardStreamsOpen();

/// When a write to standard output failed, says so on standard error; returns the exit status
/// of the run, ExitOutputLost when it had succeeded otherwise.
int CheckOutputWritten(int status);

/// Waits for one key press without echo at a terminal, which SIGINT, SIGTERM, SIGHUP and SIGQUIT
/// put back as it was before they end the process; the root, when its input is a pipe,
/// waits for one more character or the end of input; other ranks never read their input. A
/// signal that does not end the process leaves the wait going.
/// Safe in a signal handler.
void WaitForKeyPress();

/// Just before MPI_Finalize, once every rank has written its output and met the others: in the
/// MPICH build, should MPI_Finalize not return within a few seconds, this process tells its
/// launcher that it is done with MPI, waits for its key and ends with status, as it would after
/// MPI_Finalize.
void BoundFinalize(int status);

/// Right after MPI_Finalize returned: the bound is lifted.
void UnboundFinalize();
