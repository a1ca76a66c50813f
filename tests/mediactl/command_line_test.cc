/*
 * Feeds argument lists to the parser and checks which are accepted, what is stored and how
 * refusals are worded. Parse puts a program name in front and returns the result as a value;
 * AddWith starts from a complete add request, so a case needs only the option it is about.
 * Checking happens in stages: ParseCommandLine reads the options and tests which ones go together,
 * CheckRecordHolds applies limits on sizes and their sums, and MarginsFit comes last. The test of
 * the later stages therefore uses lines that the parser accepts. Other tests cover help requests,
 * the bounds of the margin range and the printing of errors.
 */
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
  std::string refusal;
};

Parsed Parse(std::vector<std::string> args) {
  // The parser expects the program name at index 0, so the cases list only what follows it.
  args.insert(args.begin(), "mediactl_rx4410e");
  Argv argv(args);
  Parsed parsed;
  parsed.accepted =
      ParseCommandLine(argv.argc(), argv.argv(), &parsed.geometry, &parsed.marks, &parsed.refusal);
  // The texts in marks point into argv and go with it: only the flags count
  // from here on.
  return parsed;
}

std::vector<std::string> AddWith(std::vector<std::string> extra) {
  // The extra options come after valid ones and replace their values. A case such as -w 0.5 thus
  // fails on its own value and not because a required option is missing.
  std::vector<std::string> args{"-P", "RX-4410E", "-n", "L", "-w", "30", "-h", "30"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(ParseCommandLineTest, ValueChecks) {
  // ParseCommandLine alone decides here, so -h 99999 passes although the record limit in
  // RefusalsOfRecordAndMargins is 5548.6 mm. Upper bounds of width and length are exclusive: 255.9
  // passes and 256 does not. Limits on text count the typed bytes, so 99 ones are accepted as a
  // gap and 100 are refused. An option may be spelled longer, as in -top. Some of the refused
  // media kinds would look valid if cut to 32 bits: 4294967297 would become 1.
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
      {{"-S", "abc"}, false},  // read whole: no number is no kind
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
      {{"-w", "1e0"}, false},  // no exponents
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
      {{"-g", "1e-400"}, false},                          // no exponents
      {{"-g", "0." + std::string(90, '0') + "1"}, true},  // nearly 0, still finite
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
    // Words are cut to 20 characters so that a failure with an argument of 2048 bytes stays
    // readable.
    for (const std::string& word : c.extra) shown += "[" + word.substr(0, 20) + "]";
    EXPECT_EQ(c.accepted, Parse(AddWith(c.extra)).accepted) << shown;
  }
}

TEST(ParseCommandLineTest, StoresWholeAndDecimalSizes) {
  Parsed p = Parse(AddWith({"-w", "30.7", "-h", "30", "-t", "-0.3"}));
  ASSERT_FALSE(p.accepted);  // a negative top margin is refused
  // Digits on one side of the point are enough, so 30. and .5 are numbers, while a lone point is
  // refused in NumbersAreReadWhole.
  p = Parse(AddWith({"-w", "30.7", "-h", "30.", "-S", "2", "-m", "5", "-o", ".5"}));
  ASSERT_TRUE(p.accepted) << p.refusal;
  // The whole reading is cut, not rounded: 30.7 gives 30, where rounding would give 31.
  EXPECT_EQ(30, p.geometry.widthWhole);
  EXPECT_DOUBLE_EQ(30.7, p.geometry.width);
  EXPECT_EQ(30, p.geometry.lengthWhole);
  EXPECT_DOUBLE_EQ(30.0, p.geometry.length);
  EXPECT_EQ(2, p.geometry.mediaKind);
  EXPECT_DOUBLE_EQ(0.5, p.geometry.markOffset);
  EXPECT_EQ("", p.refusal);
}

// A typo must not become another label: every number is read whole.
TEST(ParseCommandLineTest, NumbersAreReadWhole) {
  static const char* const kOptions[] = {"-w", "-h", "-g", "-t", "-b",
                                         "-l", "-r", "-S", "-m", "-o"};
  static const char* const kValues[] = {"30abc", "3O",  "1 ",  " 1",    "+1",   "1e1", "abc",
                                        "inf",   "nan", "1,5", "1.2.3", "0x10", "-",   "."};
  // Fourteen texts on ten options make 140 lines. Among the texts are 3O with a capital letter O,
  // a blank at either end, a plus sign and a decimal comma, none of which may be skipped or taken
  // as the end of the number.
  for (const char* option : kOptions) {
    for (const char* value : kValues) {
      const Parsed p = Parse(AddWith({option, value}));
      EXPECT_FALSE(p.accepted) << option << " [" << value << "]";
      // find gives 0 only when the text stands at the very start, so the refusal must open with
      // the option and the value exactly as typed, including the blank in the cases that have one.
      EXPECT_EQ(0u, p.refusal.find(std::string(option) + " " + value + ": "))
          << option << " [" << value << "] " << p.refusal;
    }
  }
}

TEST(ParseCommandLineTest, RefusalsNameTheFirstArgumentRefused) {
  // The parser walks the line from left to right and takes the next word as the value even if it
  // starts with a dash, hence -g -1 is a bad gap and not an unknown option. Refusals repeat the
  // option as typed, such as -width, and show an empty word as two quotation marks. Which options
  // go together is tested after the walk, so a bad value is reported ahead of a missing option. A
  // null refusal marks the case whose text is put together in the loop.
  static const struct {
    std::vector<std::string> args;
    const char* refusal;
  } kCases[] = {
      {{"-P"}, "-P needs a value"},
      {{"-P", "Q", "-d", "L", "-g"}, "-g needs a value"},
      {{"-x", "1"},
       "-x: unknown option; the options are -P, -n, -d, -w, -h, -g, -t, -b, -l, -r, "
       "-S, -m and -o"},
      {{"--help", "-P"},
       "--help: unknown option; the options are -P, -n, -d, -w, -h, -g, -t, -b, "
       "-l, -r, -S, -m and -o"},
      {{"-", "1"},
       "-: unknown option; the options are -P, -n, -d, -w, -h, -g, -t, -b, -l, -r, "
       "-S, -m and -o"},
      {{""},
       "\"\": unknown option; the options are -P, -n, -d, -w, -h, -g, -t, -b, -l, -r, -S, "
       "-m and -o"},
      // The first refused wins, whatever follows.
      {{"-P", "Q", "-w", "0", "-x", "1", "-h"},
       "-w 0: the width must be a number from 1 to under "
       "256 mm"},
      {{"-P", "Q", "-width", "256"},
       "-width 256: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-w", "30abc"}, "-w 30abc: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-w", "0.5"}, "-w 0.5: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-h", "100000"},
       "-h 100000: the length must be a number from 1 to under "
       "100000 mm"},
      {{"-P", "Q", "-g", "-1"}, "-g -1: the gap must be a number of 0 mm or more"},
      {{"-P", "Q", "-g", ""}, "-g \"\": the gap must be a number of 0 mm or more"},
      {{"-P", "Q", "-g", std::string(100, '1')},
       "-g 1111111111111111111111111111111111111111111111111"
       "111111111111111111111111111111111111111111111111111"
       ": a value must be at most 99 bytes"},
      {{"-P", "Q", "-t", "0"}, "-t 0: the top margin must be a number above 0 mm"},
      {{"-P", "Q", "-b", "0"}, "-b 0: the bottom margin must be a number above 0 mm"},
      {{"-P", "Q", "-l", "0"}, "-l 0: the left margin must be a number above 0 mm"},
      {{"-P", "Q", "-r", "0"}, "-r 0: the right margin must be a number above 0 mm"},
      {{"-P", "Q", "-S", "abc"},
       "-S abc: the media kind must be a whole number from 0 to "
       "2147483647 (0 continuous tape, 1 die-cut label, 2 media with "
       "marks)"},
      {{"-P", "Q", "-S", "2147483648"},
       "-S 2147483648: the media kind must be a whole number from "
       "0 to 2147483647 (0 continuous tape, 1 die-cut label, 2 "
       "media with marks)"},
      {{"-P", "Q", "-m", "-0.1"}, "-m -0.1: the mark must be a number of 0 mm or more"},
      {{"-P", "Q", "-o", "x"}, "-o x: the mark offset must be a number of 0 mm or more"},
      {{"-P", std::string(2048, 'q')}, nullptr},  // checked below
      {{"-P", "Q", "-n", "a/b"},
       "-n a/b: the label name must be 1 to 99 bytes, without '/' or "
       "control characters"},
      {{"-P", "Q", "-n", ""},
       "-n \"\": the label name must be 1 to 99 bytes, without '/' or "
       "control characters"},
      {{"-P", "Q", "-d", ""}, "-d \"\": the label name must be 1 to 99 bytes"},
      // The requirements, in the order they are tested.
      {{"-d", "L", "-w", "30"}, "-P queue is required"},
      {{"-P", "Q", "-w", "30"}, "-n name or -d name is required"},
      {{"-P", "Q", "-n", "L", "-d", "L", "-w", "30", "-h", "30"}, "-n and -d cannot go together"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-t", "3"}, "-n needs -w and -h"},
      {{"-P", "Q", "-n", "L", "-h", "30"}, "-n needs -w and -h"},
      {{"-P", "Q", "-d", "L", "-S", "2", "-m", "1"}, "-S 2 needs -m and -o"},
  };
  for (const auto& c : kCases) {
    std::string shown;
    for (const std::string& word : c.args) shown += word.substr(0, 20) + " ";
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.accepted) << shown;
    if (c.refusal != nullptr) {
      EXPECT_EQ(c.refusal, p.refusal) << shown;
    } else {
      // The refusal repeats the queue name in full, all 2048 bytes, so the expected text is built
      // from the argument.
      EXPECT_EQ("-P " + c.args[1] + ": the queue name must be 1 to 2047 bytes", p.refusal);
    }
  }
}

