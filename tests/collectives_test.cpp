/// \file collectives_test.cpp
/// Collective parts under the launcher: scatter and gather, the pivot broadcast, the sweep
/// against the reference variant, the choice of the kernel variant, and the rank-ordered printing. Every rank checks its own part.
#include "common.h"
#include "decomposition.h"
#include "kernel_variants.h"
#include "matrix.h"
#include "output.h"
#include "paths.h"
#include "reference.h"

#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Every broadcast the program starts passes here while Recording is set: its root and its count,
// and on the root the entries it sends, so that the tests can check the sweep's broadcasts one by
// one.
struct BroadcastRecord {
  int Root;
  int Count;
  std::vector<int> Entries;
};
static bool Recording = false;
static std::vector<BroadcastRecord> Broadcasts;

extern "C" int MPI_Ibcast(void* buffer, int count, MPI_Datatype datatype, int root, MPI_Comm comm,
                          MPI_Request* request) {
  if (Recording) {
    BroadcastRecord Record{root, count, {}};
    if (datatype != MPI_INT || comm != MPI_COMM_WORLD)
      Record.Count = -1;
    else if (root == ProcRank)
      Record.Entries.assign(static_cast<int*>(buffer), static_cast<int*>(buffer) + count);
    Broadcasts.push_back(Record);
  }
  return PMPI_Ibcast(buffer, count, datatype, root, comm, request);
}

// Sizes with empty ranks, one row, sizes that P divides and sizes it does not.
static const int Sizes[] = {0, 1, 2, 3, 5, 10, 11, 17, 40};

// Larger sizes for the sweep: around and above the batch of deferred steps, none a multiple of it,
// and enough batches that the buffers of the broadcasts under way are reused several times.
static const int SweepSizes[] = {0, 1, 2, 3, 5, 10, 11, 17, 40, 63, 64, 65, 127, 129, 150, 333};

// The same seeded graph on every rank, so each can check its own part of the result.
static std::vector<int> SeededGraph(int n) {
  std::vector<int> Matrix(n * n);
  FillSeededGraph(Matrix.data(), n, 1000u + n);
  return Matrix;
}

static void ExpectBlockHoldsRows(const std::vector<int>& block, const std::vector<int>& matrix, int n) {
  int First = FirstRowOfRank(n, ProcCount, ProcRank);
  ASSERT_EQ(block.size(), static_cast<size_t>(RowsOfRank(n, ProcCount, ProcRank) * n));
  for (size_t e = 0; e < block.size(); e++)
    ASSERT_EQ(block[e], matrix[First * n + e]) << "n=" << n << " entry " << e;
}

TEST(Transfers, ScatterHandsOutTheBlocksAndGatherPutsThemBack) {
  for (int n : Sizes) {
    std::vector<int> Matrix = SeededGraph(n);
    std::vector<int> Block(RowsOfRank(n, ProcCount, ProcRank) * n, -7);
    std::vector<int> Gathered(ProcRank == 0 ? n * n : 0, -7);
    ScatterRows(ProcRank == 0 ? Matrix.data() : nullptr, Block.data(), n);
    ExpectBlockHoldsRows(Block, Matrix, n);
    GatherRows(ProcRank == 0 ? Gathered.data() : nullptr, Block.data(), n);
    if (ProcRank == 0) {
      EXPECT_EQ(Gathered, Matrix) << "n=" << n;
    }
  }
}

// This rank's block of matrix, as the scatter would hand it out.
static std::vector<int> OwnRows(const std::vector<int>& matrix, int n) {
  const int First = FirstRowOfRank(n, ProcCount, ProcRank);
  return std::vector<int>(matrix.begin() + First * n,
                          matrix.begin() + (First + RowsOfRank(n, ProcCount, ProcRank)) * n);
}

TEST(Transfers, PivotBroadcastDeliversEveryRowFromItsOwner) {
  for (int n : Sizes) {
    std::vector<int> Matrix = SeededGraph(n);
    std::vector<int> Block = OwnRows(Matrix, n);
    // All of them under way at once, as the sweep has a batch of them.
    std::vector<int> Pivots(n * n, -7);
    std::vector<MPI_Request> Requests(n);
    for (int k = 0; k < n; k++) BroadcastPivotRow(Block.data(), n, k, Pivots.data() + k * n, &Requests[k]);
    CompletePivotBroadcasts(n, Requests.data());
    EXPECT_EQ(Pivots, Matrix) << "n=" << n;
  }
}

