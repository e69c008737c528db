/// \file run.h
/// Run control: the run's setup and teardown, the vertex count from the console, the final key wait.
#pragma once

#include <cstdio>

/// Largest vertex count: every path sum stays within 32 bits and every entry count within an int.
const int MaxVertexCount = 32768;

/// Exit statuses of the program.
enum ExitStatus { ExitSuccess = 0, ExitBadInput = 1, ExitNoMemory = 2 };

/// Parses one line holding a whole number in 0..MaxVertexCount, blanks around it allowed.
bool ParseVertexCount(const char* line, int* count);

/// Root: reads lines from input until one is not blank and parses it. Returns false, after
/// a message on standard error, when that line is no valid count or the input ends first.
bool ReadVertexCount(FILE* input, int* count);

/// Collective: reads and shares n, sizes and allocates the block (every rank) and the matrix (root),
/// and fills the matrix with a random graph. Returns ExitSuccess, or why every rank must stop.
int SetupRun(int** matrix, int** block, int* vertexCount, int* rowCount);

/// Frees what SetupRun allocated (null pointers are fine).
void TeardownRun(int* matrix, int* block);

/// Opens the null device on any of standard input, output and error that is closed.
void KeepStandardStreamsOpen();

/// Waits for one key press without echo at a terminal; the root, when its input is a pipe,
/// waits for one more character or the end of input; other ranks never read their input.
void WaitForKeyPress();
