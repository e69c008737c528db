/// \file stalled_finalize.cpp
/// Preloaded into the program, takes the place of the MPI library's MPI_Finalize and never
/// returns, as MPICH's can over TCP: the program's bound on MPI_Finalize must end the process.
#include <unistd.h>

extern "C" int MPI_Finalize() {
  for (;;) pause();
}