TEST(IsHelpRequestTest, ProgramNameAloneOrHelp) {
  // Help is requested by no argument at all or by the single word --help in just this spelling; -h
  // is the length option and does not count. ParseCommandLine refuses an empty line and treats
  // --help as an unknown option, so a caller has to ask IsHelpRequest first.
  static const struct {
    std::vector<std::string> args;
    bool help;
  } kCases[] = {
      {{}, true},          {{"--help"}, true},        {{"-help"}, false},   {{"-h"}, false},
      {{"--HELP"}, false}, {{"--help", "-P"}, false}, {{"-P", "Q"}, false},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> all{"mediactl_rx4410e"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    Argv argv(all);
    EXPECT_EQ(c.help, IsHelpRequest(argv.argc(), argv.argv())) << all.size();
  }
}

TEST(ParseCommandLineTest, LaterOptionReplacesEarlierValue) {
  // The second -P is shorter than the first, so the comparison below would also notice a rest of
  // abc left behind the x.
  Parsed p = Parse({"-P", "abc", "-d", "L", "-P", "x"});
  ASSERT_TRUE(p.accepted);
  EXPECT_EQ("x", p.geometry.queueName);
  EXPECT_TRUE(p.marks.removeRequested);
}

TEST(ParseCommandLineTest, Requirements) {
  // What counts is that an option was given, not its value: -S 2 with -m 0 and -o 0 is accepted,
  // while -S 2 with either of them absent is refused, for a removal as well as for an addition. A
  // removal needs only the queue and the name, and the name may hold a slash or control characters
  // that -n refuses.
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

// The refusals after the walk of the line: what the record cannot hold,
// and side margins outside the range, each naming the values as typed.
TEST(ParseCommandLineTest, RefusalsOfRecordAndMargins) {
  // The record limits also cover sums. -h 5000 and -g 1000 each stay under 5548.6 mm but make 6000
  // together. Side margins of 3000 each exceed a width of 30 by 5970, more than the 2774 allowed.
  // With -w 1, a left margin of 5530 lies 5529.5 beyond half the width, more than 5520. The margin
  // range for -w 100 begins at 21.552, shown as 21.6, and ends at 50; a side margin that was not
  // given is refused as "no -l" or "no -r".
  static const struct {
    std::vector<std::string> extra;  // after -P Q -n L
    const char* refusal;
  } kCases[] = {
      {{"-w", "30", "-h", "6000"},
       "-h 6000: the length must be at most 5548.6 mm, the most the label's record holds"},
      {{"-w", "30", "-h", "30", "-g", "6000"},
       "-g 6000: the gap must be at most 5548.6 mm, the most the label's record holds"},
      {{"-w", "30", "-h", "30", "-t", "6000"},
       "-t 6000: the top margin must be at most 5548.6 mm, the most the label's record holds"},
      {{"-w", "30", "-h", "30", "-r", "6000"},
       "-r 6000: the right margin must be at most 5548.6 mm, the most the label's record holds"},
      {{"-w", "62", "-h", "30", "-S", "2", "-m", "6000", "-o", "1"},
       "-m 6000: the mark must be at most 5548.6 mm, the most the label's record holds"},
      {{"-w", "62", "-h", "30", "-S", "2", "-m", "1", "-o", "6000"},
       "-o 6000: the mark offset must be at most 5548.6 mm, the most the label's record holds"},
      {{"-w", "30", "-h", "5000", "-g", "1000", "-S", "1"},
       "-h 5000 and -g 1000: the length and the gap together must be at most 5548.6 mm, the most "
       "the label's record holds"},
      {{"-w", "30", "-h", "30", "-t", "3000", "-b", "3000", "-S", "1"},
       "-h 30 and -t 3000 and -b 3000: the top and bottom margins together may exceed the length "
       "by at most 2774 mm, the most the label's record holds"},
      {{"-w", "30", "-h", "30", "-l", "3000", "-r", "3000"},
       "-w 30 and -l 3000 and -r 3000: the left and right margins together may exceed the width "
       "by at most 2774 mm, the most the label's record holds"},
      {{"-w", "1", "-h", "30", "-l", "5530"},
       "-w 1 and -l 5530: the left margin may exceed half the width by at most 5520 mm, the most "
       "the label's record holds"},
      // The record holds them: the margins are checked next.
      {{"-w", "62", "-h", "100", "-l", "2.552", "-r", "3"},
       "-l 2.552: a label -w 62 wide needs left and right margins of 2.6 to 31.0 mm"},
      {{"-w", "62", "-h", "100", "-l", "3", "-r", "31.5"},
       "-r 31.5: a label -w 62 wide needs left and right margins of 2.6 to 31.0 mm"},
      {{"-w", "100", "-h", "100"},
       "no -l: a label -w 100 wide needs left and right margins of 21.6 to 50.0 mm"},
      {{"-w", "100", "-h", "100", "-l", "30"},
       "no -r: a label -w 100 wide needs left and right margins of 21.6 to 50.0 mm"},
      {{"-w", "62", "-h", "100", "-l", "3", "-r", "3"}, ""},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> all{"mediactl_rx4410e", "-P", "Q", "-n", "L"};
    all.insert(all.end(), c.extra.begin(), c.extra.end());
    // Built here and not through Parse, because marks points into argv and the later calls quote
    // the values as typed. argv must therefore live until MarginRefusal has returned.
    Argv argv(all);
    LabelGeometry g;
    OptionMarks marks;
    std::string refusal;
    // Each case has to pass this stage, or the checks below would work on a geometry that is only
    // partly filled.
    ASSERT_TRUE(ParseCommandLine(argv.argc(), argv.argv(), &g, &marks, &refusal)) << refusal;
    // ParseCommandLine is given nothing about the device, so the resolution and the head size are
    // set here, before CheckRecordHolds gets the geometry.
    g.resolution = kResolutionDpi;
    g.headDots = kHeadDots;
    MarginRange range;
    // The margins are looked at only once the record check has passed. The line with -w 62 and -m
    // 6000 gives no side margins at all, yet it is refused for the mark and not for the missing
    // -l.
    if (!CheckRecordHolds(g, marks, &refusal)) {
      EXPECT_EQ(c.refusal, refusal);
    } else if (!MarginsFit(g, &range)) {
      EXPECT_EQ(c.refusal, MarginRefusal(g, marks, range));
    } else {
      // Reached when both checks pass, which only the case with the empty refusal may do.
      EXPECT_EQ(c.refusal, std::string()) << "accepted";
    }
  }
}

TEST(ReportRefusalTest, OneLineNamedAfterTheProgram) {
  CapturedStream err;
  // The directory is dropped from the program name. In the second call the escape and bell bytes
  // each become a question mark, while the printable text between them stays.
  ReportRefusal(err.file(), "/usr/sbin/mediactl_rx4410e", "-w 0: the width must be 1");
  ReportRefusal(err.file(), "mediactl_rx4410e", "-n \x1b]0;x\x07: the label name");
  EXPECT_EQ(
      "mediactl_rx4410e: -w 0: the width must be 1\nmediactl_rx4410e: -n ?]0;x?: the label name\n",
      err.Text());
}

TEST(MarginRangeTest, SinglePrecisionBounds) {
  // The range applies from a width of 56.896 mm: at 56, margins of 40 pass, while at 56.896 they
  // are above half the width, 28.448, and fail. The lower bound is half of what the width has
  // beyond 56.896, so 100 gives (100 - 56.896) / 2 = 21.552; 21.5 is refused and 21.6 fits. The
  // upper bound is half the width and is itself allowed: for 62, 31.0 fits and 31.0001 does not.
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
  // (62 - 56.896) / 2 is 2.552, and the nearest float lies slightly above that. The table above
  // refuses 2.552 and accepts 2.5521, so a bound computed in double precision could change which
  // values fit at this edge.
  EXPECT_EQ(2.5520000457763672, static_cast<double>(range.lower));
  EXPECT_EQ(31.0, static_cast<double>(range.upper));
  EXPECT_FALSE(ComputeMarginRange(56).applies);
}

TEST(MarginRangeTest, ErrorText) {
  // The text shows one decimal while the check uses the full bound: 2.552 appears as 2.6, 21.552
  // as 21.6 and 28.448 as 28.4. At a width of exactly 56.896 the lower bound is 0.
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
