/*
 * Checks how text is cut into lines and pieces that fit a caller's buffer, and how blanks are
 * taken out of a line in place. ReadAll runs ReadLine over a temporary file and collects what each
 * call leaves in the buffer until null comes back. LinePieces is driven by the same kind of loop,
 * but it also ends at a line beyond a length limit, and failed() tells that ending from the end of
 * the file.
 */
#include "optconf/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/regular_file.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> ReadAll(const std::string& text, int size) {
  TempDir dir;
  WriteFile(dir.Join("f"), text);
  FILE* file = fopen(dir.Join("f").c_str(), "r");
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(size));
  while (ReadLine(buffer.data(), size, file) != nullptr) lines.emplace_back(buffer.data());
  fclose(file);
  return lines;
}

TEST(ReadLineTest, LinesWithoutLineFeedCarriageReturnKept) {
  EXPECT_EQ((std::vector<std::string>{"a", "", "b\r", "last"}), ReadAll("a\n\nb\r\nlast", 1024));
  EXPECT_TRUE(ReadAll("", 1024).empty());
}

TEST(ReadLineTest, LongLinesComeInPieces) {
  const std::string line(1023, 'x');
  // A buffer of 1024 holds 1023 bytes and the closing NUL, so the line feed after 1023 bytes comes
  // as an empty piece of its own.
  EXPECT_EQ((std::vector<std::string>{line, "", "y"}), ReadAll(line + "\ny\n", 1024));
  EXPECT_EQ((std::vector<std::string>{line, "z", "y"}), ReadAll(line + "z\ny\n", 1024));
  EXPECT_EQ((std::vector<std::string>{"abc", "de", "f"}), ReadAll("abcde\nf\n", 4));
}

TEST(LinePiecesTest, AWholeLineBeyondTheLimitEndsTheReading) {
  static const struct {
    std::string text;
    int size;
    // The "a" line gives the leading 1 and does not count toward the limit of the line after it.
    // One byte over the limit, a 1024-byte buffer gets 1025 full pieces and then null: the piece
    // that would cross the limit is not handed out.
    size_t pieces;  // read before the end
    bool failed;
  } kCases[] = {
      {"a\n" + std::string(kMaxLineLength, 'x') + "\nb\n", 1024, 1 + 1026 + 1, false},
      {"a\n" + std::string(kMaxLineLength, 'x'), 1024, 1 + 1026, false},
      {"a\n" + std::string(kMaxLineLength + 1, 'x') + "\nb\n", 1024, 1 + 1025, true},
      {"a\n" + std::string(kMaxLineLength + 1, 'x'), 4, 1 + kMaxLineLength / 3, true},
      {std::string(kMaxLineLength / 2, 'x') + "\n" + std::string(kMaxLineLength / 2, 'y') + "\n",
       1024, 2 * 513, false},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    WriteFile(dir.Join("f"), c.text);
    FILE* file = fopen(dir.Join("f").c_str(), "r");
    ASSERT_NE(nullptr, file);
    LinePieces lines(file);
    std::vector<char> buffer(static_cast<size_t>(c.size));
    size_t pieces = 0;
    while (lines.Next(buffer.data(), c.size) != nullptr) ++pieces;
    EXPECT_EQ(c.pieces, pieces) << c.text.size() << " bytes, buffer " << c.size;
    EXPECT_EQ(c.failed, lines.failed()) << c.text.size() << " bytes, buffer " << c.size;
    fclose(file);
  }
}

TEST(RemoveBlanksTest, RemovesBlanksAndTabsOnly) {
  char line[] = " \tKey = {A, B}\t\r\f ";
  EXPECT_EQ(line, RemoveBlanks(line));
  EXPECT_STREQ("Key={A,B}\r\f", line);
  char empty[] = " \t ";
  EXPECT_STREQ("", RemoveBlanks(empty));
}

}  // namespace
