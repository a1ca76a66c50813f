/*
 * Checks that a change of several files in one folder takes effect whole or not at all, even when
 * a run stops halfway. New versions wait under temporary names that carry the change's token;
 * CommitChange writes a record listing them, then renames them over the old files. A record with
 * its end line is the decision, which FinishPendingChange carries out in a later run, while one
 * cut short is given up. RemoveLeftoverTemporaries comes after that and clears the temporaries
 * still there. The first tests work on text in memory, the ChangeFolderTest ones on a real folder.
 */
#include "common/change_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

constexpr char kToken[] = "0123456789abcdef";
// Well formed like kToken, so a record that mixes the two is refused for the mixture and not for a
// bad digit.
constexpr char kOtherToken[] = "fedcba9876543210";

const std::string_view kNames[] = {"kxfunc", "paperinf", "ImagingArea"};
// No ending is given, so a name has to equal one of the list: "paperinf" is held, "paperinf2" is
// not.
const ChangeFiles kFiles{kNames, std::size(kNames)};

// Copies exactly kChangeTokenLength characters and no terminator; text must hold at least that
// many.
ChangeToken TokenOf(const char* text) {
  ChangeToken token;
  memcpy(token.text, text, kChangeTokenLength);
  return token;
}

// Spells the name out without TemporaryNameOf, so an error there shows as a difference instead of
// appearing on both sides.
std::string Temporary(const std::string& name, const char* token = kToken) {
  return name + ".kxnew-" + token;
}

TEST(ChangeRecordTest, TemporaryNamesAreTheFileTheMarkerAndSixteenHexDigits) {
  // The tail has a fixed length, seven characters of marker and sixteen lowercase digits, and what
  // stands before it is the file. So "x.kxnew-.kxnew-0123456789abcdef" gives "x.kxnew-": an
  // earlier marker belongs to the file name.
  static const struct {
    const char* entry;
    const char* file;  // nullptr: no temporary
  } kCases[] = {
      {"ImagingArea.kxnew-0123456789abcdef", "ImagingArea"},
      {"a.b.kxnew-0123456789abcdef", "a.b"},
      {"x.kxnew-.kxnew-0123456789abcdef", "x.kxnew-"},
      {".kxnew-0123456789abcdef", nullptr},  // no file
      {"ImagingArea.kxnew-0123456789ABCDEF", nullptr},
      {"ImagingArea.kxnew-0123456789abcde", nullptr},
      {"ImagingArea.kxnew-0123456789abcdef0", nullptr},
      {"ImagingArea.kxnew-0123456789abcdeg", nullptr},
      {"ImagingArea.$$$", nullptr},
      {"kxrx4410erc.Ab12Cd", nullptr},
      {"ImagingArea", nullptr},
  };
  for (const auto& c : kCases) {
    std::string_view file = "unchanged";
    EXPECT_EQ(c.file != nullptr, SplitTemporaryName(c.entry, &file)) << c.entry;
    if (c.file != nullptr) {
      EXPECT_EQ(c.file, file) << c.entry;
    }
  }
  EXPECT_EQ("ImagingArea.kxnew-0123456789abcdef",
            TemporaryNameOf("ImagingArea", TokenOf(kToken)).view());
  // An empty name is the refusal, here for no file at all and below for one character more than
  // kMaxChangeFileName.
  EXPECT_TRUE(TemporaryNameOf("", TokenOf(kToken)).empty());
  EXPECT_TRUE(TemporaryNameOf(std::string(kMaxChangeFileName + 1, 'a'), TokenOf(kToken)).empty());

  // Fresh tokens are hexadecimal and differ.
  const ChangeToken a = NewChangeToken();
  const ChangeToken b = NewChangeToken();
  EXPECT_TRUE(RegexMatch(std::string(a.view()), "[0-9a-f]{16}")) << a.text;
  EXPECT_NE(a.view(), b.view());
}

TEST(ChangeRecordTest, FilesAreTheListedNamesOrNamesWithTheEnding) {
  // No list, only an ending: a name needs something before ".bin", nothing after it and no slash,
  // which would lead out of the folder.
  const ChangeFiles records{nullptr, 0, ".bin"};
  EXPECT_TRUE(kFiles.Holds("paperinf"));
  EXPECT_FALSE(kFiles.Holds("paperinf2"));
  EXPECT_FALSE(kFiles.Holds("Label.bin"));
  EXPECT_TRUE(records.Holds("Label.bin"));
  EXPECT_FALSE(records.Holds(".bin"));
  EXPECT_FALSE(records.Holds("a/b.bin"));
  EXPECT_FALSE(records.Holds("Label.bin~"));
}

