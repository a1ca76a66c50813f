/*
 * Checks how a settings file is read into an RcInfo, how its MediaSize is matched with the
 * registered labels, and how the result is saved. Loading keeps a MediaSize text that is no
 * built-in choice in customMediaValue, with selected at -1. ResolveMediaSize turns that text into
 * an entry of the label list or falls back to choice 4, and saving writes the entry's identifier
 * where a choice's token would stand. The stages are tested apart, so each test sets up by hand
 * what an earlier stage would have left. Status 0 is success, 1 a file that cannot be read or
 * saved, 5 a bad header.
 */
#include "optconf/rc_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/regular_file.h"
#include "optconf/option_table.h"
#include "tests/optconf/label_list.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// Indexes into RcInfo::params. The tests depend on the order of the option table: a setting
// inserted there shifts these and the bare numbers used below.
constexpr int kCopies = 0;
constexpr int kCutAtEnd = 3;
constexpr int kMediaSize = 15;

// Starts from the built-in settings with a known model name, so a test can tell what the file
// changed from what it left alone.
class LoadRcFileTest : public ::testing::Test {
 protected:
  LoadRcFileTest() : info_(BuiltInRcInfo()) {
    snprintf(info_.model, sizeof info_.model, "%s", "rx4410e");
  }

  // Writes the text as the settings file and loads it into info_, leaving the messages in err_.
  // info_ is not reset here, so a second call in one test loads on top of what the first left.
  int Load(const std::string& text) {
    WriteFile(path(), text);
    CapturedStream err;
    const int status = LoadRcFileAt(*folder_, kName, path().c_str(), &info_, err.file());
    err_ = err.Text();
    return status;
  }
  static constexpr char kName[] = "kxrx4410erc";
  std::string path() const { return dir_.Join(kName); }

  // dir_ must stay declared before folder_, whose initialiser opens the folder that dir_ makes.
  TempDir dir_;
  std::unique_ptr<TreeFolder> folder_ = OpenTreeFolder(dir_.path());
  RcInfo info_;
  std::string err_;
};

TEST_F(LoadRcFileTest, ReadsValuesLeniently) {
  // Blanks inside the brackets vanish and text after them is ignored, so the model is "mk310".
  // Keys are matched by case: "copies=9" does not replace the 7. A number is read up to the first
  // character that does not fit, so "-3abc" gives -3.
  ASSERT_EQ(0, Load("# comment before the header\n"
                    "\n"
                    "  [ mk 310 ]  trailing\n"
                    "Copies = 7\n"
                    "copies=9\n"
                    "# CutLabel=5\n"
                    "CutLabel=x12\n"
                    "Brightness=70000\n"
                    "Contrast=-3abc\n"
                    "CutAtEnd=ON\n"
                    "Halftone=Binary\n"
                    "Quality=QUALITY\n"
                    "Quality=NONE\n"
                    "Language=canada\n"
                    "Unknown=1\n"
                    "no equals sign\n"
                    "MediaSize=40x40\n"));
  EXPECT_EQ("", err_);
  EXPECT_STREQ("mk310", info_.model);
  EXPECT_EQ(7, info_.params[kCopies].value);
  EXPECT_EQ(0, info_.params[2].value);
  // 70000 - 65536 = 4464: an overflowing number wraps and is not refused.
  EXPECT_EQ(4464, info_.params[6].value);  // low 16 bits
  EXPECT_EQ(-3, info_.params[7].value);
  EXPECT_EQ(1, info_.params[kCutAtEnd].selected);
  EXPECT_EQ(0, info_.params[8].selected);   // a label is no token: default kept
  EXPECT_EQ(1, info_.params[12].selected);  // an unknown token keeps the earlier choice
  EXPECT_EQ(0, info_.params[1].selected);   // Language is never read
  EXPECT_EQ(1, info_.params[kMediaSize].selected);
  EXPECT_STREQ("", info_.customMediaValue);
}

