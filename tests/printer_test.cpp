/// \file printer_test.cpp
/// The matrix printer's fixed-width layout.
#include "output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

static std::string Printed(const int* matrix, int rowCount, int colCount) {
  // The capture must start before the print and be collected after it, so the returned string
  // holds this call's output alone.
  testing::internal::CaptureStdout();
  PrintBlock(matrix, rowCount, colCount);
  return testing::internal::GetCapturedStdout();
}

// Each entry in a field of seven characters, right-aligned (wider values overflow it), a line end
// after every row, and the column count as the stride between rows.
TEST(PrintBlock, PrintsEachRowInFieldsOfSeven) {
  struct Case {
    std::vector<int> Entries;
    int Rows, Columns;
    std::string Expected;
  };
  const Case Cases[] = {
      {{0, 4, -1}, 1, 3, "      0      4     -1\n"},
      {{1, 22, 333, 4444, 55555, 666666}, 2, 3, "      1     22    333\n   4444  55555 666666\n"},
      {{1, 22, 333, 4444, 55555, 666666}, 3, 2, "      1     22\n    333   4444\n  55555 666666\n"},
      {{1000000, 12345678, -1234567}, 1, 3, "100000012345678-1234567\n"},
      {{5}, 0, 1, ""},
      {{}, 0, 0, ""},
      {{5}, 2, 0, "\n\n"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Printed(C.Entries.empty() ? nullptr : C.Entries.data(), C.Rows, C.Columns), C.Expected)
        << C.Rows << " x " << C.Columns;
}
