#include "optconf/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  EXPECT_EQ((std::vector<std::string>{line, "", "y"}), ReadAll(line + "\ny\n", 1024));
  EXPECT_EQ((std::vector<std::string>{line, "z", "y"}), ReadAll(line + "z\ny\n", 1024));
  EXPECT_EQ((std::vector<std::string>{"abc", "de", "f"}), ReadAll("abcde\nf\n", 4));
}

TEST(RemoveBlanksTest, RemovesBlanksAndTabsOnly) {
  char line[] = " \tKey = {A, B}\t\r\f ";
  EXPECT_EQ(line, RemoveBlanks(line));
  EXPECT_STREQ("Key={A,B}\r\f", line);
  char empty[] = " \t ";
  EXPECT_STREQ("", RemoveBlanks(empty));
}

}  // namespace
