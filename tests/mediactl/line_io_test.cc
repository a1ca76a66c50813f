#include "mediactl/line_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/regular_file.h"
#include "tests/support/test_support.h"

namespace {

// Every line the reader gives for a file of these contents, and its error.
std::vector<std::string> ReadLines(const std::string& contents, int* error) {
  TempDir dir;
  WriteFile(dir.Join("f"), contents);
  const int fd = open(dir.Join("f").c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  LineReader reader(fd);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(&line)) lines.emplace_back(line);
  *error = reader.error();
  EXPECT_FALSE(reader.Next(&line));  // the end, or a failure, is final
  close(fd);
  return lines;
}

TEST(LineReaderTest, DeliversEveryLineWholeWithItsLineEnd) {
  const std::string longLine = std::string(5000, 'y') + "\n";
  const std::string withNul("a\0b\n", 4);
  // Lines that straddle the first buffer's end, and the longest line.
  const std::string straddling = std::string(64 * 1024 - 3, 's') + "\n";
  const std::string longest = std::string(kMaxLineLength - 1, 'm') + "\n";
  const std::vector<std::vector<std::string>> kCases = {
      {"first\n", "\n", longLine, withNul, "last"},
      {"ab\n", straddling, straddling, "c\n"},
      {"ab\n", longest, "after\n"},
      {std::string(kMaxLineLength, 'u')},  // the longest last line without a line end
      {},
  };
  for (const auto& lines : kCases) {
    std::string contents;
    for (const std::string& line : lines) contents += line;
    int error = -1;
    // Compared without printing: the lines are long.
    EXPECT_TRUE(lines == ReadLines(contents, &error)) << contents.size() << " bytes";
    EXPECT_EQ(0, error) << contents.size() << " bytes";
  }
}

TEST(LineReaderTest, LineLongerThanTheLimitIsADamagedFile) {
  static const struct {
    std::string contents;
    std::vector<std::string> before;  // the lines delivered before the failure
  } kCases[] = {
      {std::string(kMaxLineLength, 'x') + "\n", {}},
      {"a\n" + std::string(kMaxLineLength + 1, 'x'), {"a\n"}},
      {"a\nb\n" + std::string(3 * kMaxLineLength, '\0') + "\nc\n", {"a\n", "b\n"}},
  };
  for (const auto& c : kCases) {
    int error = 0;
    EXPECT_TRUE(c.before == ReadLines(c.contents, &error)) << c.contents.size() << " bytes";
    EXPECT_EQ(kLineTooLongError, error) << c.contents.size();
  }
}

TEST(LineReaderTest, ReadErrorIsToldApartFromTheEnd) {
  TempDir dir;
  const int fd = open(dir.path().c_str(), O_RDONLY);  // a folder opens, but reading fails
  ASSERT_GE(fd, 0);
  LineReader reader(fd);
  std::string_view line = "old";
  EXPECT_FALSE(reader.Next(&line));
  EXPECT_EQ(EISDIR, reader.error());
  EXPECT_EQ("old", line);
  close(fd);
}

}  // namespace
