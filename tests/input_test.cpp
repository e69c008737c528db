/// \file input_test.cpp
/// Reading the vertex count: what is accepted, what is refused, and what the user is told.
#include "run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

// The accepted forms are blanks around the number, a carriage return, a plus sign, leading zeros
// and minus zero, along with both ends of the range, 0 and 32768. Count starts at -99, which no
// case expects, so a parser that returns true without storing a number fails.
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

// 32769 is one past the range. 2147483648 and -2147483649 lie one step outside a 32-bit int, and
// the 23-digit number does not fit 64 bits either, so a conversion that wraps or saturates must
// still end in a refusal.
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
  // The stream reads the string's own buffer, so text must outlive Input. Passing the size lets
  // zero bytes inside the text reach the reader.
  FILE* Input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  testing::internal::CaptureStderr();
  *accepted = ReadVertexCount(Input, count);
  std::string Message = testing::internal::GetCapturedStderr();
  fclose(Input);
  return Message;
}

TEST(ReadVertexCount, SkipsBlankLinesOfAnyLengthAndConsumesOneWholeLine) {
  struct Case { std::string Before; bool Accepted; int Count; };
  const std::string Blanks(300, ' ');
  // The two refused cases expect Count to keep its starting -1. The explicit length 5 keeps the
  // zero byte and what follows it in the string.
  const Case Cases[] = {
      {"\n  \n 42 \n", true, 42},
      {Blanks + "5" + Blanks + "\n", true, 5},
      {Blanks + "\n\t\n" + Blanks + "\r\n7\n", true, 7},
      {"\t" + std::string(10000, '0') + "9 \n", true, 9},
      {std::string(" \0 5\n", 5), false, -1},
      {std::string(10000, '9') + "\n", false, -1},
  };
  for (const Case& C : Cases) {
    // After the call the next character must be the 'r' of "rest": the line end is consumed and
    // nothing beyond it, for refused lines too.
    const std::string Text = C.Before + "rest\n";
    FILE* Input = fmemopen(const_cast<char*>(Text.data()), Text.size(), "r");
    int Count = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadVertexCount(Input, &Count), C.Accepted) << C.Before.substr(0, 20);
    // Ends the capture so that the next case can start its own; the text is checked in another
    // test.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count, C.Count) << C.Before.substr(0, 20);
    EXPECT_EQ(fgetc(Input), 'r') << C.Before.substr(0, 20);
    fclose(Input);
  }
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
  // "5abc" is refused without going on to the 6 below it. Text of exactly QuotedLength characters
  // is quoted whole, longer text is cut there and gets "...", and a zero byte shows as \0.
  const Case Cases[] = {
      {"abc\n", "Invalid number of vertices \"abc\"" + Accepted},
      {"5abc\n6\n", "Invalid number of vertices \"5abc\"" + Accepted},
      {"-3\r\n", "Invalid number of vertices \"-3\"" + Accepted},
      {"99999999999\n", "Invalid number of vertices \"99999999999\"" + Accepted},
      {"", "No number of vertices: the input ended before one was read" + Accepted},
      {"\n \n", "No number of vertices: the input ended before one was read" + Accepted},
      {std::string(300, '7') + "\n", "Invalid number of vertices \"" + std::string(QuotedLength, '7') + "...\"" + Accepted},
      {std::string(10000, '9') + "\n", "Invalid number of vertices \"" + std::string(QuotedLength, '9') + "...\"" + Accepted},
      {std::string(QuotedLength, 'x') + "\n", "Invalid number of vertices \"" + std::string(QuotedLength, 'x') + "\"" + Accepted},
      {std::string(" \0 5\n", 5), "Invalid number of vertices \" \\0 5\"" + Accepted},
      {std::string("\0\n", 2), "Invalid number of vertices \"\\0\"" + Accepted},
  };
  for (const Case& C : Cases) {
    // Within the loop this flag hides the message ending of the same name.
    bool Accepted = true;
    int Count = -99;
    EXPECT_EQ(ReadFrom(C.Text, &Accepted, &Count), C.Message) << C.Text.substr(0, 20);
    EXPECT_FALSE(Accepted);
  }
}