// Builds the expected text by hand: a version line, one line per file with its temporary name, and
// the end line. The function shares its name with the type of the parser's result; C++ looks up a
// name before "::" among types and namespaces only, so RecordText::kComplete still finds that
// type.
std::string RecordText(std::vector<std::string> files, const char* token = kToken) {
  std::string text = "kx-label-change 1\n";
  for (const std::string& file : files) text += file + " " + Temporary(file, token) + "\n";
  return text + "end\n";
}

TEST(ChangeRecordTest, RecordIsWrittenAndReadBack) {
  ChangeRecord record;
  record.token = TokenOf(kToken);
  ASSERT_TRUE(record.Add("paperinf"));
  ASSERT_TRUE(record.Add("kxfunc"));
  char text[kMaxChangeRecordSize];
  const size_t size = FormatChangeRecord(record, text, sizeof text);
  EXPECT_EQ(RecordText({"paperinf", "kxfunc"}), std::string(text, size));

  ChangeRecord read;
  const char* reason = nullptr;
  ASSERT_EQ(RecordText::kComplete,
            ParseChangeRecord(std::string_view(text, size), kFiles, &read, &reason));
  // The text has no field for the token; it is recovered from the temporary names.
  EXPECT_EQ(kToken, read.token.view());
  ASSERT_EQ(2u, read.count);
  // The order of the Add calls survives the round trip, although kNames lists these two the other
  // way round. The renames follow this order.
  EXPECT_EQ("paperinf", read.files[0].view());
  EXPECT_EQ("kxfunc", read.files[1].view());
  EXPECT_EQ(Temporary("kxfunc"), read.TemporaryOf(1).view());

  // A record that names nothing, or does not fit, is not written.
  EXPECT_EQ(0u, FormatChangeRecord(ChangeRecord(), text, sizeof text));
  // Twenty bytes would take the 18-byte version line but not the first file line. The result is 0,
  // not the length of the part that fits.
  EXPECT_EQ(0u, FormatChangeRecord(record, text, 20));
}

TEST(ChangeRecordTest, CutShortIsUnfinishedAnythingElseDamaged) {
  const std::string whole = RecordText({"kxfunc", "ImagingArea"});
  // Every cut of a whole record that loses its end line was never decided.
  for (size_t size = 0; size < whole.size(); ++size) {
    // The longest cut loses just the final newline, so "end" without it does not yet decide the
    // change.
    ChangeRecord record;
    const char* reason = nullptr;
    EXPECT_EQ(RecordText::kUnfinished,
              ParseChangeRecord(whole.substr(0, size), kFiles, &record, &reason))
        << whole.substr(0, size);
  }
  // Zeros where a power loss lost what was not flushed.
  for (size_t size = 0; size < whole.size(); ++size) {
    ChangeRecord record;
    const char* reason = nullptr;
    const std::string zeroed = whole.substr(0, size) + std::string(whole.size() - size, '\0');
    EXPECT_EQ(RecordText::kUnfinished, ParseChangeRecord(zeroed, kFiles, &record, &reason)) << size;
  }
  // A text counts as unfinished only while it could still grow into a valid record. These cannot:
  // "KX-label-change 1" lacks an end line too, but is wrong from its first byte. Each file must be
  // listed in kFiles, appear once and stand beside its own temporary name, and one token must
  // serve the whole record.
  static const std::string kDamaged[] = {
      whole + std::string(3, '\0'),  // zeros after a whole record: not lost data
      "kx-label-change 2\nend\n",
      "kx-label-change 1\nend\n",  // no file
      RecordText({"kxfunc"}) + "more\n",
      RecordText({"kxfunc"}) + "x",
      RecordText({"kxfunc", "kxfunc"}),
      RecordText({"other"}),
      RecordText({"../kxfunc"}),
      "kx-label-change 1\nkxfunc " + Temporary("paperinf") + "\nend\n",
      "kx-label-change 1\nkxfunc " + Temporary("kxfunc") + "\npaperinf " +
          Temporary("paperinf", kOtherToken) + "\nend\n",
      "kx-label-change 1\nkxfunc kxfunc.$$$\nend\n",
      "kx-label-change 1\nkxfunc  " + Temporary("kxfunc") + "\nend\n",
      "kx-label-change 1\nkxfunc " + Temporary("kxfunc") + "\r\nend\n",
      "kx-label-change 1\nkxfunc\nend\n",
      "KX-label-change 1\n",
  };
  for (const std::string& text : kDamaged) {
    ChangeRecord record;
    const char* reason = nullptr;
    EXPECT_EQ(RecordText::kDamaged, ParseChangeRecord(text, kFiles, &record, &reason)) << text;
    EXPECT_STREQ("is a damaged change record; check the label files and remove it", reason);
  }
}

