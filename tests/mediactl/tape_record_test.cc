/*
 * Checks the fixed-size binary record built for a label: its rounding, its bytes, the limits of
 * its fields and its save to disk. Label() makes a geometry from millimetre values, Record() turns
 * it into a full file image, and Expected() builds the image to compare it with. The save tests
 * pass the same image, less its header, through Save(), which opens the model's folders below a
 * temporary root and writes the record. Overflow detection is tested apart from filling, because
 * FillTapeRecord() gives no sign that a value did not fit.
 */
#include "mediactl/tape_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mediactl/numeric.h"
#include "tests/support/test_support.h"

namespace {

TEST(RoundOffTest, HalfAwayFromZero) {
  static const struct {
    int64_t value;
    uint64_t digits;
    int64_t expected;
  } kCases[] = {
      {14, 1, 1},   {15, 1, 2},     {-14, 1, -1},   {-15, 1, -2}, {1499, 3, 1},
      {1500, 3, 2}, {-1500, 3, -2}, {-1499, 3, -1}, {0, 3, 0},    {12345, 0, 12345},
      {-7, 0, -7},  {3543, 1, 354}, {17716, 3, 18},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, RoundOff(c.value, c.digits)) << c.value << " " << c.digits;
  }
}

// Sizes are in millimetres. The cases pass them by position, so a swapped pair of margins still
// compiles; the order is width, length, gap, top, bottom, left, right, then the media kind.
LabelGeometry Label(double width, double length, double gap, double top, double bottom, double left,
                    double right, int kind, double mark = 0, double markOffset = 0) {
  LabelGeometry g;
  g.model = "rx4410e";
  g.labelName = "Papar_Name";
  g.width = width;
  g.length = length;
  // The whole parts are stored beside the exact sizes. A plain cast of an infinite or huge double
  // to an integer is undefined, and the overflow cases pass an infinite length.
  g.widthWhole = TruncToInt64OrMin(width);  // defined for any value the cases give
  g.lengthWhole = TruncToInt64OrMin(length);
  g.gap = gap;
  g.topMargin = top;
  g.bottomMargin = bottom;
  g.leftMargin = left;
  g.rightMargin = right;
  g.mediaKind = kind;
  g.mark = mark;
  g.markOffset = markOffset;
  // At 300 dots per inch a millimetre is about 11.81 dots, which the dot counts in these tests
  // rest on: 30 mm is 354, 3 mm is 35 and 1.5 mm is 18.
  g.resolution = 300.0;
  g.headDots = 672.0;
  return g;
}

// The whole 132-byte file image of a geometry.
std::vector<uint8_t> Record(const LabelGeometry& g) {
  std::vector<uint8_t> record(kTapeHeaderSize + kTapeBodySize, 0);
  memcpy(record.data(), kTapeHeader, kTapeHeaderSize);
  // The body is filled in place behind the header, so an offset in the file image is the body
  // offset plus kTapeHeaderSize. The indexes used in the tests are offsets in the file image.
  FillTapeRecord(g, record.data() + kTapeHeaderSize);
  return record;
}

// Builds the expected image: every byte 0 except the ones given.
std::vector<uint8_t> Expected(std::initializer_list<uint8_t> first17, const char* textMm,
                              std::initializer_list<uint8_t> inch,
                              std::initializer_list<uint8_t> last16) {
  // The size is written out rather than taken from the constants. If the header or body size
  // changes, the vectors differ in length and the comparison fails.
  std::vector<uint8_t> record(132, 0);
  std::copy(first17.begin(), first17.end(), record.begin());
  // strlen leaves out the terminator, and the bytes after the text are zero already. Stale bytes
  // behind a short text in the real record would therefore show as a difference.
  memcpy(record.data() + 82, textMm, strlen(textMm));
  std::copy(inch.begin(), inch.end(), record.begin() + 98);
  std::copy(last16.begin(), last16.end(), record.begin() + 116);
  return record;
}

