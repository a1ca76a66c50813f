#include "common/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/regular_file.h"
#include "tests/support/test_support.h"

namespace {

// The texts of the pieces of text, read in pieces of size - 1 bytes, as into
// a line buffer of size bytes.
std::vector<std::string> ReadAll(const std::string& text, int size) {
  TempDir dir;
  WriteFile(dir.Join("f"), text);
  const FileDescriptor file(open(dir.Join("f").c_str(), O_RDONLY));
  std::vector<std::string> lines;
  LineReader pieces(file.get(), LineRule::kPieces, static_cast<size_t>(size) - 1);
  std::string_view piece;
  while (pieces.Next(&piece)) lines.emplace_back(piece);
  return lines;
}

TEST(LinePiecesTest, LinesWithoutLineFeedCarriageReturnKept) {
  EXPECT_EQ((std::vector<std::string>{"a", "", "b\r", "last"}), ReadAll("a\n\nb\r\nlast", 1024));
  EXPECT_TRUE(ReadAll("", 1024).empty());
}

TEST(LinePiecesTest, LongLinesComeInPieces) {
  const std::string line(1023, 'x');
  EXPECT_EQ((std::vector<std::string>{line, "", "y"}), ReadAll(line + "\ny\n", 1024));
  EXPECT_EQ((std::vector<std::string>{line, "z", "y"}), ReadAll(line + "z\ny\n", 1024));
  EXPECT_EQ((std::vector<std::string>{"abc", "de", "f"}), ReadAll("abcde\nf\n", 4));
}

TEST(LinePiecesTest, AWholeLineBeyondTheLimitEndsTheReading) {
  static const struct {
    std::string text;
    int size;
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
    const FileDescriptor file(open(dir.Join("f").c_str(), O_RDONLY));
    ASSERT_LE(0, file.get());
    LineReader lines(file.get(), LineRule::kPieces, static_cast<size_t>(c.size) - 1);
    std::string_view text;
    size_t pieces = 0;
    while (lines.Next(&text)) ++pieces;
    EXPECT_EQ(c.pieces, pieces) << c.text.size() << " bytes, buffer " << c.size;
    EXPECT_EQ(c.failed, lines.failed()) << c.text.size() << " bytes, buffer " << c.size;
  }
}

TEST(LinePiecesTest, TextsEndAtNulsAcrossBlocks) {
  // Lines of many lengths, some with NULs (also two in a row, at a piece's
  // end and at a line's start), over several read blocks: each piece's text
  // is what a C text copied from the piece would be.
  std::string text;
  unsigned seed = 1;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  while (text.size() < 300 * 1024) {
    std::string line(next() % 1500, 'x');
    for (unsigned n = next() % 4; n > 0 && !line.empty(); --n) line[next() % line.size()] = '\0';
    if (next() % 8 == 0 && line.size() > 1023) line[1022] = '\0';
    text += line + "\n";
  }
  std::vector<std::string> expected;
  for (size_t start = 0; start < text.size();) {
    const size_t lineFeed = text.find('\n', start);
    const std::string line = text.substr(start, lineFeed - start);
    size_t at = 0;
    do {
      const std::string piece = line.substr(at, 1023);
      expected.push_back(piece.substr(0, piece.find('\0')));
      at += 1023;
    } while (at < line.size() || (at == line.size() && line.size() % 1023 == 0 && at > 0));
    start = lineFeed + 1;
  }
  EXPECT_EQ(expected, ReadAll(text, 1024));
}

// Every line the reader gives for a file of these contents, and its error.
std::vector<std::string> ReadLines(const std::string& contents, int* error) {
  TempDir dir;
  WriteFile(dir.Join("f"), contents);
  const int fd = open(dir.Join("f").c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  LineReader reader(fd, LineRule::kWholeLines);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(&line)) lines.emplace_back(line);
  *error = reader.error();
  EXPECT_FALSE(reader.Next(&line));  // the end, or a failure, is final
  close(fd);
  return lines;
}

TEST(WholeLinesTest, DeliversEveryLineWholeWithItsLineEnd) {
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

TEST(WholeLinesTest, LineLongerThanTheLimitIsADamagedFile) {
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

// The files of a tree are others' to write, and one may grow while it is
// read: past kMaxTreeFileSize bytes the reading ends as for a damaged file,
// by either rule, and memory stays bounded.
TEST(LineReaderTest, AFileGrownPastTheTreeLimitEndsTheReading) {
  TempDir dir;
  const std::string line = std::string(511, 'x') + "\n";  // one piece by either rule
  std::string text;
  text.reserve(static_cast<size_t>(kMaxTreeFileSize));
  while (text.size() < static_cast<size_t>(kMaxTreeFileSize)) text += line;
  WriteFile(dir.Join("whole"), text);
  WriteFile(dir.Join("grown"), text + line);
  for (LineRule rule : {LineRule::kWholeLines, LineRule::kPieces}) {
    for (const char* name : {"whole", "grown"}) {
      const FileDescriptor file(open(dir.Join(name).c_str(), O_RDONLY));
      LineReader reader(file.get(), rule);
      size_t bytes = 0;
      std::string_view piece;
      while (reader.Next(&piece)) bytes += piece.size() + (rule == LineRule::kPieces ? 1 : 0);
      const bool grown = std::string(name) == "grown";
      EXPECT_EQ(grown ? EFBIG : 0, reader.error()) << name;
      EXPECT_LE(bytes, static_cast<size_t>(kMaxTreeFileSize)) << name;
      if (!grown) {
        EXPECT_EQ(text.size(), bytes) << name;
      }
    }
  }
}

TEST(WholeLinesTest, ReadErrorIsToldApartFromTheEnd) {
  TempDir dir;
  const int fd = open(dir.path().c_str(), O_RDONLY);  // a folder opens, but reading fails
  ASSERT_GE(fd, 0);
  LineReader reader(fd, LineRule::kWholeLines);
  std::string_view line = "old";
  EXPECT_FALSE(reader.Next(&line));
  EXPECT_EQ(EISDIR, reader.error());
  EXPECT_EQ("old", line);
  close(fd);
}

}  // namespace
