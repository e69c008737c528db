/// \file setup.cpp
/// The run's setup and teardown: the vertex count from the console, its broadcast, the allocations.
#include "run.h"

#include "common.h"
#include "decomposition.h"
#include "matrix.h"
#include "output.h"

#include <mpi.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Broadcast in place of the count when the root has no valid count: every rank stops.
static const int StopMark = -1;

static const char Blanks[] = " \t\r\n\v\f";

// A line of length characters that may hold NULs; a NUL is no blank.
static bool IsBlankLine(const char* line, size_t length) { return strspn(line, Blanks) == length; }

bool ParseVertexCount(const char* line, int* count) {
  char* End = nullptr;
  errno = 0;
  long Value = strtol(line, &End, 10);
  if (End == line || errno == ERANGE || End[strspn(End, Blanks)] != '\0') return false;
  if (Value < 0 || Value > MaxVertexCount) return false;
  *count = static_cast<int>(Value);
  return true;
}

// Reads one whole line, whatever its length, into *line (a malloc'd buffer of *capacity bytes
// that getline grows) without its line end. False at the end of input.
static bool ReadLine(FILE* input, char** line, size_t* capacity, size_t* length) {
  ssize_t Read = getline(line, capacity, input);
  if (Read < 0) return false;
  *length = static_cast<size_t>(Read);
  if (*length > 0 && (*line)[*length - 1] == '\n') (*line)[--*length] = '\0';
  if (*length > 0 && (*line)[*length - 1] == '\r') (*line)[--*length] = '\0';
  return true;
}

// Writes into quote (2 * QuotedLength + 4 bytes) the first QuotedLength characters of the line,
// each NUL as \0, and "..." when the line is longer.
static void QuoteLine(const char* line, size_t length, char* quote) {
  size_t Shown = std::min(length, static_cast<size_t>(QuotedLength));
  for (size_t i = 0; i < Shown; i++) {
    if (line[i] == '\0') *quote++ = '\\';
    *quote++ = line[i] == '\0' ? '0' : line[i];
  }
  strcpy(quote, Shown < length ? "..." : "");
}

// The line, not blank, that should hold the count: true when it does.
static bool TakeCountLine(const char* line, size_t length, int* count) {
  if (strlen(line) == length && ParseVertexCount(line, count)) return true;
  char Quote[2 * QuotedLength + 4];
  QuoteLine(line, length, Quote);
  fprintf(stderr, "Invalid number of vertices \"%s\" (expected a whole number from 0 to %d)\n", Quote,
          MaxVertexCount);
  return false;
}

bool ReadVertexCount(FILE* input, int* count) {
  char* Line = nullptr;
  size_t Capacity = 0;
  size_t Length = 0;
  bool Read = false;
  while ((Read = ReadLine(input, &Line, &Capacity, &Length)) && IsBlankLine(Line, Length)) {
  }
  bool Taken = Read && TakeCountLine(Line, Length, count);
  free(Line);
  if (!Read)
    fprintf(stderr, "No number of vertices: the input ended before one was read (expected a whole number from 0 to %d)\n",
            MaxVertexCount);
  return Taken;
}

// Root: the count typed at the console, or StopMark when there is none.
static int AskVertexCount() {
  PrintOut("Enter the number of vertices: ");
  int Count = 0;
  return ReadVertexCount(stdin, &Count) ? Count : StopMark;
}

int SetupRun(int** matrix, int** block, int* vertexCount, int* rowCount) {
  int Count = ProcRank == 0 ? AskVertexCount() : 0;
  MPI_Bcast(&Count, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (Count == StopMark) return ExitBadInput;
  *vertexCount = Count;
  *rowCount = RowsOfRank(Count, ProcCount, ProcRank);

  long long BlockEntries = static_cast<long long>(*rowCount) * Count;
  *block = new (std::nothrow) int[BlockEntries];
  if (!AllRanksAllocated(*block != nullptr, "row block", sizeof(int) * BlockEntries)) return ExitNoMemory;

  long long MatrixEntries = static_cast<long long>(Count) * Count;
  if (ProcRank == 0) *matrix = new (std::nothrow) int[MatrixEntries];
  bool MatrixHeld = ProcRank != 0 || *matrix != nullptr;
  if (!AllRanksAllocated(MatrixHeld, "adjacency matrix", sizeof(int) * MatrixEntries)) return ExitNoMemory;
  if (ProcRank == 0) FillRandomGraph(*matrix, Count);
  return ExitSuccess;
}

void TeardownRun(int* matrix, int* block) {
  delete[] matrix;
  delete[] block;
}
