/// \file stream.cpp
/// Standard output written through one routine that keeps the first write error, so that a
/// process whose output was lost can say so at the end of the run instead of claiming success.
#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

static int FirstWriteError = 0;

void PrintOut(const char* format, ...) {
  if (FirstWriteError != 0) return;
  va_list Arguments;
  va_start(Arguments, format);
  errno = 0;
  bool Written = vprintf(format, Arguments) >= 0;
  va_end(Arguments);
  if (!Written || fflush(stdout) != 0) FirstWriteError = errno != 0 ? errno : EIO;
}

int OutputWriteError() { return FirstWriteError; }
