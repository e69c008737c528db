/// \file partition_test.cpp
/// The partition rule in its three forms: one rank's rows, all ranks' layout, a row's owner.
#include "decomposition.h"

#include <gtest/gtest.h>

#include <vector>

// Rows and First are in whole rows. The layout arrays count matrix entries, so the test multiplies
// both by N before comparing.
struct LayoutCase {
  int N, P;
  std::vector<int> Rows, First;
};

// Ten rows over 4 ranks give 2 each with 2 left over, and the last two ranks take those: 2, 2, 3,
// 3, starting at 0, 2, 4, 7. With 2 rows for 4 ranks the first two blocks are empty and start at
// 0.
TEST(Partition, MatchesTheWorkedTable) {
  const LayoutCase Cases[] = {{10, 4, {2, 2, 3, 3}, {0, 2, 4, 7}},
                              {11, 4, {2, 3, 3, 3}, {0, 2, 5, 8}},
                              {5, 3, {1, 2, 2}, {0, 1, 3}},
                              {2, 4, {0, 0, 1, 1}, {0, 0, 0, 1}},
                              {7, 1, {7}, {0}},
                              {0, 3, {0, 0, 0}, {0, 0, 0}}};
  for (const LayoutCase& C : Cases) {
    std::vector<int> Counts(C.P), Offsets(C.P);
    FillBlockLayout(Counts.data(), Offsets.data(), C.N, C.P);
    for (int q = 0; q < C.P; q++) {
      EXPECT_EQ(RowsOfRank(C.N, C.P, q), C.Rows[q]) << "n=" << C.N << " P=" << C.P << " q=" << q;
      EXPECT_EQ(Counts[q], C.Rows[q] * C.N) << "n=" << C.N << " P=" << C.P << " q=" << q;
      EXPECT_EQ(Offsets[q], C.First[q] * C.N) << "n=" << C.N << " P=" << C.P << " q=" << q;
    }
  }
}

TEST(Partition, OwnerOfARowInTheWorkedExample) {
  int Owner = -1, LocalRow = -1;
  // Rank 2 holds rows 4 to 6, so row 4 is its local row 0; rank 3 holds 7 to 9, so row 9 is its
  // local row 2. The two calls probe a block's first and last row.
  FindRowOwner(10, 4, 4, &Owner, &LocalRow);
  EXPECT_EQ(Owner, 2);
  EXPECT_EQ(LocalRow, 0);
  FindRowOwner(10, 4, 9, &Owner, &LocalRow);
  EXPECT_EQ(Owner, 3);
  EXPECT_EQ(LocalRow, 2);
}

// All three forms agree, the blocks tile 0..n-1 in rank order, smaller blocks first,
// and every row's owner holds it.
TEST(Partition, TheThreeFormsAgreeForAllSmallSizes) {
  for (int P = 1; P <= 17; P++) {
    for (int N = 0; N <= 70; N++) {
      std::vector<int> Counts(P), Offsets(P);
      FillBlockLayout(Counts.data(), Offsets.data(), N, P);
      int First = 0;
      for (int q = 0; q < P; q++) {
        int Rows = RowsOfRank(N, P, q);
        // For 11 rows on 4 ranks the remainder is 3, so ranks from 4 - 3 = 1 on get one extra: 2,
        // 3, 3, 3. A remainder of 0 gives no rank an extra row.
        ASSERT_EQ(Rows, N / P + (q >= P - N % P ? 1 : 0)) << "n=" << N << " P=" << P << " q=" << q;
        ASSERT_EQ(Counts[q], Rows * N);
        ASSERT_EQ(Offsets[q], First * N);
        ASSERT_EQ(FirstRowOfRank(N, P, q), First);
        for (int k = First; k < First + Rows; k++) {
          int Owner = -1, LocalRow = -1;
          FindRowOwner(N, P, k, &Owner, &LocalRow);
          ASSERT_EQ(Owner, q) << "n=" << N << " P=" << P << " k=" << k;
          ASSERT_EQ(LocalRow, k - First);
        }
        First += Rows;
      }
      // Each block had to start where the previous one ended, so a total of N means that no row is
      // lost or held twice. Sizes with N below P, and N = 0, bring empty blocks into this check.
      ASSERT_EQ(First, N);
    }
  }
}

TEST(Partition, LargestCountFitsTheEntryCounts) {
  // 32768 squared is 2^30 = 1073741824, which fits a 32-bit int; doubling N would make the entry
  // count 2^32 and overflow it.
  const int N = 32768;
  std::vector<int> Counts(1), Offsets(1);
  FillBlockLayout(Counts.data(), Offsets.data(), N, 1);
  EXPECT_EQ(Counts[0], N * N);
  int Owner = -1, LocalRow = -1;
  FindRowOwner(N, 1, N - 1, &Owner, &LocalRow);
  EXPECT_EQ(Owner, 0);
  EXPECT_EQ(LocalRow, N - 1);
}
