/*
 * Checks how the arguments after the queue name change the settings. One part looks up which
 * settings file the arguments name. The other applies switch and value pairs in order to an RcInfo
 * and a CustomMediaList, then compares the status, the whole error text and what both objects hold
 * afterwards. The media labels must be loaded before the arguments are applied, because -media can
 * name one of them.
 */
#include "optconf/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optconf/func_file.h"
#include "optconf/option_table.h"
#include "tests/optconf/label_list.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// These index info.params and are not positions in kSwitchList. Counting from zero, -half is at 7
// and -media at 14 in that list, while their parameters are 8 and 15.
constexpr int kCopies = 0;
constexpr int kHalftone = 8;
constexpr int kMediaSize = 15;

// Arguments are read two at a time, so "-rcfile" counts only where a switch is expected. In "-copy
// -rcfile x y" the pairs are (-copy, -rcfile) and (x, y), which leaves the default. A last switch
// without a value is ignored, and case matters.
TEST(SettingsFilePathTest, LastRcfilePairWins) {
  static const struct {
    std::vector<std::string> args;  // after "-P" and the queue name
    const char* path;
  } kCases[] = {
      {{}, "default"},
      {{"-copy", "2"}, "default"},
      {{"-rcfile", "a"}, "a"},
      {{"-rcfile", "a", "-copy", "2", "-rcfile", "b"}, "b"},
      {{"-copy", "-rcfile", "x", "y"}, "default"},  // "-rcfile" at a value position
      {{"-copy", "2", "-rcfile"}, "default"},       // no value after it
      {{"-RCFILE", "a"}, "default"},
  };
  for (const auto& c : kCases) {
    // Three fixed arguments come first, so the pairs of a row start at argv[3].
    std::vector<std::string> all = {"optconf_rx4410e", "-P", "Q"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    Argv argv(all);
    // The number printed on failure counts the three fixed arguments too: 3 for the empty row, 9
    // for the row that ends in "b".
    EXPECT_STREQ(c.path, SettingsFilePath(argv.argc(), argv.argv(), "default")) << all.size();
  }
}

// Every switch of the option table, in its order, and -rcfile.
constexpr char kSwitchList[] =
    "-copy, -cutlabel, -cutend, -trimtape, -compress, -brit, -cont, -half, -mirro, -rotate, "
    "-peeler, -quality, -reso, -feed, -media, -collate and -rcfile";

// Each failing pair: its numbered message, then what the switch accepts.
TEST(ApplyCommandParametersTest, Pairs) {
  TempDir dir;
  WriteFile(dir.Join("func"), kStandardFuncFile);
  static const struct {
    std::vector<std::string> args;
    // 0 means all pairs were applied, 2 an unknown switch or choice, 11 a known choice this model
    // prohibits, 12 a number out of range.
    int status;
    std::string err;
    // Pairs before a failing one stay applied: "-copy 5 -copy 6x" ends with 5. Where no -copy
    // succeeds, the value stays 1.
    int copies;
    // An index that also counts prohibited choices: DITHER is 2 although only two choices are
    // allowed. A prohibited choice leaves -1, while an unknown one such as "Dither" leaves the
    // index as it was.
    int halftone;
    int media;
    // Index of the chosen label in the list, or -1 for none. Choosing a standard size clears it,
    // so MyLabel followed by 50x30 gives -1. Choosing a label leaves the media index alone, so
    // 40x40 followed by MyLabel gives media 1 and entry 0.
    int entry;
  } kCases[] = {
      {{"-copy", "5"}, 0, "", 5, 0, 0, -1},
      {{"-copy", "5", "-copy", "999"}, 0, "", 999, 0, 0, -1},
      {{"-copy", "1000"},
       12,
       "Error: -copy 1000 :out of setting range !!\n"
       "optconf_rx4410e: -copy 1000: a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      {{"-copy", "x"},
       12,
       "Error: -copy x :out of setting range !!\n"
       "optconf_rx4410e: -copy x: a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      // Numbers are whole or refused as out of range.
      {{"-copy", "3abc"},
       12,
       "Error: -copy 3abc :out of setting range !!\n"
       "optconf_rx4410e: -copy 3abc: a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      {{"-copy", "1.5"},
       12,
       "Error: -copy 1.5 :out of setting range !!\n"
       "optconf_rx4410e: -copy 1.5: a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      {{"-copy", ""},
       12,
       "Error: -copy  :out of setting range !!\n"
       "optconf_rx4410e: -copy : a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      {{"-copy", "+3"},
       12,
       "Error: -copy +3 :out of setting range !!\n"
       "optconf_rx4410e: -copy +3: a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      {{"-copy", " 3"},
       12,
       "Error: -copy  3 :out of setting range !!\n"
       "optconf_rx4410e: -copy  3: a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      {{"-copy", "4294967299"},
       12,
       "Error: -copy 4294967299 :out of setting range !!\n"
       "optconf_rx4410e: -copy 4294967299: a whole number from 1 to 999\n",
       1,
       0,
       0,
       -1},
      {{"-copy", "5", "-copy", "6x"},
       12,
       "Error: -copy 6x :out of setting range !!\n"
       "optconf_rx4410e: -copy 6x: a whole number from 1 to 999\n",
       5,
       0,
       0,
       -1},
      {{"-cutlabel", "10", "-feed", "0"}, 0, "", 1, 0, 0, -1},
      {{"-feed", "1"},
       12,
       "Error: -feed 1 :out of setting range !!\n"
       "optconf_rx4410e: -feed 1: a whole number from 0 to 0\n",
       1,
       0,
       0,
       -1},
      {{"-half", "DITHER"}, 0, "", 1, 2, 0, -1},
      {{"-half", "BINARY"},
       11,
       "Error: -half BINARY :prohibited item is selected !!\n"
       "optconf_rx4410e: -half BINARY: this model allows only ERROR and DITHER\n",
       1,
       -1,
       0,
       -1},
      {{"-half", "Dither"},
       2,
       "Error: -half Dither :invalid option !!\n"
       "optconf_rx4410e: -half Dither: the choices are ERROR and DITHER\n",
       1,
       0,
       0,
       -1},
      {{"-copy", "4", "-Copy", "3"},
       2,
       std::string("Error: -Copy 3 :invalid option !!\n"
                   "optconf_rx4410e: -Copy 3: no such switch; the switches are ") +
           kSwitchList + "\n",
       4,
       0,
       0,
       -1},
      {{"Copies", "3"},
       2,
       std::string("Error: Copies 3 :invalid option !!\n"
                   "optconf_rx4410e: Copies 3: no such switch; the switches are ") +
           kSwitchList + "\n",
       1,
       0,
       0,
       -1},
      {{"-rcfile", "/elsewhere", "-copy", "2"}, 0, "", 2, 0, 0, -1},
      {{"-media", "40x40"}, 0, "", 1, 0, 1, -1},
      {{"-media", "40x60"},
       11,
       "Error: -media 40x60 :prohibited item is selected !!\n"
       "optconf_rx4410e: -media 40x60: this model allows only 30x30, 40x40 and 50x30, and its "
       "labels\n",
       1,
       0,
       -1,
       -1},
      {{"-media", "Long Label"}, 0, "", 1, 0, 0, 1},
      {{"-media", "MyLabel", "-media", "50x30"}, 0, "", 1, 0, 4, -1},
      {{"-media", "40x40", "-media", "MyLabel"}, 0, "", 1, 0, 1, 0},
      {{"-media", "mylabel"},
       2,
       "Error: -media mylabel :invalid option !!\n"
       "optconf_rx4410e: -media mylabel: no media size or label has this name; run optconf_rx4410e "
       "-P Q to list the media sizes\n",
       1,
       0,
       0,
       -1},
      {{"-media", "KxL073E064A1B2C"},
       2,
       "Error: -media KxL073E064A1B2C :invalid option !!\n"
       "optconf_rx4410e: -media KxL073E064A1B2C: no media size or label has this name; run "
       "optconf_rx4410e -P Q to list the media sizes\n",
       1,
       0,
       0,
       -1},
  };
  for (const auto& c : kCases) {
    // Built anew for each row, since applying the arguments changes both objects even when it
    // fails.
    RcInfo info = BuiltInRcInfo();
    CustomMediaList list;
    CapturedStream loadErr;
    // Fills the list with the labels that the rows name, MyLabel at 0 and Long Label at 1. Its
    // messages go to a separate stream, so err holds only what the arguments cause.
    ASSERT_EQ(0, LoadFuncFileAt(*OpenTreeFolder(dir.path()), "func", dir.Join("func").c_str(),
                                &info, &list, loadErr.file()));
    std::vector<std::string> all = {"optconf_rx4410e", "-P", "Q"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    Argv argv(all);
    CapturedStream err;
    EXPECT_EQ(c.status, ApplyCommandParameters(argv.argc(), argv.argv(), &info, &list, err.file()))
        << c.err;
    // The full text is compared, so a row with status 0 also requires that nothing is printed.
    EXPECT_EQ(c.err, err.Text());
    EXPECT_EQ(c.copies, info.params[kCopies].value) << c.err;
    EXPECT_EQ(c.halftone, info.params[kHalftone].selected) << c.err;
    EXPECT_EQ(c.media, info.params[kMediaSize].selected) << c.err;
    EXPECT_EQ(c.entry, list.selectedEntry) << c.err;
  }
}

// A -media value is matched against the standard sizes before the labels. 40x60 is a prohibited
// size, and that match ends the search with 11 instead of going on to the label of the same name.
TEST(ApplyCommandParametersTest, CustomNameLikeAStandardTokenIsNotReached) {
  RcInfo info = BuiltInRcInfo();
  CustomMediaList list;
  // The count of 1 proves that the label is in the list, so the -1 below means it was passed over,
  // not that it was absent.
  ASSERT_EQ(1, AddLabels(&list, {{"40x60", "KxL0528032B0002"}}));
  Argv argv({"optconf_rx4410e", "-P", "Q", "-media", "40x60"});
  CapturedStream err;
  EXPECT_EQ(11, ApplyCommandParameters(argv.argc(), argv.argv(), &info, &list, err.file()));
  EXPECT_EQ(-1, list.selectedEntry);
}

}  // namespace
