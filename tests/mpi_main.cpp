/// \file mpi_main.cpp
/// GoogleTest main for tests run under the launcher: one report from rank 0, and a failure
/// on any rank fails the whole run.
#include "common.h"
#include "decomposition.h"

#include <gtest/gtest.h>
#include <mpi.h>
#include <cstdio>

// On ranks other than 0: only the failures, each marked with its rank.
class FailurePrinter : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed())
      printf("[rank %d] %s:%d: %s\n", ProcRank, result.file_name() ? result.file_name() : "?",
             result.line_number(), result.summary());
  }
};

int main(int argc, char** argv) {
  TunePivotBroadcasts();
  MPI_Init(&argc, &argv);
  ReadProcessPlace();
  testing::InitGoogleTest(&argc, argv);
  if (ProcRank != 0) {
    testing::TestEventListeners& Listeners = testing::UnitTest::GetInstance()->listeners();
    delete Listeners.Release(Listeners.default_result_printer());
    Listeners.Append(new FailurePrinter);
  }
  int Local = RUN_ALL_TESTS();
  int Worst = 0;
  MPI_Allreduce(&Local, &Worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  return Worst;
}