// The closing bracket may be missing, but the name must have 1 to 31 characters, and a setting
// before the header or a second header ends the load with status 5. A refused name does not
// replace the model already held. A file without any header or setting is accepted and changes
// nothing.
TEST_F(LoadRcFileTest, HeaderRules) {
  static const struct {
    std::string text;
    int status;
    std::string model;  // model afterwards
  } kCases[] = {
      {"", 0, "rx4410e"},
      {"# only\n\n  \t\n", 0, "rx4410e"},
      {"[rx4430ewd\nCopies=2\n", 0, "rx4430ewd"},
      {"[" + std::string(31, 'm') + "]\n", 0, std::string(31, 'm')},
      {"[" + std::string(32, 'm') + "]\n", 5, "rx4410e"},
      {"[\n", 5, "rx4410e"},
      {"[]\n", 5, "rx4410e"},
      {"Copies=2\n[rx4410e]\n", 5, "rx4410e"},
      {"[one]\nCopies=2\n[two]\n", 5, "one"},
  };
  for (const auto& c : kCases) {
    // Every row needs fresh settings, or a model name left by the row before would hide a wrong
    // result.
    info_ = BuiltInRcInfo();
    snprintf(info_.model, sizeof info_.model, "%s", "rx4410e");
    EXPECT_EQ(c.status, Load(c.text)) << c.text;
    EXPECT_EQ(c.status == 5 ? "Error: invalid printer name at rc-file !!\n" : "", err_) << c.text;
    EXPECT_EQ(c.model, info_.model) << c.text;
  }
  // What was read before the error stays.
  EXPECT_EQ(2, info_.params[kCopies].value);
}

TEST_F(LoadRcFileTest, MediaSizeThatNamesNoChoice) {
  ASSERT_EQ(0, Load("[rx4410e]\nMediaSize=KxL073E064A1B2C\n"));
  // -1 means that no built-in choice is selected; the text is kept so that ResolveMediaSize can
  // look it up among the labels later.
  EXPECT_EQ(-1, info_.params[kMediaSize].selected);
  EXPECT_STREQ("KxL073E064A1B2C", info_.customMediaValue);

  // The later of two lines decides.
  ASSERT_EQ(0, Load("[rx4410e]\nMediaSize=KxL073E064A1B2C\nMediaSize=57X1\n"));
  EXPECT_EQ(7, info_.params[kMediaSize].selected);

  // 527 characters is the longest value kept. One more and the value is dropped whole, not cut,
  // since a shortened identifier could match the wrong label.
  const std::string longest(527, 'v');
  ASSERT_EQ(0, Load("[rx4410e]\nMediaSize=" + longest + "\n"));
  EXPECT_EQ(longest, info_.customMediaValue);
  ASSERT_EQ(0, Load("[rx4410e]\nMediaSize=" + longest + "v\n"));
  EXPECT_EQ(-1, info_.params[kMediaSize].selected);
  EXPECT_STREQ("", info_.customMediaValue);
}

TEST_F(LoadRcFileTest, CarriageReturnLineEnds) {
  // The carriage return stays part of the value. A number stops before it, so Copies is still 3,
  // but "ON\r" is no token and leaves the default, and "40x40\r" is taken for a label's
  // identifier.
  ASSERT_EQ(0, Load("[mk320]\r\nCopies=3\r\nCutAtEnd=ON\r\nMediaSize=40x40\r\n"));
  EXPECT_STREQ("mk320", info_.model);
  EXPECT_EQ(3, info_.params[kCopies].value);
  EXPECT_EQ(0, info_.params[kCutAtEnd].selected);
  EXPECT_EQ(-1, info_.params[kMediaSize].selected);
  EXPECT_STREQ("40x40\r", info_.customMediaValue);
}

TEST_F(LoadRcFileTest, UnreadableFile) {
  CapturedStream err;
  const std::string missing = dir_.Join("missing");
  EXPECT_EQ(1, LoadRcFileAt(*folder_, "missing", missing.c_str(), &info_, err.file()));
  EXPECT_EQ("Error: " + missing + " :cannot open file !!\n", err.Text());

  // A directory opens but cannot be read: that must not pass for an empty file.
  CapturedStream dirErr;
  const std::string folder = dir_.Join("folder");
  MakeDirs(folder);
  EXPECT_EQ(1, LoadRcFileAt(*folder_, "folder", folder.c_str(), &info_, dirErr.file()));
  EXPECT_EQ("Error: " + folder + " :cannot open file !!\n", dirErr.Text());

  // A device of the system reads as empty, but is no settings file.
  CapturedStream deviceErr;
  // The temporary folder handle lives until the end of the full expression, so the reference
  // passed to the call stays valid.
  EXPECT_EQ(1,
            LoadRcFileAt(*OpenTreeFolder("/dev"), "null", "/dev/null", &info_, deviceErr.file()));
  EXPECT_EQ("Error: /dev/null :cannot open file !!\n", deviceErr.Text());
}

TEST_F(LoadRcFileTest, LineBeyondTheLimitIsADamagedFile) {
  // Lines longer than the buffer come in pieces; a line of more than
  // kMaxLineLength bytes is no settings line at all.
  EXPECT_EQ(0, Load("[rx4410e]\nCopies=4\n#" + std::string(kMaxLineLength - 1, 'c') + "\n"));
  EXPECT_EQ(4, info_.params[kCopies].value);
  const std::string damaged = "[rx4410e]\n#" + std::string(kMaxLineLength + 1024, 'c') + "\n";
  WriteFile(path(), damaged);
  CapturedStream err;
  EXPECT_EQ(1, LoadRcFileAt(*folder_, kName, path().c_str(), &info_, err.file()));
  EXPECT_EQ("Error: " + path() + " :cannot open file !!\n", err.Text());
}

