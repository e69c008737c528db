/// \file console.cpp
/// The process's console: standard streams that are sure to be open, and the final key wait.
#include "run.h"

#include "common.h"

#ifdef _WIN32
#include <conio.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <cstdio>

#ifndef _WIN32
void KeepStandardStreamsOpen() {
  // open() takes the lowest free descriptor, which is the closed one, as lower ones are open.
  for (int Descriptor = 0; Descriptor <= 2; Descriptor++) {
    if (fcntl(Descriptor, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", Descriptor == 0 ? O_RDONLY : O_WRONLY);
  }
}

// One key from the terminal, without echo and without waiting for a line end.
static void ReadKeyFromTerminal() {
  termios Saved;
  if (tcgetattr(STDIN_FILENO, &Saved) != 0) return;
  termios Raw = Saved;
  Raw.c_lflag &= ~(ICANON | ECHO);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &Raw);
  char Key = 0;
  if (read(STDIN_FILENO, &Key, 1) < 0) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &Saved);
}

void WaitForKeyPress() {
  if (isatty(STDIN_FILENO)) {
    ReadKeyFromTerminal();
  } else if (ProcRank == 0) {
    // Under a launcher only the root's input carries the console; the line with the count
    // has been read whole, so this waits for the next key (sent with Enter) or the end.
    getchar();
  }
}
#else
void KeepStandardStreamsOpen() {}

void WaitForKeyPress() { _getch(); }
#endif
