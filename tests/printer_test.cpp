/// \file printer_test.cpp
/// The matrix printer's fixed-width layout.
#include "output.h"

#include <gtest/gtest.h>

#include <string>

static std::string Printed(const int* matrix, int rowCount, int colCount) {
  // The capture must start before the print and be collected after it, so the returned string
  // holds this call's output alone.
  testing::internal::CaptureStdout();
  PrintBlock(matrix, rowCount, colCount);
  return testing::internal::GetCapturedStdout();
}

TEST(PrintBlock, EntriesTakeSevenCharactersRightAligned) {
  const int Row[3] = {0, 4, -1};
  EXPECT_EQ(Printed(Row, 1, 3), "      0      4     -1\n");
}

TEST(PrintBlock, EveryRowEndsWithALineEndAndTheStrideIsTheColumnCount) {
  const int Rows[6] = {1, 22, 333, 4444, 55555, 666666};
  EXPECT_EQ(Printed(Rows, 2, 3), "      1     22    333\n   4444  55555 666666\n");
  EXPECT_EQ(Printed(Rows, 3, 2), "      1     22\n    333   4444\n  55555 666666\n");
}

// Seven is a minimum width: 1000000 fills it exactly, and the eight-character values run on
// without a space. No digit is cut off, but neighbouring entries can no longer be told apart.
TEST(PrintBlock, WideValuesFillOrOverflowTheirField) {
  const int Row[3] = {1000000, 12345678, -1234567};
  EXPECT_EQ(Printed(Row, 1, 3), "100000012345678-1234567\n");
}

// With no rows the matrix is not read, so null is accepted. Two rows of no columns still print two
// line ends.
TEST(PrintBlock, NoRowsPrintNothing) {
  const int Row[1] = {5};
  EXPECT_EQ(Printed(Row, 0, 1), "");
  EXPECT_EQ(Printed(nullptr, 0, 0), "");
  EXPECT_EQ(Printed(Row, 2, 0), "\n\n");
}