// A folder with three files and what a change left in it.
class ChangeFolderTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on folder_ being
  // open.
  void SetUp() override {
    for (std::string_view name : kNames) WriteFile(dir_.Join(std::string(name)), "old\n");
    FileError failure;
    ASSERT_TRUE(folder_.OpenPath(dir_.path(), &failure)) << failure.path.c_str();
  }

  // A change of the files, each to "new <name>\n", prepared.
  ChangeRecord Prepare(const std::vector<std::string>& files, const char* token = kToken) {
    ChangeRecord record;
    record.token = TokenOf(token);
    for (const std::string& file : files) {
      // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
      // function that returns one.
      EXPECT_TRUE(record.Add(file));
      WriteFile(dir_.Join(Temporary(file, token)), "new " + file + "\n", 0666);
    }
    return record;
  }

  // Maps each name in the folder to its text. Comparing the whole map also catches a record or
  // temporary left behind, which reading the three files alone would miss.
  std::map<std::string, std::string> Contents() {
    std::map<std::string, std::string> contents;
    for (const std::string& name : ListDir(dir_.path())) contents[name] = ReadFile(dir_.Join(name));
    return contents;
  }

  std::string Record() { return dir_.Join(kChangeRecordName); }

  TempDir dir_;
  // Declared after dir_ and therefore destroyed before it, so the folder is let go before the
  // directory it was opened on.
  TreeFolder folder_;
};

TEST_F(ChangeFolderTest, CommitReplacesEveryFileAndLeavesNothingElse) {
  ChangeRecord record = Prepare({"ImagingArea", "kxfunc"});
  FileError failure;
  // Starts as the opposite of the expected value, so a CommitChange that never sets it fails the
  // test.
  bool decided = false;
  ASSERT_TRUE(CommitChange(folder_, record, &failure, &decided));
  EXPECT_TRUE(decided);
  const std::map<std::string, std::string> expected = {
      {"ImagingArea", "new ImagingArea\n"}, {"kxfunc", "new kxfunc\n"}, {"paperinf", "old\n"}};
  EXPECT_EQ(expected, Contents());
  EXPECT_FALSE(ChangePending(folder_));
}

TEST_F(ChangeFolderTest, CommitThatCannotWriteItsRecordGivesTheChangeUp) {
  ChangeRecord record = Prepare({"ImagingArea", "kxfunc"});
  MakeDirs(Record());  // the record's name is taken
  FileError failure;
  bool decided = true;
  EXPECT_FALSE(CommitChange(folder_, record, &failure, &decided));
  EXPECT_FALSE(decided);
  EXPECT_EQ(Record(), failure.path.view());
  EXPECT_EQ(EEXIST, failure.error);
  // Has to go before Contents, which would otherwise list this folder and try to read it as a
  // file.
  rmdir(Record().c_str());
  // Without a decision the prepared versions are worthless, and the failed commit has removed them
  // itself.
  const std::map<std::string, std::string> unchanged = {
      {"ImagingArea", "old\n"}, {"kxfunc", "old\n"}, {"paperinf", "old\n"}};
  EXPECT_EQ(unchanged, Contents());
}

TEST_F(ChangeFolderTest, RenameThatFailsLeavesTheDecisionForTheNextRun) {
  ChangeRecord record = Prepare({"paperinf", "ImagingArea", "kxfunc"});
  // A folder that is not empty cannot be replaced by a file.
  unlink(dir_.Join("ImagingArea").c_str());
  MakeDirs(dir_.Join("ImagingArea/x"));
  FileError failure;
  bool decided = false;
  EXPECT_FALSE(CommitChange(folder_, record, &failure, &decided));
  EXPECT_TRUE(decided);
  EXPECT_EQ(dir_.Join("ImagingArea"), failure.path.view());
  // Renames run in the record's order and stop at the first failure: paperinf is already new,
  // ImagingArea failed, and kxfunc has not been reached.
  EXPECT_EQ("new paperinf\n", ReadFile(dir_.Join("paperinf")));
  EXPECT_EQ("old\n", ReadFile(dir_.Join("kxfunc")));
  EXPECT_TRUE(ChangePending(folder_));

  RemoveAll(dir_.Join("ImagingArea"));
  PendingChange outcome = PendingChange::kNone;
  // The temporary of paperinf was used up by the first attempt. Finishing accepts that as already
  // renamed and goes on with the other two.
  ASSERT_TRUE(FinishPendingChange(folder_, kFiles, &outcome, &failure));
  EXPECT_EQ(PendingChange::kFinished, outcome);
  const std::map<std::string, std::string> expected = {{"ImagingArea", "new ImagingArea\n"},
                                                       {"kxfunc", "new kxfunc\n"},
                                                       {"paperinf", "new paperinf\n"}};
  EXPECT_EQ(expected, Contents());
}