// Scatters matrix, sweeps, checks this rank's block and the root's gathered result against the
// serial result, and returns the gathered result (on the root; the serial one elsewhere).
static std::vector<int> SweepAndCheck(const std::vector<int>& matrix, int n) {
  std::vector<int> Expected = matrix;
  ReferenceSweep(Expected.data(), n);
  std::vector<int> Block(RowsOfRank(n, ProcCount, ProcRank) * n);
  ScatterRows(matrix.data(), Block.data(), n);
  EXPECT_TRUE(FloydSweep(Block.data(), n, RowsOfRank(n, ProcCount, ProcRank)));
  ExpectBlockHoldsRows(Block, Expected, n);
  std::vector<int> Result(n * n, -7);
  GatherRows(Result.data(), Block.data(), n);
  if (ProcRank != 0) return Expected;
  EXPECT_EQ(Result, Expected) << "n=" << n;
  return Result;
}

TEST(FloydSweep, MatchesTheSerialReference) {
  for (int n : SweepSizes) SweepAndCheck(SeededGraph(n), n);
}

TEST(FloydSweep, MatchesTheSerialReferenceOnAdversarialGraphs) {
  for (int n : SweepSizes)
    for (const std::vector<int>& Matrix : {NoEdgeGraph(n), CompleteGraph(n, 32768), ChainGraph(n, true)})
      SweepAndCheck(Matrix, n);
}

// The sweep's only communication: n broadcasts, in step order, of n entries each, from the owner
// of row k, holding row k as the literal form has it after steps 0..k-1, a missing path in the
// chosen variant's held form. Each rank checks the rows it sends; the rows it receives show in its result.
TEST(FloydSweep, BroadcastsEveryPivotRowAsTheLiteralFormHasIt) {
  for (int n : SweepSizes) {
    std::vector<int> Matrix = SeededGraph(n);
    int Rows = RowsOfRank(n, ProcCount, ProcRank);
    std::vector<int> Block = OwnRows(Matrix, n);
    Broadcasts.clear();
    Recording = true;
    bool Swept = FloydSweep(Block.data(), n, Rows);
    Recording = false;
    ASSERT_TRUE(Swept);
    ASSERT_EQ(Broadcasts.size(), static_cast<size_t>(n)) << "n=" << n;
    std::vector<int> Literal = Matrix;
    std::vector<int> Pivot(n);
    for (int k = 0; k < n; k++) {
      int Owner = 0;
      int LocalRow = 0;
      FindRowOwner(n, ProcCount, k, &Owner, &LocalRow);
      Pivot.assign(Literal.begin() + k * n, Literal.begin() + (k + 1) * n);
      EXPECT_EQ(Broadcasts[k].Root, Owner) << "n=" << n << " k=" << k;
      ASSERT_EQ(Broadcasts[k].Count, n) << "n=" << n << " k=" << k;
      if (Owner == ProcRank) {
        std::vector<int> Sent = Broadcasts[k].Entries;
        StoreLengths(Sent.data(), n);
        ASSERT_EQ(Sent, Pivot) << "n=" << n << " k=" << k;
      }
      ReferenceStep(Literal.data(), n, n, k, Pivot.data());
    }
  }
}

TEST(FloydSweep, WorkedThreeVertexGraph) {
  const std::vector<int> Graph = {0, 4, 20, -1, 0, 5, -1, -1, 0};
  const std::vector<int> Expected = {0, 4, 9, -1, 0, 5, -1, -1, 0};
  EXPECT_EQ(SweepAndCheck(Graph, 3), Expected);
}

// Chains of the heaviest weight, whose far ends lie (n-1) * 32768 away, checked on every rank
// against their lengths in closed form (the serial form would take seconds at the larger size):
// within one batch, and over many batches with rows wider than the kernel's groups of 512
// columns, where one rank sweeps in batches of 128 steps, its own pivot rows in pieces of 64, and
// its last batch is 76 rows, a whole piece and part of one. The paths of a backward chain
// n-1 -> ... -> 0 lead through pivot rows as they stand when sent, those of a forward chain
// through every later step of every row.
TEST(FloydSweep, ChainsOfTheHeaviestWeightInClosedForm) {
  for (int n : {23, 1100}) {
    for (bool Backwards : {true, false}) {
      const std::vector<int> Matrix = ProcRank == 0 ? ChainGraph(n, Backwards) : std::vector<int>();
      const int Rows = RowsOfRank(n, ProcCount, ProcRank);
      const int First = FirstRowOfRank(n, ProcCount, ProcRank);
      std::vector<int> Block(static_cast<size_t>(Rows) * n);
      ScatterRows(Matrix.data(), Block.data(), n);
      ASSERT_TRUE(FloydSweep(Block.data(), n, Rows));
      long long Wrong = 0;
      for (int i = First; i < First + Rows; i++)
        for (int j = 0; j < n; j++) {
          const int Hops = Backwards ? i - j : j - i;
          const int Expected = Hops >= 0 ? Hops * (MaxDrawValue + 1) : NoEdge;
          const int Found = Block[static_cast<size_t>(i - First) * n + j];
          if (Found != Expected && Wrong++ == 0)
            ADD_FAILURE() << "n=" << n << " entry (" << i << ", " << j << "): " << Found << ", not " << Expected;
        }
      EXPECT_EQ(Wrong, 0) << (Backwards ? "backward" : "forward") << " chain";
    }
  }
}

