/// \file stream.cpp
/// Standard output written through one routine that keeps the first write error, so that a
/// process whose output was lost can say so at the end of the run instead of claiming success.
#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

static int FirstWriteError = 0;

// Texts up to this length are formatted on the stack; PrintOut mostly prints one value or line.
static const int ShortTextSize = 256;

#ifndef _WIN32
// Waits until descriptor takes more output; false, errno set, when the wait itself fails.
static bool WaitUntilWritable(int descriptor) {
  pollfd Wait = {descriptor, POLLOUT, 0};
  while (poll(&Wait, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Writes all length bytes of text to standard output. The descriptor may be non-blocking (a parent
// can hand one over): a full one is waited for, an interrupted write is repeated, and each byte
// is written once. Returns 0, or the errno of a lasting error.
static int WriteAll(const char* text, size_t length) {
  while (length > 0) {
    ssize_t Written = write(STDOUT_FILENO, text, length);
    if (Written >= 0) {
      text += Written;
      length -= static_cast<size_t>(Written);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitUntilWritable(STDOUT_FILENO)) return errno;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}
#else
static int WriteAll(const char* text, size_t length) {
  errno = 0;
  if (fwrite(text, 1, length, stdout) == length && fflush(stdout) == 0) return 0;
  return errno != 0 ? errno : EIO;
}
#endif

// Formats into a buffer of its own and writes that: unlike stdio, which may have passed on part
// of its buffer when it reports a full descriptor, write() tells how much went out, so after a
// wait nothing is written twice or skipped. Returns 0, or the errno of the failure.
static int WriteFormatted(const char* format, va_list arguments) {
  char ShortText[ShortTextSize];
  va_list Again;
  va_copy(Again, arguments);
  int Length = vsnprintf(ShortText, sizeof ShortText, format, arguments);
  int Error = Length < 0 ? EILSEQ : 0;
  if (Length >= 0 && Length < ShortTextSize) {
    Error = WriteAll(ShortText, static_cast<size_t>(Length));
  } else if (Length >= 0) {
    char* LongText = new char[static_cast<size_t>(Length) + 1];
    vsnprintf(LongText, static_cast<size_t>(Length) + 1, format, Again);
    Error = WriteAll(LongText, static_cast<size_t>(Length));
    delete[] LongText;
  }
  va_end(Again);
  return Error;
}

void PrintOut(const char* format, ...) {
  if (FirstWriteError != 0) return;
  va_list Arguments;
  va_start(Arguments, format);
  FirstWriteError = WriteFormatted(format, Arguments);
  va_end(Arguments);
}

int OutputWriteError() { return FirstWriteError; }