TEST_F(ChangeFolderTest, WhatARunThatDiedLeftIsFinishedOrRemoved) {
  const std::map<std::string, std::string> before = {
      {"ImagingArea", "old\n"}, {"kxfunc", "old\n"}, {"paperinf", "old\n"}};
  const std::map<std::string, std::string> after = {{"ImagingArea", "new ImagingArea\n"},
                                                    {"kxfunc", "new kxfunc\n"},
                                                    {"paperinf", "new paperinf\n"}};
  const std::string whole = RecordText({"kxfunc", "paperinf", "ImagingArea"});
  static const struct {
    const char* what;
    bool withRecord;
    // The whole record has 147 bytes: 18 for the version line, 37, 41 and 47 for the files and 4
    // for the end line. A cut at 100 falls four bytes into the third file line. SIZE_MAX takes
    // everything, as substr stops at the end of the string.
    size_t recordBytes;  // of the whole record
    // How many renames the dead run got through, counted in the record's order.
    size_t renamedBefore;
    PendingChange outcome;
    bool changed;
  } kCases[] = {
      {"temporaries only", false, 0, 0, PendingChange::kNone, false},
      {"an empty record", true, 0, 0, PendingChange::kAbandoned, false},
      {"a record without its end", true, 100, 0, PendingChange::kAbandoned, false},
      {"a whole record", true, SIZE_MAX, 0, PendingChange::kFinished, true},
      {"a whole record, one renamed", true, SIZE_MAX, 1, PendingChange::kFinished, true},
      {"a whole record, all renamed", true, SIZE_MAX, 3, PendingChange::kFinished, true},
  };
  for (const auto& c : kCases) {
    // Each case gets a folder of its own, so nothing left by one can reach the next.
    TempDir dir;
    for (std::string_view name : kNames) WriteFile(dir.Join(std::string(name)), "old\n");
    for (std::string_view name : kNames) {
      WriteFile(dir.Join(Temporary(std::string(name))), "new " + std::string(name) + "\n", 0666);
    }
    if (c.withRecord) WriteFile(dir.Join(kChangeRecordName), whole.substr(0, c.recordBytes), 0600);
    const std::string order[] = {"kxfunc", "paperinf", "ImagingArea"};
    for (size_t i = 0; i < c.renamedBefore; ++i) {
      ASSERT_EQ(0, rename(dir.Join(Temporary(order[i])).c_str(), dir.Join(order[i]).c_str()));
    }
    // Names that are no temporaries of a listed file stay.
    const std::string kForeign[] = {"ImagingArea.$$$", Temporary("other"), "kxfunc.kxnew-x",
                                    "paperinf.old"};
    for (const std::string& name : kForeign) WriteFile(dir.Join(name), "mine\n");

    TreeFolder folder;
    ASSERT_TRUE(folder.OpenPath(dir.path(), nullptr));
    PendingChange outcome = PendingChange::kNone;
    FileError failure;
    EXPECT_TRUE(FinishPendingChange(folder, kFiles, &outcome, &failure)) << c.what;
    // Must follow FinishPendingChange: run first, it would delete the new versions that a whole
    // record still has to rename.
    RemoveLeftoverTemporaries(folder, kFiles);
    EXPECT_EQ(c.outcome, outcome) << c.what;
    std::map<std::string, std::string> expected = c.changed ? after : before;
    // Temporary("other") has a proper marker and token, but "other" is not in kFiles, so it stays
    // like the rest.
    for (const std::string& name : kForeign) expected[name] = "mine\n";
    std::map<std::string, std::string> contents;
    for (const std::string& name : ListDir(dir.path())) contents[name] = ReadFile(dir.Join(name));
    EXPECT_EQ(expected, contents) << c.what;
  }
}

