/// \file finalize.cpp
/// The bound on MPI_Finalize: in the MPICH build, a process whose MPI_Finalize has not returned
/// a few seconds after every rank met ends as it would after one that returned.
#include "run.h"

#include <mpi.h>
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(MPICH_VERSION) && !defined(_WIN32)
// MPICH's MPI_Finalize over TCP can wait for ever on a peer that has already closed its side
// (docs/cluster.md). The ranks have met just before it, so one that ends does so long before
// the bound.
static const unsigned FinalizeBoundSeconds = 3;

// How long the launcher may take to answer each line of the farewell, and how long every rank
// waits for the launcher's barrier to end once its bound has come.
static const int LauncherAnswerMilliseconds = 1000;
static const int BarrierWaitMilliseconds = 2000;

// The status this process ends with should its MPI_Finalize be cut short.
static volatile sig_atomic_t StatusAtBound = ExitSuccess;

// The socket on which MPICH's launcher (mpiexec.mpich's proxy, srun --mpi=pmi2) talks to this
// process, as PMI_FD names it; -1 for a process started alone.
static int LauncherSocket = -1;

// A descriptor number: a whole number from 0 up, or -1 for anything else.
static int DescriptorNumber(const char* value) {
  if (value == nullptr || *value == '\0' || strspn(value, "0123456789") != strlen(value)) return -1;
  long Number = strtol(value, nullptr, 10);
  return Number <= INT_MAX ? static_cast<int>(Number) : -1;
}

// Reads one line from the launcher into line (size bytes with its NUL, the rest dropped); false
// when the launcher closed its side or gave no byte within milliseconds.
static bool ReadLauncherLine(char* line, size_t size, int milliseconds) {
  size_t Length = 0;
  char Character = 0;
  for (;;) {
    pollfd Ready = {LauncherSocket, POLLIN, 0};
    if (poll(&Ready, 1, milliseconds) != 1 || read(LauncherSocket, &Character, 1) != 1) return false;
    if (Character == '\n') break;
    if (Length + 1 < size) line[Length++] = Character;
  }
  line[Length] = '\0';
  return true;
}

// Tells the launcher that this process is done with MPI, in the words MPICH's MPI_Finalize ends
// with, and waits for its answer. mpiexec.mpich takes a process that ends without them for one
// that died: it kills the other processes on its host and can report a status other than theirs.
// First every rank, its own bound come, waits a while for the launcher's barrier to end, which
// MPI_Finalize waits in before those words: a finalize that was slow ends it, and one that hung
// stays frozen while the others still live. A rank that ended at once would close its
// connections, which can free a hung rank's MPI_Finalize to enter the barrier after the others
// have said their words, and the launcher fails on answering them.
static void SayFinalizedToLauncher() {
  static const char Farewell[] = "cmd=finalize\n";
  static const char Answer[] = "cmd=finalize_ack";
  if (LauncherSocket < 0) return;
  char Line[256];
  ReadLauncherLine(Line, sizeof Line, BarrierWaitMilliseconds);
  if (send(LauncherSocket, Farewell, strlen(Farewell), MSG_NOSIGNAL) < 0) return;
  while (ReadLauncherLine(Line, sizeof Line, LauncherAnswerMilliseconds)) {
    if (strncmp(Line, Answer, strlen(Answer)) == 0) return;
  }
}

// MPI_Finalize has not returned in time: every line is written and every rank has met, so the
// process ends as it would after a finalize that returned. Only calls safe in a signal handler.
static void EndCutShortFinalize(int) {
  SayFinalizedToLauncher();
  WaitForKeyPress();
  _exit(StatusAtBound);
}

void BoundFinalize(int status) {
  StatusAtBound = status;
  LauncherSocket = DescriptorNumber(getenv("PMI_FD"));
  struct sigaction End = {};
  End.sa_handler = EndCutShortFinalize;
  sigemptyset(&End.sa_mask);
  sigaction(SIGALRM, &End, nullptr);
  alarm(FinalizeBoundSeconds);
}

void UnboundFinalize() { alarm(0); }
#else
// Open MPI's launchers take a process that ends inside MPI_Finalize for one that failed, and
// its MPI_Finalize ends by itself: no bound.
void BoundFinalize(int) {}

void UnboundFinalize() {}
#endif