TEST(ResolveMediaSizeTest, Cases) {
  CustomMediaList list;
  // The label with an empty identifier is there for the last row: an empty customMediaValue must
  // not match it.
  ASSERT_EQ(2, AddLabels(&list, {{"MyLabel", "KxL073E064A1B2C"}, {"Nameless", ""}}));
  // A built-in choice wins even when customValue names a label. Only with -1 is the list searched,
  // for an exact match: a hit leaves selected at -1 and sets the entry, a miss gives choice 4 and
  // no entry.
  static const struct {
    int selected;  // MediaSize as read
    const char* customValue;
    int selectedAfter;
    int entryAfter;
  } kCases[] = {
      {2, "", 2, -1},
      {2, "KxL073E064A1B2C", 2, -1},
      {-1, "KxL073E064A1B2C", -1, 0},
      {-1, "KxL073E064A1B2D", 4, -1},
      {-1, "KxL073E064A1B2C\r", 4, -1},
      {-1, "", 4, -1},  // an empty or overlong value names no label
  };
  for (const auto& c : kCases) {
    RcInfo info = BuiltInRcInfo();
    info.params[kMediaSize].selected = static_cast<int16_t>(c.selected);
    snprintf(info.customMediaValue, sizeof info.customMediaValue, "%s", c.customValue);
    // No row expects 1, so a selection left from before must be overwritten in each case, also
    // when there is no label to select.
    list.selectedEntry = 1;
    ResolveMediaSize(&info, &list);
    EXPECT_EQ(c.selectedAfter, info.params[kMediaSize].selected) << c.customValue;
    EXPECT_EQ(c.entryAfter, list.selectedEntry) << c.customValue;
  }
  CustomMediaList empty;
  RcInfo info = BuiltInRcInfo();
  info.params[kMediaSize].selected = -1;
  snprintf(info.customMediaValue, sizeof info.customMediaValue, "%s", "KxL073E064A1B2C");
  ResolveMediaSize(&info, &empty);
  EXPECT_EQ(4, info.params[kMediaSize].selected);
}

// The existing file has mode 0600 and its own short text, which lets the tests tell an untouched
// file from a replaced one.
class SaveRcFileTest : public ::testing::Test {
 protected:
  SaveRcFileTest() : info_(BuiltInRcInfo()) {
    snprintf(info_.model, sizeof info_.model, "%s", "rx4410e");
    WriteFile(path(), "[rx4410e]\nCopies=3\n", 0600);
  }
  static constexpr char kName[] = "kxrx4410erc";
  std::string path() const { return dir_.Join(kName); }
  int Save(CapturedStream* err) {
    return SaveRcFileAt(*folder_, kName, path().c_str(), &info_, &list_, err->file());
  }

  TempDir dir_;
  std::unique_ptr<TreeFolder> folder_ = OpenTreeFolder(dir_.path());
  RcInfo info_;
  CustomMediaList list_;
};

// One line per setting but Language: a number, a choice's token, or the
// identifier of the selected label.
TEST_F(SaveRcFileTest, OneLinePerKind) {
  ASSERT_EQ(1, AddLabels(&list_, {{"MyLabel", kMyLabelId}}));
  info_.params[6].value = -12;
  info_.params[8].selected = 2;
  // Both passes save the same settings, whose MediaSize is the built-in 30x30. With entry 0
  // selected the label's identifier is written instead, so a selected label takes precedence over
  // the choice.
  for (int selectedEntry : {-1, 0}) {
    list_.selectedEntry = selectedEntry;
    CapturedStream err(CapturedStream::kInMemory);
    EXPECT_EQ(0, Save(&err));
    EXPECT_EQ("", err.Text());
    EXPECT_EQ(RcText("rx4410e", {{"Brightness", "-12"},
                                 {"Halftone", "DITHER"},
                                 {"MediaSize", selectedEntry < 0 ? "30x30" : kMyLabelId}}),
              ReadFile(path()));
  }
}

// A choice setting with no current choice has nothing to write: the save
// fails and the file stays as it was.
TEST_F(SaveRcFileTest, ChoiceWithoutACurrentChoice) {
  info_.params[3].selected = -1;
  CapturedStream err(CapturedStream::kInMemory);
  EXPECT_EQ(1, Save(&err));
  EXPECT_EQ("Error: " + path() + " :cannot open file !!\n", err.Text());
  EXPECT_EQ("[rx4410e]\nCopies=3\n", ReadFile(path()));
}