static std::string Lines(const int* rows, int rowCount, int n) {
  std::string Text;
  char Field[16];
  for (int i = 0; i < rowCount; i++) {
    for (int j = 0; j < n; j++) {
      snprintf(Field, sizeof Field, "%7d", rows[i * n + j]);
      Text += Field;
    }
    Text += "\n";
  }
  return Text;
}

TEST(OrderedPrinting, EachRankAboveTheRootPrintsItsHeaderAndRows) {
  for (int n : {0, 2, 5}) {
    std::vector<int> Matrix = SeededGraph(n);
    int First = FirstRowOfRank(n, ProcCount, ProcRank);
    int Rows = RowsOfRank(n, ProcCount, ProcRank);
    testing::internal::CaptureStdout();
    ShowInitialState(Matrix.data(), Matrix.data() + First * n, n, Rows);
    std::string Printed = testing::internal::GetCapturedStdout();
    std::string Expected = ProcRank == 0
        ? "Initial adjacency matrix:\n" + Lines(Matrix.data(), n, n)
        : "ProcRank = " + std::to_string(ProcRank) + "\nProc rows:\n" +
              Lines(Matrix.data() + First * n, Rows, n);
    EXPECT_EQ(Printed, Expected) << "n=" << n;
  }
}

TEST(AllRanksAllocated, OneFailingRankStopsEveryRankAndTheRootNamesIt) {
  EXPECT_TRUE(AllRanksAllocated(true, "test buffer", 8));
  const int Failing = ProcCount - 1;
  testing::internal::CaptureStderr();
  bool Agreed = AllRanksAllocated(ProcRank != Failing, "test buffer", 1000 + ProcRank);
  std::string Message = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Agreed);
  std::string Expected = "Cannot allocate the test buffer: " + std::to_string(1000 + Failing) +
                         " bytes asked on rank " + std::to_string(Failing) + "\n";
  EXPECT_EQ(Message, ProcRank == 0 ? Expected : "");
}

// Under FLOYD_KERNEL (tests/CMakeLists.txt runs these tests with each name), the sweeps above ran
// the variant it names, and every rank agrees to run it.
TEST(KernelChoice, TheSweepRunsTheVariantNamed) {
  const char* Name = getenv("FLOYD_KERNEL");
  if (Name == nullptr) GTEST_SKIP() << "FLOYD_KERNEL is unset: the widest variant runs";
  const KernelVariant Named[] = {KernelVariant::Reference, KernelVariant::Baseline, KernelVariant::Avx2,
                                 KernelVariant::Avx512};
  for (KernelVariant Variant : Named) {
    if (strcmp(Name, KernelVariantName(Variant)) != 0) continue;
    if (!KernelOfVariant(Variant)) GTEST_SKIP() << Name << ": not built into this binary";
    if (!ProcessorRuns(Variant)) GTEST_SKIP() << Name << ": not supported by this processor";
    EXPECT_TRUE(KernelChosenOnEveryRank());
    EXPECT_STREQ(KernelVariantName(ChosenKernelVariant()), Name);
    return;
  }
  FAIL() << "FLOYD_KERNEL=" << Name << " names no variant";
}

TEST(KernelChoice, ANameTheLastRankCannotRunStopsEveryRankAndTheRootSaysWhy) {
  const char* Before = getenv("FLOYD_KERNEL");
  const std::string Saved = Before ? Before : "";
  const int Refusing = ProcCount - 1;
  if (ProcRank == Refusing)
    setenv("FLOYD_KERNEL", "avx9", 1);
  else
    unsetenv("FLOYD_KERNEL");
  testing::internal::CaptureStderr();
  const bool Agreed = KernelChosenOnEveryRank();
  const std::string Message = testing::internal::GetCapturedStderr();
  if (Before)
    setenv("FLOYD_KERNEL", Saved.c_str(), 1);
  else
    unsetenv("FLOYD_KERNEL");
  EXPECT_FALSE(Agreed);
  const std::string Expected = "FLOYD_KERNEL=avx9 on rank " + std::to_string(Refusing) +
                               ": no kernel variant has that name; the choices there: reference, ";
  if (ProcRank == 0) {
    EXPECT_EQ(Message.rfind(Expected, 0), 0u) << Message;
    EXPECT_EQ(Message.find('\n'), Message.size() - 1) << Message;
  } else {
    EXPECT_EQ(Message, "");
  }
}
