#include "mediactl/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct Parsed {
  bool accepted;
  LabelGeometry geometry;
  OptionMarks marks;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "mediactl_rx4410e");
  Argv argv(args);
  Parsed parsed;
  parsed.accepted = ParseCommandLine(argv.argc(), argv.argv(), &parsed.geometry, &parsed.marks);
  return parsed;
}

std::vector<std::string> AddWith(std::vector<std::string> extra) {
  std::vector<std::string> args{"-P", "RX-4410E", "-n", "L", "-w", "30", "-h", "30"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(ParseCommandLineTest, ValueChecks) {
  static const struct {
    std::vector<std::string> extra;
    bool accepted;
  } kCases[] = {
      {{"-w", "0.5"}, false},
      {{"-w", "abc"}, false},
      {{"-w", "-3"}, false},
      {{"-w", "255.9"}, true},
      {{"-w", "256"}, false},
      {{"-w", "25e1"}, false},  // 25 whole millimetres, 250 decimal
      {{"-w", "2e3"}, false},
      {{"-h", "99999"}, true},
      {{"-h", "100000"}, false},
      {{"-h", "0"}, false},
      {{"-S", "abc"}, true},
      {{"-S", "-1"}, false},
      {{"-S", "3"}, true},
      {{"-S", "4294967295"}, false},
      {{"-g", "0"}, true},
      {{"-g", "-0.1"}, false},
      {{"-m", "0"}, true},
      {{"-o", "0"}, true},
      {{"-t", "0"}, false},
      {{"-b", "0"}, false},
      {{"-l", "0"}, false},
      {{"-r", "0"}, false},
      {{"-t", "abc"}, false},
      {{"-t", "0.1"}, true},
      {{"-x", "1"}, false},
      {{"-", "1"}, false},
      {{"t", "1"}, false},
      {{"-g", ""}, false},
      {{"-g", std::string(99, '1')}, true},
      {{"-g", std::string(100, '1')}, false},
      {{"-n", std::string(99, 'a')}, true},
      {{"-n", std::string(100, 'a')}, false},
      {{"-n", "a/b"}, false},
      {{"-P", std::string(2047, 'q')}, true},
      {{"-P", std::string(2048, 'q')}, false},
      {{"-top", "2"}, true},
      {{"-g"}, false},  // an option without its value
      // Whole and decimal readings of a size must agree to the millimetre.
      {{"-w", "1e2"}, false},
      {{"-h", "1e2"}, false},
      {{"-h", "3.5e1"}, false},
      {{"-w", "62.5"}, true},
      {{"-h", "62.999"}, true},
      {{"-w", "1e0"}, true},
      {{"-h", "2E1x"}, false},
      // Not finite: infinite, not a number, beyond the range of a double.
      {{"-t", "inf"}, false},
      {{"-b", "infinity"}, false},
      {{"-l", "1e400"}, false},
      {{"-r", "NaN"}, false},
      {{"-g", "inf"}, false},
      {{"-g", "nan"}, false},
      {{"-g", "1e400"}, false},
      {{"-g", "-nan"}, false},
      {{"-m", "inf"}, false},
      {{"-m", "nan"}, false},
      {{"-o", "nan"}, false},
      {{"-o", "infinity"}, false},
      {{"-w", "1e400"}, false},
      {{"-g", "1e-400"}, true},  // an underflow is 0 or nearly, still finite
      // The media kind's range is that of its 32-bit field, on the whole
      // reading.
      {{"-S", "4294967297"}, false},
      {{"-S", "-4294967295"}, false},
      {{"-S", "4294967296"}, false},
      {{"-S", "99999999999999999999"}, false},
      {{"-S", "2147483647"}, true},
      {{"-S", "2147483648"}, false},
      // Control characters in a new name would break a line of the label
      // files or reach a terminal raw.
      {{"-n", "tab\there"}, false},
      {{"-n", "carriage\rreturn"}, false},
      {{"-n", "\x1B[31mred"}, false},
      {{"-n", "del\x7F"}, false},
      {{"-n", "\x01"}, false},
      {{"-n", "unit\x1Fsep"}, false},
      {{"-n", "Two\nLines"}, false},
      {{"-n", "with blank ~ and \xC3\xA9"}, true},
  };
  for (const auto& c : kCases) {
    std::string shown;
    for (const std::string& word : c.extra) shown += "[" + word.substr(0, 20) + "]";
    EXPECT_EQ(c.accepted, Parse(AddWith(c.extra)).accepted) << shown;
  }
}

TEST(ParseCommandLineTest, StoresWholeAndDecimalSizes) {
  Parsed p = Parse(AddWith({"-w", "30.7", "-h", "30abc", "-t", "-3e-1x"}));
  ASSERT_FALSE(p.accepted);  // a negative top margin is refused
  p = Parse(AddWith({"-w", "30.7", "-h", "30abc", "-S", " 2", "-m", "5", "-o", "2"}));
  ASSERT_TRUE(p.accepted);
  EXPECT_EQ(30, p.geometry.widthWhole);
  EXPECT_DOUBLE_EQ(30.7, p.geometry.width);
  EXPECT_EQ(30, p.geometry.lengthWhole);
  EXPECT_DOUBLE_EQ(30.0, p.geometry.length);
  EXPECT_EQ(2, p.geometry.mediaKind);
}

TEST(ParseCommandLineTest, LaterOptionReplacesEarlierValue) {
  Parsed p = Parse({"-P", "abc", "-d", "L", "-P", "x"});
  ASSERT_TRUE(p.accepted);
  EXPECT_EQ("x", p.geometry.queueName);
  EXPECT_TRUE(p.marks.removeRequested);
}

TEST(ParseCommandLineTest, Requirements) {
  static const struct {
    std::vector<std::string> args;
    bool accepted;
  } kCases[] = {
      {{"-P", "Q", "-d", "L"}, true},
      {{"-P", "Q", "-d", "a/b"}, true},  // "/" only matters for a record file
      // Names registered before are still removed by name.
      {{"-P", "Q", "-d", "tab\there"}, true},
      {{"-P", "Q", "-d", "\x1B[31mred\x7F"}, true},
      {{"-d", "L", "-w", "30"}, false},  // no queue
      {{"-P", "Q", "-w", "30"}, false},  // neither add nor remove
      {{"-P", "Q", "-n", "L", "-d", "L", "-w", "30", "-h", "30"}, false},
      {{"-P", "Q", "-n", "L", "-w", "30", "-t", "3"}, false},  // only -h gives the length
      {{"-P", "Q", "-n", "L", "-h", "30"}, false},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-S", "2", "-m", "1"}, false},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-S", "2", "-m", "1", "-o", "1"}, true},
      {{"-P", "Q", "-d", "L", "-S", "2"}, false},
      {{"-P", "Q", "-d", "L", "-S", "2", "-o", "0", "-m", "0"}, true},
      {{"-P"}, false},
      {{}, false},
  };
  for (const auto& c : kCases) {
    std::string shown;
    for (const std::string& word : c.args) shown += word + " ";
    EXPECT_EQ(c.accepted, Parse(c.args).accepted) << shown;
  }
}

