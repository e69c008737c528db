/// \file matrix_test.cpp
/// The path-length minimum rule and the random graph generator.
#include "matrix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// A negative length loses to any length from 0 up, and two negative ones give exactly -1, not the
// smaller: -7 and -3 yield -1. The largest int is still an ordinary finite length.
TEST(PathLengthMin, NegativeLengthsCountAsInfinite) {
  struct Case { int A, B, Expected; };
  const Case Cases[] = {{3, 7, 3},   {7, 3, 3},   {-1, 5, 5},  {5, -1, 5},  {-1, -1, -1},
                        {-7, -3, -1}, {-3, -7, -1}, {4, 4, 4},   {0, -1, 0},  {-1, 0, 0},
                        {0, 0, 0},   {-5, 2, 2},  {2147483647, 1, 1}};
  for (const Case& C : Cases)
    EXPECT_EQ(PathLengthMin(C.A, C.B), C.Expected) << C.A << ", " << C.B;
}

// A scripted draw sequence: the test fixes every value the generator receives.
static std::vector<int> Script;
static size_t ScriptPosition = 0;
// The bounds-checked at() throws if the generator draws more than the script holds, which fails
// the test instead of reading past the end.
static int ScriptedDraw() { return Script.at(ScriptPosition++); }

TEST(FillGraphFromDraws, DrawsOnceForTheEdgeTestAndOnceMoreForTheWeight) {
  // Residue 49 is no edge, residue 50 is an edge; diagonal entries consume nothing.
  Script = {149, 250, 32767, 0, 7, 99, 12345, 50, 0};
  ScriptPosition = 0;
  int Matrix[9];
  FillGraphFromDraws(Matrix, 3, ScriptedDraw);
  const int Expected[9] = {0, -1, 32768, -1, 0, -1, 12346, 1, 0};
  for (int i = 0; i < 9; i++) EXPECT_EQ(Matrix[i], Expected[i]) << "entry " << i;
  // Together with at(), this proves that exactly nine draws were made: a skipped draw would leave
  // the position short.
  EXPECT_EQ(ScriptPosition, Script.size());
}

TEST(FillRandomGraph, OrderOneIsTheSingleZero) {
  int Matrix[1] = {42};
  FillRandomGraph(Matrix, 1);
  EXPECT_EQ(Matrix[0], 0);
}

TEST(FillRandomGraph, EntriesLieInTheirRangesAndAboutHalfAreMissing) {
  const int N = 200;
  std::vector<int> Matrix(N * N);
  FillRandomGraph(Matrix.data(), N);
  int Missing = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      int Entry = Matrix[i * N + j];
      if (i == j) {
        ASSERT_EQ(Entry, 0);
      } else if (Entry == -1) {
        Missing++;
      } else {
        ASSERT_GE(Entry, 1);
        ASSERT_LE(Entry, MaxDrawValue + 1);
      }
    }
  // There are 39800 entries off the diagonal, so chance moves the share by about a quarter of a
  // percentage point. Bounds five points from one half leave ample room.
  double Share = 100.0 * Missing / (N * (N - 1));
  EXPECT_GT(Share, 45.0);
  EXPECT_LT(Share, 55.0);
}

// The draws come from the runtime library's generator, which FillRandomGraph seeds: the same seed
// gives the same draws, each in 0..MaxDrawValue.
TEST(DrawRandomValue, FollowsTheSeededGeneratorWithinItsRange) {
  const int Draws = 100000;
  std::vector<int> First(Draws), Second(Draws);
  srand(12345);
  for (int& Value : First) Value = DrawRandomValue();
  srand(12345);
  for (int& Value : Second) Value = DrawRandomValue();
  EXPECT_EQ(First, Second);
  for (int Value : First) {
    ASSERT_GE(Value, 0);
    ASSERT_LE(Value, MaxDrawValue);
  }
}
