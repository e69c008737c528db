/// \file input_test.cpp
/// Reading the vertex count: what is accepted, what is refused, and what the user is told.
#include "run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

TEST(ParseVertexCount, AcceptsOneWholeNumberInRange) {
  struct Case { const char* Line; int Expected; };
  const Case Cases[] = {{"5", 5},         {"0", 0},       {"32768", 32768}, {"  12  ", 12},
                        {"\t7\t", 7},     {"7\r\n", 7},   {"+9", 9},        {"007", 7},
                        {"-0", 0}};
  for (const Case& C : Cases) {
    int Count = -99;
    EXPECT_TRUE(ParseVertexCount(C.Line, &Count)) << '"' << C.Line << '"';
    EXPECT_EQ(Count, C.Expected) << '"' << C.Line << '"';
  }
}

TEST(ParseVertexCount, RefusesAnythingElseAndLeavesTheCountAlone) {
  const char* Lines[] = {"",       "   ",         "abc",         "5abc",        "1e3",
                         "5 6",    "-",           "+",           "- 5",         "-1",
                         "32769",  "2147483648",  "99999999999", "-2147483649", "0x10",
                         "5.0",    "12345678901234567890123"};
  for (const char* Line : Lines) {
    int Count = -99;
    EXPECT_FALSE(ParseVertexCount(Line, &Count)) << '"' << Line << '"';
    EXPECT_EQ(Count, -99) << '"' << Line << '"';
  }
}

// Reads the count from text as if typed, and returns what went to standard error.
static std::string ReadFrom(const std::string& text, bool* accepted, int* count) {
  FILE* Input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  testing::internal::CaptureStderr();
  *accepted = ReadVertexCount(Input, count);
  std::string Message = testing::internal::GetCapturedStderr();
  fclose(Input);
  return Message;
}

TEST(ReadVertexCount, SkipsBlankLinesAndConsumesTheWholeLine) {
  const std::string Text = "\n  \n 42 \nrest\n";
  FILE* Input = fmemopen(const_cast<char*>(Text.data()), Text.size(), "r");
  int Count = -1;
  EXPECT_TRUE(ReadVertexCount(Input, &Count));
  EXPECT_EQ(Count, 42);
  EXPECT_EQ(fgetc(Input), 'r');
  fclose(Input);
}

TEST(ReadVertexCount, AcceptsALastLineWithoutLineEnd) {
  bool Accepted = false;
  int Count = -1;
  EXPECT_EQ(ReadFrom("17", &Accepted, &Count), "");
  EXPECT_TRUE(Accepted);
  EXPECT_EQ(Count, 17);
}

TEST(ReadVertexCount, ExplainsWhatWasReadAndWhatIsAccepted) {
  struct Case { std::string Text, Message; };
  const std::string Accepted = " (expected a whole number from 0 to 32768)\n";
  const Case Cases[] = {
      {"abc\n", "Invalid number of vertices \"abc\"" + Accepted},
      {"5abc\n6\n", "Invalid number of vertices \"5abc\"" + Accepted},
      {"-3\r\n", "Invalid number of vertices \"-3\"" + Accepted},
      {"99999999999\n", "Invalid number of vertices \"99999999999\"" + Accepted},
      {"", "No number of vertices: the input ended before one was read" + Accepted},
      {"\n \n", "No number of vertices: the input ended before one was read" + Accepted},
      {std::string(300, '7') + "\n", "Invalid number of vertices \"" + std::string(255, '7') + "...\"" + Accepted},
  };
  for (const Case& C : Cases) {
    bool Accepted = true;
    int Count = -99;
    EXPECT_EQ(ReadFrom(C.Text, &Accepted, &Count), C.Message) << C.Text.substr(0, 20);
    EXPECT_FALSE(Accepted);
  }
}
