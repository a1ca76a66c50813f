/*
 * Runs RunKxPaperToolCups in-process on a table of argument lists and compares its exit status and
 * error text exactly. The cases start from one valid registration list and one valid removal list,
 * and most damage a single element, so each expected message points at one cause.
 */
#include "companion/kxpapertoolcups.h"

#include <gtest/gtest.h>

#include "tests/mediactl/help_example_registration.h"
#include "tests/support/test_support.h"

namespace {

const std::vector<std::string> kRegister =
    HelpExampleRegistration("kxpapertoolcups", "KxL0A1E01E73A9C");
// Element 0 is the program name, so flags sit at odd indexes and their values at even ones: 3 is
// "-d", 6 the value of -show.
const std::vector<std::string> kRemove = {"kxpapertoolcups", "-P",    "RX-4410E", "-d",
                                          "Papar_Name",      "-show", "1"};

// Takes the list by value, so the shared constants stay intact and calls can nest to change two
// elements. The index is not checked and must lie inside the list.
std::vector<std::string> With(std::vector<std::string> args, size_t index,
                              const std::string& value) {
  args[index] = value;
  return args;
}

const char kUsage[] =
    "usage: kxpapertoolcups -P queue -n name -w width -h length -l left -t top -r right"
    " -b bottom -g gap -S kind -m mark -o offset -specid id -show 1\n"
    "       kxpapertoolcups -P queue -d name -show 1\n";

TEST(KxPaperToolCupsTest, AcceptsExactlyTheTwoLists) {
  // The argument count selects the list before flags are compared: six arguments with "-n" at 3
  // are still told to use "-d". Counts leave out the program name, so five elements report 4.
  const struct {
    std::vector<std::string> args;
    std::string err;  // empty for an accepted list
  } kCases[] = {
      {kRegister, ""},
      {kRemove, ""},
      {With(kRegister, 2, "queue with blanks; $(x)"), ""},
      {With(With(kRegister, 10, "-0.00"), 6, "300"), ""},
      {With(kRemove, 3, "-n"), "kxpapertoolcups: argument 3 is \"-n\", expected \"-d\"\n"},
      {With(kRegister, 3, "-d"), "kxpapertoolcups: argument 3 is \"-d\", expected \"-n\"\n"},
      {With(kRemove, 6, "0"), "kxpapertoolcups: value \"0\" of -show is not 1\n"},
      {With(kRemove, 2, ""), "kxpapertoolcups: value \"\" of -P is not a non-empty text\n"},
      {With(kRegister, 6, "30.5"), "kxpapertoolcups: value \"30.5\" of -w is not a whole number\n"},
      {With(kRegister, 10, "1.5"),
       "kxpapertoolcups: value \"1.5\" of -l is not a number with two decimals\n"},
      {With(kRegister, 24, "inf"),
       "kxpapertoolcups: value \"inf\" of -o is not a number with two decimals\n"},
      {With(kRegister, 26, "KxL0a1E01E73A9C"),
       "kxpapertoolcups: value \"KxL0a1E01E73A9C\" of -specid is not KxL and twelve upper-case "
       "hexadecimal digits\n"},
      {With(kRegister, 26, "KxL0A1E01E73A9"),
       "kxpapertoolcups: value \"KxL0A1E01E73A9\" of -specid is not KxL and twelve upper-case "
       "hexadecimal digits\n"},
      {{"kxpapertoolcups"}, "kxpapertoolcups: 0 arguments, expected 28 or 6\n"},
      {{"kxpapertoolcups", "-P", "q", "-d", "n"},
       "kxpapertoolcups: 4 arguments, expected 28 or 6\n"},
  };
  for (const auto& c : kCases) {
    Argv argv(c.args);
    CapturedStream err;
    int status = RunKxPaperToolCups(argv.argc(), argv.argv(), err.file());
    EXPECT_EQ(c.err.empty() ? 0 : 2, status) << c.err;
    // A refusal prints its one-line reason first, then the whole usage text; an accepted list must
    // print nothing.
    EXPECT_EQ(c.err.empty() ? "" : c.err + kUsage, err.Text());
  }
}

}  // namespace