TEST_F(SaveRcFileTest, WritesTheNormalFormWithMode0666) {
  // Under this mask a newly created file would get 0644 at most; the 0666 expected below shows
  // that the mode is set apart from the mask. The mask belongs to the whole process, so it is put
  // back before the checks.
  const mode_t oldMask = umask(022);
  ASSERT_EQ(1, AddLabels(&list_, {{"MyLabel", kMyLabelId}}));
  list_.selectedEntry = 0;
  info_.params[0].value = 12;
  // Unlike other choice settings, MediaSize may be -1 here, because the selected label supplies
  // the value.
  info_.params[kMediaSize].selected = -1;
  // A backup left from earlier must not stop the save, and it is gone afterwards too.
  WriteFile(path() + ".old", "stale backup\n");
  CapturedStream err(CapturedStream::kInMemory);
  EXPECT_EQ(0, Save(&err));
  umask(oldMask);
  EXPECT_EQ("", err.Text());
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "12"}, {"MediaSize", kMyLabelId}}), ReadFile(path()));
  EXPECT_EQ(0666u, FileMode(path()));
  EXPECT_EQ((std::vector<std::string>{"kxrx4410erc"}), ListDir(dir_.path()));
}

TEST_F(SaveRcFileTest, FailedWriteLeavesTheOldFile) {
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  rlimit tiny = saved;
  // The old file has 19 bytes, so its backup fits under the limit and the failure comes while the
  // new file is written. Only the soft limit is lowered, so it can be raised again.
  tiny.rlim_cur = 64;  // the new file has over 200 bytes
  // A capture backed by a file would fall under the same limit, hence kInMemory.
  CapturedStream err(CapturedStream::kInMemory);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tiny));
  const int status = Save(&err);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));

  EXPECT_EQ(1, status);
  EXPECT_EQ("Error: " + path() + " :cannot open file !!\n", err.Text());
  EXPECT_EQ("[rx4410e]\nCopies=3\n", ReadFile(path()));
  EXPECT_EQ(0600u, FileMode(path()));
  // Only a save that succeeds removes the backup, a copy of the file as it
  // still is.
  EXPECT_EQ((std::vector<std::string>{"kxrx4410erc", "kxrx4410erc.old"}), ListDir(dir_.path()));
  EXPECT_EQ("[rx4410e]\nCopies=3\n", ReadFile(path() + ".old"));
  // The signal is back to what it was.
  struct sigaction current {};
  // Writing past the limit raises SIGXFSZ, which by default ends the process. The save has to hold
  // it off during the write and restore the default action afterwards.
  ASSERT_EQ(0, sigaction(SIGXFSZ, nullptr, &current));
  EXPECT_EQ(SIG_DFL, current.sa_handler);
}

TEST_F(SaveRcFileTest, BackupThatCannotBeMade) {
  // A folder under the backup name cannot be replaced.
  MakeDirs(path() + ".old/keep");
  CapturedStream err(CapturedStream::kInMemory);
  EXPECT_EQ(1, Save(&err));
  EXPECT_EQ("Error: " + path() + ".old :cannot open file !!\n", err.Text());
  EXPECT_EQ("[rx4410e]\nCopies=3\n", ReadFile(path()));
  EXPECT_EQ((std::vector<std::string>{"kxrx4410erc", "kxrx4410erc.old"}), ListDir(dir_.path()));
}

// The backup is what the save makes first.
TEST_F(SaveRcFileTest, MissingSettingsFile) {
  // With nothing to back up the save stops there: it does not create a settings file, and the
  // empty folder shows that no partial file is left either.
  ASSERT_EQ(0, unlink(path().c_str()));
  CapturedStream err(CapturedStream::kInMemory);
  EXPECT_EQ(1, Save(&err));
  EXPECT_EQ("Error: " + path() + ".old :cannot open file !!\n", err.Text());
  EXPECT_TRUE(ListDir(dir_.path()).empty());
}

TEST(RemoveBlanksTest, RemovesBlanksAndTabsOnly) {
  // The line is edited in place, so it must be a writable array, and the returned pointer is the
  // argument itself. Blanks within braces go as well, while the carriage return and form feed
  // stay.
  char line[] = " \tKey = {A, B}\t\r\f ";
  EXPECT_EQ(line, RemoveBlanks(line));
  EXPECT_STREQ("Key={A,B}\r\f", line);
  char empty[] = " \t ";
  EXPECT_STREQ("", RemoveBlanks(empty));
}

}  // namespace