TEST(FillTapeRecordTest, WorkedRecords) {
  // The three records cover media kinds 1, 2 and 0 in that order. Each comparison takes in all 132
  // bytes, so a value that strays into an unused place fails as well.
  EXPECT_EQ(
      Expected({0x1B, 0x69, 0x55, 0x77, 0x01, 0x3F, 0x05, 0x1E, 0x1E, 0x00, 0x00, 0xB0, 0x00, 0x3E,
                0x01, 0x1C, 0x01},
               "30mm x 30mm", {0x31, 0x2E, 0x32, 0x22, 0x20, 0x78, 0x20, 0x31, 0x2E, 0x32, 0x22},
               {0x85, 0x01, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x00, 0x00,
                0x00, 0x00}),
      Record(Label(30, 30, 3, 3, 3, 1.5, 1.5, 1)))
      << "die-cut label";
  EXPECT_EQ(
      Expected({0x1B, 0x69, 0x55, 0x77, 0x01, 0x3F, 0x05, 0x3E, 0x64, 0x00, 0x00, 0x05, 0x00, 0x96,
                0x02, 0x57, 0x04},
               "62mm x 100mm", {0x32, 0x2E, 0x34, 0x22, 0x20, 0x78, 0x20, 0x33, 0x2E, 0x39, 0x22},
               {0x9D, 0x04, 0x00, 0x00, 0x23, 0x00, 0x18, 0x00, 0x3B, 0x00, 0x02, 0x23, 0x00, 0x00,
                0x00, 0x00}),
      Record(Label(62, 100, 0, 3, 3, 3, 3, 2, 5, 2)))
      << "media with marks";
  EXPECT_EQ(Expected({0x1B, 0x69, 0x55, 0x77, 0x01, 0x3F, 0x04, 0x3E, 0x28, 0x00, 0x00, 0x05, 0x00,
                      0x96, 0x02, 0x00, 0x00},
                     "62mm", {0x32, 0x2E, 0x34, 0x22},
                     {0x00, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x00,
                      0x00, 0x00, 0x00}),
            Record(Label(62, 40, 2, 3, 3, 3, 3, 0)))
      << "continuous length tape";
}

TEST(FillTapeRecordTest, KindAboveTwoIsDieCutWithCodeZero) {
  std::vector<uint8_t> dieCut = Record(Label(30, 30, 3, 3, 3, 1.5, 1.5, 1));
  std::vector<uint8_t> kind3 = Record(Label(30, 30, 3, 3, 3, 1.5, 1.5, 3));
  EXPECT_EQ(1, dieCut[126]);
  EXPECT_EQ(0, kind3[126]);
  // Byte 126 is evened out first so that the comparison proves the rest of the two records equal:
  // kind 3 follows the die-cut layout and differs in its code alone.
  kind3[126] = 1;
  EXPECT_EQ(dieCut, kind3);
}

TEST(FillTapeRecordTest, NegativePrintWidthIsTwosComplement) {
  // 10 mm wide with 6 mm margins: 118 - 71 - 71 = -24 dots.
  std::vector<uint8_t> record = Record(Label(10, 30, 0, 1, 1, 6, 6, 1));
  // The print width is stored low byte first. As 16 bits, -24 is 0xFFE8, so 0xE8 comes at 13 and
  // 0xFF at 14.
  EXPECT_EQ(0xE8, record[13]);
  EXPECT_EQ(0xFF, record[14]);
}

TEST(FillTapeRecordTest, OutOfRangeValuesDoNotTrap) {
  // Nonsense margins are accepted for narrow labels; the record takes the
  // low bits of whatever the arithmetic gives, without undefined behaviour.
  Record(Label(30, 30, 1e300, 1e300, 1e300, 1e300, 1e300, 1));
  // There is nothing to compare here: the test passes if filling returns. The second call sends
  // huge values of both signs through the mark fields, which the first leaves at 0.
  Record(Label(30, 30, 0, 1, 1, 1, 1, 2, 1e300, -1e300));
}