TEST(MarginRangeTest, SinglePrecisionBounds) {
  static const struct {
    double width;
    double left;
    double right;
    bool fits;
  } kCases[] = {
      {62, 2.552, 3, false},   {62, 2.5521, 3, true}, {62, 3, 31.0, true},
      {62, 3, 31.0001, false}, {56, 40, 40, true},    {56.896, 40, 40, false},
      {56.896, 1, 1, true},    {100, 21.6, 50, true}, {100, 21.5, 21.6, false},
  };
  for (const auto& c : kCases) {
    LabelGeometry g;
    g.width = c.width;
    g.leftMargin = c.left;
    g.rightMargin = c.right;
    MarginRange range;
    EXPECT_EQ(c.fits, MarginsFit(g, &range)) << c.width << " " << c.left << " " << c.right;
  }
  MarginRange range = ComputeMarginRange(62);
  EXPECT_TRUE(range.applies);
  EXPECT_EQ(2.5520000457763672, static_cast<double>(range.lower));
  EXPECT_EQ(31.0, static_cast<double>(range.upper));
  EXPECT_FALSE(ComputeMarginRange(56).applies);
}

TEST(MarginRangeTest, ErrorText) {
  static const struct {
    double width;
    const char* rangeText;
  } kCases[] = {{62, "2.6mm-31.0mm"}, {100, "21.6mm-50.0mm"}, {56.896, "0.0mm-28.4mm"}};
  for (const auto& c : kCases) {
    CapturedStream out;
    DisplayMarginError(out.file(), ComputeMarginRange(c.width));
    EXPECT_EQ(std::string("  Error: New custom paper failed.\n\n  Margin value error:\n"
                          "    The Left Margin [-l] / Right Margin [-r] 's range is ") +
                  c.rangeText + "\n",
              out.Text());
  }
}

}  // namespace
