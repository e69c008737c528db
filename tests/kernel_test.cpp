/// \file kernel_test.cpp
/// The tuned relaxation kernel against the reference variant's literal step, bit for bit: runs of pivot steps of every
/// length (none, one, a whole sweep, longer than one pass) applied to every row count and offset,
/// on random graphs and on adversarial ones, in every variant of the kernel this processor runs.
#include "common.h"
#include "kernel_variants.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// Sizes around the vector widths, the tile widths, the batch and the pass length.
const int Sizes[] = {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 47, 63, 64, 65, 100,
                     127, 128, 129, 130, 200, 257, 300};

// Few edges, so that many entries stay NoEdge for many steps; weights from a small range give ties.
std::vector<int> Sparse(int n, unsigned seed, int percent, int maxWeight) {
  std::mt19937 Engine(seed);
  std::vector<int> Matrix = NoEdgeGraph(n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j && static_cast<int>(Engine() % 100) < percent) Matrix[i * n + j] = 1 + Engine() % maxWeight;
  return Matrix;
}

std::vector<int> Seeded(int n, unsigned seed) {
  std::vector<int> Matrix(n * n);
  FillSeededGraph(Matrix.data(), n, seed);
  return Matrix;
}

struct Graph {
  std::string Name;
  std::vector<int> Matrix;
};

std::vector<Graph> GraphsOfSize(int n) {
  return {{"random", Seeded(n, 7000u + n)},            {"no edges", NoEdgeGraph(n)},
          {"complete 32768", CompleteGraph(n, 32768)}, {"chain", ChainGraph(n, false)},
          {"backward chain", ChainGraph(n, true)},     {"sparse", Sparse(n, 31u * n + 1, 3, 32768)},
          {"sparse ties", Sparse(n, 17u * n + 5, 10, 3)}};
}

// The reference step applied to the whole matrix for steps from..to-1; with copies (a buffer of
// to-from copies), the pivot copy of each step is stored there as the given kernel reads it.
void LiteralSteps(std::vector<int>& matrix, int n, int from, int to, const RelaxKernel* kernel = nullptr,
                  std::vector<int>* copies = nullptr) {
  std::vector<int> Pivot(n);
  if (copies) copies->assign(kernel->PivotCopiesEntries(n, to - from), -7);
  for (int k = from; k < to; k++) {
    Pivot.assign(matrix.begin() + k * n, matrix.begin() + (k + 1) * n);
    if (copies) kernel->StorePivotCopy(Pivot.data(), n, k - from, to - from, copies->data());
    ReferenceStep(matrix.data(), n, n, k, Pivot.data());
  }
}

// The kernel's steps on the given rows of matrix, held for them and stored back afterwards.
void RelaxHeld(const RelaxKernel& kernel, std::vector<int>& matrix, int n, int first, int count, int k, int steps,
               const int* copies, int copyCount, int firstSlot) {
  kernel.HoldLengths(matrix.data(), static_cast<long long>(n) * n);
  kernel.RelaxRowsThroughPivots(matrix.data() + first * n, n, count, k, steps, copies, copyCount, firstSlot);
  kernel.StoreLengths(matrix.data(), static_cast<long long>(n) * n);
}

// Rows first..first+count-1 of the state after steps 0..from-1 get steps from..to-1 from the
// kernel; they must equal the literal state after steps 0..to-1, and the other rows stay as they were.
void ExpectKernelMatchesLiteral(const RelaxKernel& kernel, const Graph& graph, int n, int from, int to, int first,
                                int count) {
  std::vector<int> Before = graph.Matrix;
  LiteralSteps(Before, n, 0, from);
  std::vector<int> After = Before;
  std::vector<int> Copies;
  LiteralSteps(After, n, from, to, &kernel, &Copies);
  std::vector<int> Kernel = Before;
  RelaxHeld(kernel, Kernel, n, first, count, from, to - from, Copies.data(), to - from, 0);
  for (int i = 0; i < n; i++) {
    const std::vector<int>& Expected = i >= first && i < first + count ? After : Before;
    for (int j = 0; j < n; j++)
      ASSERT_EQ(Kernel[i * n + j], Expected[i * n + j])
          << graph.Name << " n=" << n << " steps " << from << ".." << to << " rows " << first << "+"
          << count << " entry (" << i << ", " << j << ")";
  }
}