// When several fields are too large, the first one found is reported, so the order of the checks
// is part of what the table fixes. A 6000 mm label with a gap gives kLength rather than
// kLengthWithGap, and a 6000 mm left margin gives kLeftMargin although the width less margins does
// not fit either.
TEST(FindRecordOverflowTest, EveryFieldKeepsItsValueWhole) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  static const struct {
    const char* what;
    // The pairs around a limit show where it lies. 5548.7 mm rounds to 65536 dots, one too many. A
    // 1 mm gap adds 12 dots to 65535 and overflows for kind 1, but not for kind 2, whose length is
    // kept without the gap. Two side margins of 3000 mm fit alone at 35433 dots each, yet 354 less
    // both is -70512, too low for a signed 16-bit field.
    LabelGeometry label;
    RecordOverflow overflow;  // the first the record cannot hold
  } kCases[] = {
      {"the help text's example", Label(30, 30, 3, 3, 3, 1.5, 1.5, 1), RecordOverflow::kNone},
      {"media with marks", Label(62, 100, 0, 3, 3, 3, 3, 2, 5, 2), RecordOverflow::kNone},
      {"negative print width", Label(10, 30, 0, 1, 1, 6, 6, 1), RecordOverflow::kNone},
      {"widest label", Label(255.9, 30, 0, 1, 1, 100, 100, 1), RecordOverflow::kNone},
      // 16-bit dot fields at 300 dots per inch: 65535 dots are 5548.6 mm.
      {"tape of 5548.6 mm", Label(30, 5548.6, 0, 1, 1, 1, 1, 0), RecordOverflow::kNone},
      {"tape of 5548.7 mm", Label(30, 5548.7, 0, 1, 1, 1, 1, 0), RecordOverflow::kLength},
      {"label of 5548.6 mm", Label(30, 5548.6, 0, 1, 1, 1, 1, 1), RecordOverflow::kNone},
      {"label of 5548.6 mm and a gap", Label(30, 5548.6, 1, 1, 1, 1, 1, 1),
       RecordOverflow::kLengthWithGap},
      {"marked label of 5548.6 mm and a gap", Label(30, 5548.6, 1, 1, 1, 1, 1, 2),
       RecordOverflow::kNone},
      {"label of 4200 mm", Label(62, 4200, 3, 3, 3, 3, 3, 1), RecordOverflow::kNone},
      {"label of 6000 mm", Label(30, 6000, 3, 3, 3, 1.5, 1.5, 1), RecordOverflow::kLength},
      {"gap of 6000 mm", Label(30, 30, 6000, 3, 3, 1.5, 1.5, 1), RecordOverflow::kGap},
      {"gap of 6000 mm on tape", Label(30, 30, 6000, 3, 3, 1.5, 1.5, 0), RecordOverflow::kGap},
      {"top margin of 6000 mm", Label(30, 30, 3, 6000, 3, 1.5, 1.5, 1), RecordOverflow::kTopMargin},
      {"bottom margin of 6000 mm", Label(30, 30, 3, 3, 6000, 1.5, 1.5, 0),
       RecordOverflow::kBottomMargin},
      {"left margin of 6000 mm", Label(30, 30, 3, 3, 3, 6000, 1.5, 1), RecordOverflow::kLeftMargin},
      {"side margins of 3000 mm", Label(30, 30, 3, 3, 3, 3000, 3000, 1),
       RecordOverflow::kWidthLessMargins},
      {"top and bottom of 3000 mm", Label(30, 30, 3, 3000, 3000, 1, 1, 1),
       RecordOverflow::kLengthLessMargins},
      {"mark of 6000 mm", Label(30, 30, 0, 1, 1, 1, 1, 2, 6000, 2), RecordOverflow::kMark},
      {"mark offset of 6000 mm", Label(30, 30, 0, 1, 1, 1, 1, 2, 5, 6000),
       RecordOverflow::kMarkOffset},
      {"length of 99999 mm", Label(30, 99999, 0, 1, 1, 1, 1, 0), RecordOverflow::kLength},
      {"width of 256 mm", Label(256, 30, 0, 1, 1, 100, 100, 1), RecordOverflow::kWidth},
      {"infinite length", Label(30, kInf, 0, 1, 1, 1, 1, 0), RecordOverflow::kLength},
      {"gap not a number", Label(30, 30, kNan, 1, 1, 1, 1, 1), RecordOverflow::kGap},
      {"margin not a number", Label(30, 30, 0, 1, 1, kNan, 1, 1), RecordOverflow::kLeftMargin},
      {"mark infinite", Label(30, 30, 0, 1, 1, 1, 1, 2, kInf, 2), RecordOverflow::kMark},
      {"huge margin", Label(30, 30, 0, 1e300, 1, 1, 1, 1), RecordOverflow::kTopMargin},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.overflow, FindRecordOverflow(c.label)) << c.what;
  }
}

// Saves the record of g in the tree below root, as mediactl does once it
// holds the model's lock.
bool Save(const LabelGeometry& g, const uint8_t* body, const std::string& root, std::string* path,
          FileError* failure) {
  ModelFolders folders;
  // The folders must be open before the save can use them. If opening fails, the save is skipped
  // and failure holds the reason from Open().
  return folders.Open(root, g.model, failure) && SaveTapeRecord(g, body, &folders, path, failure);
}

TEST(SaveTapeRecordTest, WritesAndReplacesTheWholeRecord) {
  TempDir tree;
  MakeDirs(tree.Join("rx4410e/inf/customtape"));
  LabelGeometry g = Label(30, 30, 3, 3, 3, 1.5, 1.5, 1);
  std::string path;
  FileError failure;
  // The vector returned by Record() is a temporary. It lives until the whole expression has been
  // evaluated, so the pointer into it is good for the length of the call.
  ASSERT_TRUE(Save(g, Record(g).data() + kTapeHeaderSize, tree.root(), &path, &failure));
  EXPECT_EQ(tree.Join("rx4410e/inf/customtape/Papar_Name.bin"), path);
  std::vector<uint8_t> first = Record(g);
  EXPECT_EQ(std::string(first.begin(), first.end()), ReadFile(path));

  // The old content is longer than a record, so a save that wrote over it without replacing the
  // file would leave a tail of x bytes.
  WriteFile(path, std::string(500, 'x'));
  LabelGeometry tape = Label(62, 40, 2, 3, 3, 3, 3, 0);
  std::vector<uint8_t> second = Record(tape);
  ASSERT_TRUE(Save(tape, second.data() + kTapeHeaderSize, tree.root(), &path, &failure));
  EXPECT_EQ(std::string(second.begin(), second.end()), ReadFile(path));
  // A single name in the folder shows that the save left no temporary file behind.
  EXPECT_EQ(std::vector<std::string>{"Papar_Name.bin"},
            ListDir(tree.Join("rx4410e/inf/customtape")));
}