TEST_F(ChangeFolderTest, RecordThatCannotBeTrustedIsReportedAndLeft) {
  // Only the temporary is wanted here. With it in place, a record wrongly acted on would turn
  // kxfunc into "new kxfunc".
  Prepare({"kxfunc"});
  const std::string target = dir_.Join("elsewhere");
  // The text is a valid record, so the two link cases are refused for the kind of file and not for
  // what it says.
  WriteFile(target, RecordText({"kxfunc"}), 0600);
  constexpr char kNotRecord[] =
      "is no change record of these tools; check the label files and remove it";
  enum Kind { kDamagedText, kLink, kSecondLink, kFolder, kFifo, kLarge };
  static const struct {
    Kind kind;
    int error;
    const char* reason;
  } kCases[] = {
      {kDamagedText, EINVAL, "is a damaged change record; check the label files and remove it"},
      {kLink, ELOOP, kNotRecord},
      {kSecondLink, EPERM,
       "is a change record with more than one link; check the label files and remove it"},
      {kFolder, EINVAL, kNotRecord},
      {kFifo, EINVAL, kNotRecord},
      {kLarge, EFBIG, "is too large for a change record; check the label files and remove it"},
  };
  for (const auto& c : kCases) {
    const std::string record = Record();
    // Clears the previous case's record, which may be a folder or a pipe that WriteFile could not
    // simply replace.
    RemoveAll(record);
    switch (c.kind) {
      case kDamagedText:
        WriteFile(record, RecordText({"kxfunc"}) + "more\n", 0600);
        break;
      case kLink:
        ASSERT_EQ(0, symlink(target.c_str(), record.c_str()));
        break;
      case kSecondLink:
        ASSERT_EQ(0, link(target.c_str(), record.c_str()));
        break;
      case kFolder:
        MakeDirs(record);
        break;
      case kFifo:
        // Opening a pipe for reading normally waits for a writer, and there is none. That the call
        // returns at all is part of the check.
        ASSERT_EQ(0, mkfifo(record.c_str(), 0600));
        break;
      case kLarge:
        // Over the limit by the length of the valid record in front, and reported by size, not as
        // damaged text.
        WriteFile(record, RecordText({"kxfunc"}) + std::string(kMaxChangeRecordSize, '\n'), 0600);
        break;
    }
    // Taken once the record is in place; the comparison below shows that the refusal removed
    // neither it nor the temporary.
    const auto contents = ListDir(dir_.path());
    // Starts at a value no case expects, so kNone must come from the call.
    PendingChange outcome = PendingChange::kFinished;
    FileError failure;
    EXPECT_FALSE(FinishPendingChange(folder_, kFiles, &outcome, &failure)) << c.kind;
    EXPECT_EQ(PendingChange::kNone, outcome) << c.kind;
    EXPECT_EQ(record, failure.path.view()) << c.kind;
    EXPECT_EQ(c.error, failure.error) << c.kind;
    EXPECT_STREQ(c.reason, failure.reason) << c.kind;
    EXPECT_EQ(contents, ListDir(dir_.path())) << c.kind;
    EXPECT_EQ("old\n", ReadFile(dir_.Join("kxfunc"))) << c.kind;
    EXPECT_TRUE(ChangePending(folder_)) << c.kind;
  }
}

TEST_F(ChangeFolderTest, TemporaryThatIsNoFileOfOursIsNotRenamed) {
  WriteFile(Record(), RecordText({"kxfunc", "paperinf"}), 0600);
  WriteFile(dir_.Join(Temporary("kxfunc")), "new kxfunc\n", 0666);
  const std::string secret = dir_.Join("secret");
  WriteFile(secret, "secret\n", 0600);
  // Renaming this link would make paperinf a link to the other file, and reading it below would
  // give "secret" instead of "old".
  ASSERT_EQ(0, symlink(secret.c_str(), dir_.Join(Temporary("paperinf")).c_str()));
  PendingChange outcome = PendingChange::kNone;
  FileError failure;
  EXPECT_FALSE(FinishPendingChange(folder_, kFiles, &outcome, &failure));
  EXPECT_EQ(dir_.Join(Temporary("paperinf")), failure.path.view());
  EXPECT_EQ(EPERM, failure.error);
  EXPECT_EQ("old\n", ReadFile(dir_.Join("paperinf")));
  // The record stays, so the decision is still open for a later run.
  EXPECT_TRUE(ChangePending(folder_));
}

}  // namespace