// Pivot rows k..k+count-1 of before, the state after steps 0..k-1, go through BringPivotRowsUp
// and then FinishPivotRows, their copies in slots 5.. of a buffer of count+7 copies: each row must
// first stand as the literal pivot row of its step, its copy as StorePivotCopy stores that row,
// and then equal the literal state after steps 0..k+count-1.
void ExpectPivotRowsMatchLiteral(const RelaxKernel& kernel, const std::vector<int>& before, int n, int k, int count,
                                 const std::string& graph) {
  const int Copies = count + 7, FirstSlot = 5;
  // The pivot rows' own steps reach no other row.
  std::vector<int> After(before.begin() + k * n, before.begin() + (k + count) * n), Pivots;
  std::vector<int> Expected(kernel.PivotCopiesEntries(n, Copies), -7);
  for (int s = 0; s < count; s++) {
    Pivots.insert(Pivots.end(), After.begin() + s * n, After.begin() + (s + 1) * n);
    kernel.StorePivotCopy(After.data() + s * n, n, FirstSlot + s, Copies, Expected.data());
    ReferenceStep(After.data(), n, count, k + s, Pivots.data() + s * n);
  }
  std::vector<int> Rows(before.begin() + k * n, before.begin() + (k + count) * n);
  std::vector<int> Kept(Expected.size(), -7);
  const long long Entries = static_cast<long long>(count) * n;
  kernel.HoldLengths(Rows.data(), Entries);
  kernel.BringPivotRowsUp(Rows.data(), n, count, k, Kept.data(), Copies, FirstSlot);
  const std::string Case =
      graph + " n=" + std::to_string(n) + " rows " + std::to_string(k) + "+" + std::to_string(count);
  std::vector<int> Stored = Rows;
  kernel.StoreLengths(Stored.data(), Entries);
  ASSERT_EQ(Stored, Pivots) << Case << ": brought up";
  ASSERT_EQ(Kept, Expected) << Case << ": copies kept";
  kernel.FinishPivotRows(Rows.data(), n, count, k, Kept.data(), Copies, FirstSlot);
  kernel.StoreLengths(Rows.data(), Entries);
  ASSERT_EQ(Rows, After) << Case << ": finished";
}

// The pivot rows of each (k, count) case, from one literal run through the graph's steps.
void ExpectPivotRowsCasesMatchLiteral(const RelaxKernel& kernel, const Graph& graph, int n,
                                      std::vector<std::pair<int, int>> cases) {
  std::sort(cases.begin(), cases.end());
  std::vector<int> Before = graph.Matrix;
  int Done = 0;
  for (const auto& [k, Count] : cases) {
    LiteralSteps(Before, n, Done, k);
    Done = k;
    ExpectPivotRowsMatchLiteral(kernel, Before, n, k, Count, graph.Name);
  }
}