TEST(SaveTapeRecordTest, MissingFolderFailsWithItsReason) {
  TempDir tree;
  MakeDirs(tree.Join("rx4410e/inf"));
  LabelGeometry g = Label(30, 30, 3, 3, 3, 1.5, 1.5, 1);
  std::string path;
  FileError failure;
  EXPECT_FALSE(Save(g, Record(g).data() + kTapeHeaderSize, tree.root(), &path, &failure));
  EXPECT_STREQ(strerror(ENOENT), FileErrorReason(failure));
  // The path is set even though the save failed, so a caller can name the file in its message.
  EXPECT_EQ(tree.Join("rx4410e/inf/customtape/Papar_Name.bin"), path);
  // The record is named, whichever step of its save failed.
  EXPECT_EQ(path, failure.path.view());
  EXPECT_STREQ(kActionWrite, failure.action);
}

// A record the tree may not hold in its place is refused with the reason
// the tree's checks give, not only the error number.
TEST(SaveTapeRecordTest, RefusedRecordFailsWithTheRefusalsReason) {
  TempDir tree;
  MakeDirs(tree.Join("rx4410e/inf/customtape"));
  const std::string path = tree.Join("rx4410e/inf/customtape/Papar_Name.bin");
  WriteFile(path, std::string(132, 'e'));
  // The second name lies outside the record's folder and raises the link count of the record to
  // two, which is what the save refuses.
  ASSERT_EQ(0, link(path.c_str(), tree.Join("second").c_str()));
  LabelGeometry g = Label(30, 30, 3, 3, 3, 1.5, 1.5, 1);
  std::string written;
  FileError failure;
  EXPECT_FALSE(Save(g, Record(g).data() + kTapeHeaderSize, tree.root(), &written, &failure));
  EXPECT_STREQ(kReasonHardLink, failure.reason);
  EXPECT_STREQ(kActionWrite, failure.action);
  EXPECT_EQ(std::string(132, 'e'), ReadFile(path));
}

TEST(SaveTapeRecordTest, FailedWriteKeepsTheEarlierRecord) {
  TempDir tree;
  MakeDirs(tree.Join("rx4410e/inf/customtape"));
  const std::string path = tree.Join("rx4410e/inf/customtape/Papar_Name.bin");
  const std::string earlier(132, 'e');
  WriteFile(path, earlier);
  LabelGeometry g = Label(30, 30, 3, 3, 3, 1.5, 1.5, 1);
  std::vector<uint8_t> record = Record(g);

  // Exit codes of the child: 0 when the save failed with EFBIG.
  enum { kChildOk = 0, kChildWrongResult, kChildWrongReason };
  // The size limit holds for the whole process, so it is set in a child to spare the later tests.
  // The child reports through its exit code, since a failed expectation there would not count in
  // the parent.
  const ProcessResult child = RunInChild([&] {
    // 64 bytes is less than the 132 of a record, so the write cannot complete.
    LimitFileSize(64);
    std::string written;
    FileError failure;
    if (Save(g, record.data() + kTapeHeaderSize, tree.root(), &written, &failure) ||
        written != path) {
      return int{kChildWrongResult};
    }
    // The braces make each return an int, which gives the lambda one return type.
    return strcmp(strerror(EFBIG), FileErrorReason(failure)) == 0 ? int{kChildOk}
                                                                  : int{kChildWrongReason};
  });
  // Writing past the limit raises SIGXFSZ, whose default action ends the process. No signal here
  // means the failure came back as an error the save could report.
  ASSERT_EQ(0, child.killedBy) << "child ended by signal " << child.killedBy;
  EXPECT_EQ(kChildOk, child.status);
  EXPECT_EQ(earlier, ReadFile(path));
  // The failed save must also clear away whatever it had begun to write.
  EXPECT_EQ(std::vector<std::string>{"Papar_Name.bin"},
            ListDir(tree.Join("rx4410e/inf/customtape")));
}

}  // namespace
