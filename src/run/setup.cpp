/// \file setup.cpp
/// The run's setup and teardown: the vertex count from the console, its broadcast, the allocations.
#include "run.h"

#include "common.h"
#include "decomposition.h"
#include "matrix.h"

#include <mpi.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// Broadcast in place of the count when the root has no valid count: every rank stops.
static const int StopMark = -1;

static const int LineLength = 256;

static bool IsBlankLine(const char* line) {
  return line[strspn(line, " \t\r\n\v\f")] == '\0';
}

bool ParseVertexCount(const char* line, int* count) {
  char* End = nullptr;
  errno = 0;
  long Value = strtol(line, &End, 10);
  if (End == line || errno == ERANGE || !IsBlankLine(End)) return false;
  if (Value < 0 || Value > MaxVertexCount) return false;
  *count = static_cast<int>(Value);
  return true;
}

// Reads one line into line (LineLength bytes); a longer line is cut there and its rest
// discarded, and *cut says so. False at the end of input.
static bool ReadLine(FILE* input, char* line, bool* cut) {
  if (fgets(line, LineLength, input) == nullptr) return false;
  *cut = strchr(line, '\n') == nullptr && !feof(input);
  int Character = 0;
  if (*cut) {
    while ((Character = fgetc(input)) != EOF && Character != '\n') {
    }
  }
  line[strcspn(line, "\r\n")] = '\0';
  return true;
}

bool ReadVertexCount(FILE* input, int* count) {
  char Line[LineLength];
  bool Cut = false;
  do {
    if (!ReadLine(input, Line, &Cut)) {
      fprintf(stderr, "No number of vertices: the input ended before one was read (expected a whole number from 0 to %d)\n",
              MaxVertexCount);
      return false;
    }
  } while (!Cut && IsBlankLine(Line));
  if (!Cut && ParseVertexCount(Line, count)) return true;
  fprintf(stderr, "Invalid number of vertices \"%s%s\" (expected a whole number from 0 to %d)\n", Line,
          Cut ? "..." : "", MaxVertexCount);
  return false;
}

// Root: the count typed at the console, or StopMark when there is none.
static int AskVertexCount() {
  printf("Enter the number of vertices: ");
  fflush(stdout);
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