// Each test runs one variant of the kernel, called directly; the variants this binary does not
// hold or this processor cannot run are skipped, with the reason.
class RelaxRowsThroughPivots : public testing::TestWithParam<KernelVariant> {
 protected:
  void SetUp() override {
    const char* Name = KernelVariantName(GetParam());
    if (!KernelOfVariant(GetParam())) GTEST_SKIP() << Name << ": not built into this binary";
    if (!ProcessorRuns(GetParam())) GTEST_SKIP() << Name << ": not supported by this processor";
  }
  const RelaxKernel& Kernel() const { return *KernelOfVariant(GetParam()); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryVariant, RelaxRowsThroughPivots,
                         testing::Values(KernelVariant::Avx512, KernelVariant::Avx2, KernelVariant::Baseline),
                         [](const testing::TestParamInfo<KernelVariant>& info) {
                           return std::string(KernelVariantName(info.param));
                         });

TEST_P(RelaxRowsThroughPivots, AWholeSweepOfAllRowsIsBitIdentical) {
  for (int n : Sizes)
    for (const Graph& G : GraphsOfSize(n)) ExpectKernelMatchesLiteral(Kernel(), G, n, 0, n, 0, n);
}

TEST_P(RelaxRowsThroughPivots, RunsOfStepsOnAnyRowsAreBitIdentical) {
  std::mt19937 Engine(12345);
  for (int n : Sizes) {
    if (n == 0 || n > 200) continue;
    for (const Graph& G : GraphsOfSize(n)) {
      for (int Trial = 0; Trial < 4; Trial++) {
        int From = static_cast<int>(Engine() % n);
        int To = From + static_cast<int>(Engine() % (n - From + 1));
        int First = static_cast<int>(Engine() % n);
        int Count = static_cast<int>(Engine() % (n - First + 1));
        ExpectKernelMatchesLiteral(Kernel(), G, n, From, To, First, Count);
      }
      // A single step, every row count a tile can leave over, a whole tile and one row more.
      ExpectKernelMatchesLiteral(Kernel(), G, n, n / 2, n / 2 + 1, 0, n);
      // From a batch's start (a multiple of 64 steps) to inside it, as the sweep brings its own
      // pivot rows up.
      if (n >= 128) ExpectKernelMatchesLiteral(Kernel(), G, n, 64, 64 + 37, 0, n);
      for (int Count = 1; Count <= 7 && Count <= n; Count++)
        ExpectKernelMatchesLiteral(Kernel(), G, n, 0, n, n - Count, Count);
    }
  }
}

TEST_P(RelaxRowsThroughPivots, RowsWiderThanAGroupOfColumnsAndMoreThanABlockOfTiles) {
  // The kernel relaxes a block of tiles a group of 512 columns at a time: rows of 600 and 1100
  // columns (more than one group, a last group shorter than the others, columns after the last
  // whole stretch), in whole passes, passes from a batch's start and from elsewhere, a pass whose
  // own columns fill one stretch and part of the next, and row counts that leave a partial block
  // and a partial tile.
  struct Run {
    int n, From, To, First, Count;
  };
  for (const Run& R : {Run{600, 0, 600, 0, 600}, Run{1100, 64, 101, 0, 1100}, Run{1100, 128, 192, 5, 1000},
                       Run{1100, 7, 71, 50, 61}, Run{1100, 256, 356, 3, 700}}) {
    const Graph Random{"random", Seeded(R.n, 40u + R.n)};
    const Graph Ties{"sparse ties", Sparse(R.n, 3u * R.n, 10, 3)};
    for (const Graph& G : {Random, Ties}) ExpectKernelMatchesLiteral(Kernel(), G, R.n, R.From, R.To, R.First, R.Count);
  }
}

TEST_P(RelaxRowsThroughPivots, ReadsTheCopiesFromAnySlotOfALargerBuffer) {
  // Steps from..to-1 from slots 3.. of a buffer of to-from+5 copies, the other slots holding junk.
  for (int n : {1, 9, 65, 130}) {
    for (const Graph& G : GraphsOfSize(n)) {
      const int From = n / 3, To = n;
      std::vector<int> Before = G.Matrix;
      LiteralSteps(Before, n, 0, From);
      std::vector<int> After = Before;
      const int Copies = To - From + 5;
      std::vector<int> Buffer(Kernel().PivotCopiesEntries(n, Copies), 12345);
      std::vector<int> Pivot(n);
      for (int k = From; k < To; k++) {
        Pivot.assign(After.begin() + k * n, After.begin() + (k + 1) * n);
        Kernel().StorePivotCopy(Pivot.data(), n, 3 + k - From, Copies, Buffer.data());
        ReferenceStep(After.data(), n, n, k, Pivot.data());
      }
      std::vector<int> Relaxed = Before;
      RelaxHeld(Kernel(), Relaxed, n, 0, n, From, To - From, Buffer.data(), Copies, 3);
      EXPECT_EQ(Relaxed, After) << G.Name << " n=" << n;
    }
  }
}

TEST_P(RelaxRowsThroughPivots, HoldingAndStoringLengthsAreInverseAndHoldingIsIdempotent) {
  const std::vector<int> Stored = {NoEdge, 0, 1, 32768, 32767 * 32768, NoEdge, 12345, 0, NoEdge};
  std::vector<int> Held = Stored;
  Kernel().HoldLengths(Held.data(), static_cast<long long>(Held.size()));
  // A missing path is held as one length above every path's, whose double still fits an int.
  const int Far = Held[0];
  EXPECT_GT(Far, 32767 * 32768);
  EXPECT_LE(Far, INT_MAX / 2);
  for (size_t e = 0; e < Stored.size(); e++)
    EXPECT_EQ(Held[e], Stored[e] == NoEdge ? Far : Stored[e]) << "entry " << e;
  std::vector<int> HeldTwice = Held;
  Kernel().HoldLengths(HeldTwice.data(), static_cast<long long>(HeldTwice.size()));
  EXPECT_EQ(HeldTwice, Held);
  Kernel().StoreLengths(Held.data(), static_cast<long long>(Held.size()));
  EXPECT_EQ(Held, Stored);
}

TEST_P(RelaxRowsThroughPivots, APivotRowHeldOrStoredGivesTheSameCopy) {
  // Pivot rows travel held; a copy must not depend on the form its row came in.
  for (int n : {1, 9, 33, 130}) {
    const std::vector<int> Stored = Sparse(n, 5u + n, 20, 32768);
    std::vector<int> Held = Stored;
    Kernel().HoldLengths(Held.data(), static_cast<long long>(Held.size()));
    const int Copies = 3;
    std::vector<int> FromStored(Kernel().PivotCopiesEntries(n, Copies), 0);
    std::vector<int> FromHeld = FromStored;
    for (int Row = 0; Row < Copies && Row < n; Row++) {
      Kernel().StorePivotCopy(Stored.data() + Row * n, n, Row, Copies, FromStored.data());
      Kernel().StorePivotCopy(Held.data() + Row * n, n, Row, Copies, FromHeld.data());
    }
    EXPECT_EQ(FromHeld, FromStored) << "n=" << n;
  }
}

TEST_P(RelaxRowsThroughPivots, PivotRowsBroughtUpAndFinishedAreBitIdentical) {
  // Row counts around the tile's rows and up to the most at once, from a batch's start and from
  // elsewhere (an owner's first row inside a batch), on rows with and without columns after the
  // last whole stretch, and rows wider than a group of columns.
  for (int n : Sizes) {
    std::vector<std::pair<int, int>> Cases;
    for (int Count : {1, 2, 5, 6, 7, 13, 64, 100, 128})
      if (Count <= n)
        for (int k : {0, (n - Count) / 3, n - Count}) Cases.push_back({k, Count});
    for (const Graph& G : GraphsOfSize(n)) ExpectPivotRowsCasesMatchLiteral(Kernel(), G, n, Cases);
  }
  for (int n : {1030, 1100}) {
    const Graph Random{"random", Seeded(n, 50u + n)};
    const Graph Ties{"sparse ties", Sparse(n, 7u * n, 10, 3)};
    for (const Graph& G : {Random, Ties}) ExpectPivotRowsCasesMatchLiteral(Kernel(), G, n, {{70, 61}, {128, 128}});
  }
}
