/// \file console.cpp
/// The process's console: standard streams that are sure to be open, the report of output that
/// could not be written, and the final key wait.
#include "run.h"

#include "common.h"
#include "output.h"

#ifdef _WIN32
#include <conio.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <cstdio>
#include <cstring>

int CheckOutputWritten(int status) {
  int Error = OutputWriteError();
  if (Error == 0) return status;
  fprintf(stderr, "Cannot write the standard output on rank %d: %s\n", ProcRank, strerror(Error));
  return status == ExitSuccess ? ExitOutputLost : status;
}

#ifndef _WIN32
void KeepStandardStreamsOpen() {
  // open() takes the lowest free descriptor, which is the closed one, as lower ones are open.
  for (int Descriptor = 0; Descriptor <= 2; Descriptor++) {
    if (fcntl(Descriptor, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", Descriptor == 0 ? O_RDONLY : O_WRONLY);
  }
}

// The signals that end a process waiting at a terminal: the interrupt and quit keys, a kill,
// and the terminal hanging up.
static const int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static const int EndingSignalCount = sizeof(EndingSignals) / sizeof(EndingSignals[0]);

// The terminal's settings while the key wait holds it without echo and line editing.
static termios SavedTerminal;

// Puts the terminal back, then ends the process as the signal would have without a handler.
static void RestoreTerminalAndEnd(int signalNumber) {
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Hands the ending signals to RestoreTerminalAndEnd; previous receives the handlers they had.
// A signal that the parent set to be ignored (sh -c "trap '' INT; exec parallel_floyd") stays
// ignored; any other is caught, also one whose handler the MPI library left behind (the MPICH
// build has one for SIGHUP, under which the wait would end as after a key, with status 0).
static void CatchEndingSignals(struct sigaction* previous) {
  struct sigaction Catch = {};
  Catch.sa_handler = RestoreTerminalAndEnd;
  sigemptyset(&Catch.sa_mask);
  for (int i = 0; i < EndingSignalCount; i++) {
    sigaction(EndingSignals[i], nullptr, &previous[i]);
    if ((previous[i].sa_flags & SA_SIGINFO) != 0 || previous[i].sa_handler != SIG_IGN)
      sigaction(EndingSignals[i], &Catch, nullptr);
  }
}

// Gives the ending signals back the handlers they had.
static void ReleaseEndingSignals(const struct sigaction* previous) {
  for (int i = 0; i < EndingSignalCount; i++) sigaction(EndingSignals[i], &previous[i], nullptr);
}

// One character from standard input, read from the descriptor: the count's line was read
// through an unbuffered stream, so nothing after it waits in a buffer. A signal that does not end
// the process (one whose handler returns, or under qemu-user one that is ignored) interrupts the
// read: the wait goes on until a character or the end of input comes.
static void ReadOneCharacter() {
  char Key = 0;
  while (read(STDIN_FILENO, &Key, 1) < 0 && errno == EINTR) {
  }
}

// One key from the terminal whose settings SavedTerminal holds, without echo and without waiting
// for a line end.
static void ReadKeyFromTerminal() {
  termios Raw = SavedTerminal;
  Raw.c_lflag &= ~(ICANON | ECHO);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  struct sigaction Previous[EndingSignalCount];
  CatchEndingSignals(Previous);
  tcsetattr(STDIN_FILENO, TCSANOW, &Raw);
  ReadOneCharacter();
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  ReleaseEndingSignals(Previous);
}

// Only calls that are safe in a signal handler, as the bound on MPI_Finalize ends with it.
void WaitForKeyPress() {
  if (tcgetattr(STDIN_FILENO, &SavedTerminal) == 0) {
    ReadKeyFromTerminal();
  } else if (ProcRank == 0) {
    // Under a launcher only the root's input carries the console; the line with the count
    // has been read whole, so this waits for the next key (sent with Enter) or the end.
    ReadOneCharacter();
  }
}
#else
void KeepStandardStreamsOpen() {}

void WaitForKeyPress() { _getch(); }
#endif
