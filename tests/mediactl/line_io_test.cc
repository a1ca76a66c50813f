#include "mediactl/line_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "tests/support/test_support.h"

namespace {

TEST(FreadLineStringTest, DeliversEveryLineWholeWithItsLineEnd) {
  const std::string longLine = std::string(5000, 'y') + "\n";
  const std::string withNul("a\0b\n", 4);
  const std::vector<std::string> lines = {"first\n", "\n", longLine, withNul, "last"};
  TempDir dir;
  std::string contents;
  for (const std::string& line : lines) contents += line;
  WriteFile(dir.Join("f"), contents);

  FILE* in = fopen(dir.Join("f").c_str(), "r");
  ASSERT_NE(nullptr, in);
  std::string line;
  for (const std::string& expected : lines) {
    EXPECT_EQ(expected.size(), fread_line_string(&line, in));
    EXPECT_EQ(expected, line);
  }
  EXPECT_EQ(0u, fread_line_string(&line, in));
  EXPECT_EQ("", line);
  EXPECT_FALSE(ferror(in));
  fclose(in);
}

TEST(FreadLineStringTest, ReadErrorIsToldApartFromTheEnd) {
  TempDir dir;
  FILE* in = fopen(dir.path().c_str(), "r");  // a folder opens, but reading fails
  ASSERT_NE(nullptr, in);
  std::string line = "old";
  errno = 0;
  EXPECT_EQ(0u, fread_line_string(&line, in));
  EXPECT_TRUE(ferror(in));
  EXPECT_EQ(EISDIR, errno);
  fclose(in);
}

}  // namespace
