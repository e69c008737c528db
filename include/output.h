/// \file output.h
/// Console output: matrices in fixed-width columns, and the blocks printed rank by rank.
#pragma once

/// Prints to standard output; the text has reached the descriptor when it returns (a full
/// non-blocking one is waited for). After the first lasting write error nothing more is
/// written (the output is incomplete anyway); the run goes on.
void PrintOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The errno of the first failed write to standard output, or 0 when every write succeeded.
int OutputWriteError();

/// Prints rowCount rows of colCount entries, each in a field of seven characters, a line per row.
void PrintBlock(const int* matrix, int rowCount, int colCount);

/// Collective: ranks 1..ProcCount-1 print their block (rowCount*n) in rank order.
void PrintProcRowsInTurn(const int* block, int n, int rowCount);

/// Collective: the root prints the initial matrix (n*n), then ranks 1..ProcCount-1 their blocks.
void ShowInitialState(const int* matrix, const int* block, int n, int rowCount);
