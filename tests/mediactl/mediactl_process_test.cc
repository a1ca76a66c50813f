// The built mediactl run as its own process under per-model names: the
// program name decides the model, and the exact bytes and status count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Compared byte for byte with what the process prints, so the tabs, the double spaces and the
// empty line before the closing rule all count.
const char kHelp[] =
    "===========================\n"
    " LPRng Paper Size Tool (v 0.1)\tCopyright (C) 2026 Kestrix Corporation. All rights "
    "reserved.\n"
    " Usage: mediactl_xxxx -P RX-xxxx Printer Name [-n add a Label Format Name (<=99 bytes) -w "
    "Media Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Label Format Name]\n"
    " For example:\n"
    " 1. Add a new Label Format with \"New Label Format\" name and 30mm width and 30mm length and "
    "3mm label gap:\n"
    "\t\"mediactl_rx4410e -P RX-4410E -n Papar_Name -w 30 -h 30 -g 3.0 -b 3 -t 3 -r 1.5 -l 1.5 "
    "-S [0/1/2] [-m 0.0 -o 0.0]\" [enter]\n"
    "\tCase of S=0,1 then program not need (-m 0.0  -o 0.0).\n"
    "\t-P Printer Name, eg. RX-4410E\n"
    "\t-n New Label Name\n"
    "\t-w label width\n"
    "\t-h label length\n"
    "\t-g label spacing\n"
    "\t-b bottom margin\n"
    "\t-t top margin\n"
    "\t-r right margin\n"
    "\t-l left margin\n"
    "\t-S 0/1/2(0:Continuous Length Tape/1:Die-Cut Label/2:Media With Marks)\n"
    "\t-m mark\n"
    "\t-o mark offset\n"
    " 2. Remove the Label Format with \"New Label Format\" name:\n"
    "\t\"mediactl_rx4410e -P RX-4410E -d Papar_Name\" [enter]\n\n"
    "===========================\n";

// Takes the place of the help text on standard output when only the margins are refused; the
// status is still 2.
const char kMargin62[] =
    "  Error: New custom paper failed.\n\n  Margin value error:\n"
    "    The Left Margin [-l] / Right Margin [-r] 's range is 2.6mm-31.0mm\n";

// Runs the binary through a symbolic link of the given name.
ProcessResult RunAs(const TempDir& dir, const std::string& name,
                    const std::vector<std::string>& args) {
  // With no slash in the name, rfind gives npos and npos + 1 wraps to 0, so the whole name is
  // kept; "/usr/bin/x" would give "x".
  std::string link = dir.Join(name.substr(name.rfind('/') + 1));
  // The cases share one folder and repeat names, and symlink fails if the link is already there.
  // For a name's first run there is nothing to remove, and the failed unlink is ignored.
  unlink(link.c_str());
  EXPECT_EQ(0, symlink(KX_TEST_PROGRAM, link.c_str()));
  // A name without a slash is passed on as the link's full path, which is why the expected
  // messages quote that path; a name with a slash is passed on unchanged.
  return RunProcess(link, name.find('/') == std::string::npos ? link : name, args);
}

// Ends the message about a program name without a model. It carries the final newline, so the
// cases that use it add none.
constexpr char kNames[] =
    "the names are mediactl_mk310, mediactl_mk320, mediactl_mk330, mediactl_mk340rx, "
    "mediactl_mk360wl, mediactl_rx4410e, mediactl_rx4420c, mediactl_rx4430ewd, mediactl_rx4430e\n";

// The help text asked for, and refused command lines: what each prints on
// standard output, its status, and the reason on standard error.
TEST(MediactlProcessTest, ProgramNameAndRefusals) {
  TempDir dir;
  static const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // empty: the "is invalid." lines
    int status;
    // The path lies in a temporary folder and is known only once the test runs, so the static
    // table holds a placeholder for it.
    std::string err;  // "{link}" stands for the program's path
  } kCases[] = {
      {"mediactl",
       {},
       "",
       2,
       std::string("mediactl: no model in the program name '{link}'; ") + kNames},
      {"mediactl_RX4410E",
       {"-P", "Q", "-d", "L"},
       "",
       2,
       std::string("mediactl_RX4410E: no model in the program name '{link}'; ") + kNames},
      {"mediactl_rx4410e", {}, kHelp, 0, ""},
      {"mediactl_rx4410e", {"--help"}, kHelp, 0, ""},
      {"mediactl_rx4410e",
       {"-P", "Q"},
       kHelp,
       2,
       "mediactl_rx4410e: -n name or -d name is required\n"},
      {"mediactl_rx4430ewd",
       {"-P", "Q", "-n", "L", "-w", "0.5", "-h", "30"},
       kHelp,
       2,
       "mediactl_rx4430ewd: -w 0.5: the width must be a number from 1 to under 256 mm\n"},
      {"mediactl_rx4410e",
       {"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-S", "abc"},
       kHelp,
       2,
       "mediactl_rx4410e: -S abc: the media kind must be a whole number from 0 to 2147483647 (0 "
       "continuous tape, 1 die-cut label, 2 media with marks)\n"},
      {"mediactl_mk340rx",
       {"-P", "Q", "-n", "L", "-w", "62", "-h", "100", "-l", "2.552"},
       kMargin62,
       2,
       "mediactl_mk340rx: -l 2.552: a label -w 62 wide needs left and right margins of 2.6 to "
       "31.0 mm\n"},
  };
  for (const auto& c : kCases) {
    ProcessResult r = RunAs(dir, c.name, c.args);
    const std::string link = dir.Join(c.name);
    // An empty out stands for the "is invalid." lines, so this table cannot express a run that
    // prints nothing on standard output.
    std::string expected = c.out.empty() ? link + " is invalid.\n\n" : c.out;
    std::string err = c.err;
    // Replaces one placeholder, 6 being the length of "{link}". For "mediactl" the message starts
    // with the bare name and quotes the full path later, so only the quoted part needs filling in.
    if (size_t at = err.find("{link}"); at != std::string::npos) err.replace(at, 6, link);
    EXPECT_EQ(c.status, r.status) << c.name;
    EXPECT_EQ(expected, r.out) << c.name;
    EXPECT_EQ(err, r.err) << c.name;
  }
}

}  // namespace
