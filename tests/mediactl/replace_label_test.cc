/*
 * Checks the replacement of one registered label by another: the earlier label's lines leave the
 * model's label files, the new label's lines come in, and a companion program is run on the way.
 * The fixture writes a tree in which one label is already registered, runs the replacement with
 * captured output streams and compares the files afterwards with a computed set. The new
 * identifier is not known beforehand, so it is read back from the companion's recorded arguments
 * and the files have to agree with it. A plain test at the end covers the search for identifiers
 * in a line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mediactl/label_change.h"
#include "mediactl/label_registration.h"
#include "tests/mediactl/help_example.h"
#include "tests/mediactl/help_example_registration.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kOldId[] = "KxL0A1E01E51234";

// The tree with Papar_Name registered under kOldId and chosen as media size.
class ReplaceLabelTest : public testing::Test {
 protected:
  // Tests that loop over cases call this again to put the five label files back. The companion
  // program is not among them, so a case that changes it has to install its own.
  void SetUp() override {
    const std::string id = kOldId;
    WriteFile(tree_.Path(TreeFile::kFuncFile), kSampleFuncFile + id + "/Papar_Name\n");
    WriteFile(tree_.Path(TreeFile::kPaperInfFile),
              kSamplePaperInfFile + id + "/Papar_Name:\t1\t1\n");
    WriteFile(tree_.Path(TreeFile::kRcFile), "[rx4410e]\nMediaSize=" + id + "\n");
    WriteFile(tree_.Path(TreeFile::kImagingAreaFile), kSampleImagingAreaFile + id + "\t:\t1\n");
    WriteFile(tree_.Path(TreeFile::kPaperDimensionFile),
              kSamplePaperDimensionFile + id + "\t:\t1\n");
  }

  int Replace(FileError* failure = nullptr) {
    return ReplaceLabel(HelpExample("rx4410e"), tree_.Folders().get(), out_.file(), err_.file(),
                        failure);
  }

  // The files with the earlier label removed and, when id is not empty, the
  // help text's example registered under id.
  std::map<TreeFile, std::string> Expected(const std::string& id) const {
    // The settings file had chosen the removed label, so its MediaSize is expected to fall back to
    // 50x30. The new label is not chosen in its place.
    std::map<TreeFile, std::string> files = {
        {TreeFile::kFuncFile, kSampleFuncFile},
        {TreeFile::kPaperInfFile, kSamplePaperInfFile},
        {TreeFile::kRcFile, "[rx4410e]\nMediaSize=50x30\n"},
        {TreeFile::kImagingAreaFile, kSampleImagingAreaFile},
        {TreeFile::kPaperDimensionFile, kSamplePaperDimensionFile},
    };
    if (!id.empty()) {
      files[TreeFile::kFuncFile] += id + "/Papar_Name\n";
      // Printable size in dots at 300 per inch with the fraction cut off: 27 mm is 318.9 and 24 mm
      // is 283.5.
      files[TreeFile::kPaperInfFile] += id + "/Papar_Name:\t318\t283\n";
      // Points, 72 to the inch: margins of 1.5 and 3 mm are 4.25 and 8.50, and the far edges of a
      // 30 mm label are 85.04 - 4.25 = 80.79 and 85.04 - 8.50 = 76.54.
      files[TreeFile::kImagingAreaFile] += id + "\t:\t4.25\t8.50\t80.79\t76.54\n";
      files[TreeFile::kPaperDimensionFile] += id + "\t:\t85.04\t85.04\n";
    }
    return files;
  }

  // The new label's identifier, as the companion program received it.
  std::string NewId() {
    const auto calls = tree_.CompanionCalls();
    // The registration is the second call and has 29 entries, program path included, with the
    // identifier at index 26. Any other shape gives a text that makes the comparisons fail,
    // instead of an index past the end.
    return calls.size() == 2 && calls[1].size() == 29 ? calls[1][26] : "(none)";
  }

  // Has to stay above tree_, whose initializer uses dir_.root(): members are built in the order of
  // their declaration.
  TempDir dir_;
  ModelTree tree_{dir_.root(), "rx4410e", TreeSample::kLabelFiles};
  CapturedStream out_;
  CapturedStream err_;
};

TEST_F(ReplaceLabelTest, EarlierLabelGoesAndNewOneComesInOneChange) {
  ASSERT_EQ(kLabelDone, Replace());
  const std::string program = tree_.Path(TreeFile::kCompanion);
  // Comparing the whole list also fixes the order, with the call that names the earlier label
  // before the registration, and rules out further calls.
  const std::vector<std::vector<std::string>> calls = {
      {program, "-P", "RX-4410E", "-d", "Papar_Name", "-show", "1"},
      HelpExampleRegistration(program, NewId())};
  EXPECT_EQ(calls, tree_.CompanionCalls());
  EXPECT_EQ(Expected(NewId()), tree_.ReadLabelFiles());
  for (const auto& [file, mode] : tree_.LabelFileModes()) {
    EXPECT_EQ(0666u, mode) << tree_.Path(file);
  }
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ("", err_.Text());
}

TEST_F(ReplaceLabelTest, WithoutAnEarlierLabelTheSettingsFileIsNotTouched) {
  WriteFile(tree_.Path(TreeFile::kFuncFile), kSampleFuncFile);
  WriteFile(tree_.Path(TreeFile::kPaperInfFile), kSamplePaperInfFile);
  unlink(tree_.Path(TreeFile::kRcFile).c_str());
  ASSERT_EQ(kLabelDone, Replace());
  auto expected = Expected(NewId());
  // The old identifier's lines stay in these two files. With the label gone from the first two
  // files nothing marks it as an earlier one, so the new line is added after them.
  expected[TreeFile::kImagingAreaFile] = kSampleImagingAreaFile + std::string(kOldId) + "\t:\t1\n" +
                                         NewId() + "\t:\t4.25\t8.50\t80.79\t76.54\n";
  expected[TreeFile::kPaperDimensionFile] = kSamplePaperDimensionFile + std::string(kOldId) +
                                            "\t:\t1\n" + NewId() + "\t:\t85.04\t85.04\n";
  expected[TreeFile::kRcFile] = "(missing)";
  EXPECT_EQ(expected, tree_.ReadLabelFiles());
}

// What the companion program's side and the files agree on when the new
// label cannot be registered: the earlier one is gone.
TEST_F(ReplaceLabelTest, NewLabelThatCannotBeRegisteredLeavesTheRemoval) {
  static const struct {
    const char* what;
    int addStatus;
    bool sectionGoes;  // the companion takes the section line away
    int result;
  } kCases[] = {
      {"companion refuses", 1, false, kLabelCompanionFailed},
      {"companion killed", kCompanionKillsItself, false, kLabelCompanionFailed},
      {"section line gone", 0, true, kLabelNotListed},
  };
  for (const auto& c : kCases) {
    SetUp();
    const std::string funcFile = tree_.Path(TreeFile::kFuncFile);
    if (c.sectionGoes) {
      const std::string id = kOldId;
      // The third argument tells the calls apart: for -d the script does nothing and ends with
      // status 0, for -n it overwrites the file with one section header and the old label's line.
      // That line is expected to vanish all the same, so the removal has to work on the file as
      // the companion left it.
      WriteFile(tree_.Path(TreeFile::kCompanion),
                "#!/bin/sh\ncase \"$3\" in -n) printf '[SelectionItem]\\n" + id +
                    "/Papar_Name\\n' > '" + funcFile + "';; esac\n",
                0755);
    } else {
      tree_.WriteCompanion(0, c.addStatus);
    }
    EXPECT_EQ(c.result, Replace()) << c.what;
    auto expected = Expected("");
    if (c.sectionGoes) expected[TreeFile::kFuncFile] = "[SelectionItem]\n";
    EXPECT_EQ(expected, tree_.ReadLabelFiles()) << c.what;
    EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty()) << c.what;
  }
}

TEST_F(ReplaceLabelTest, FailureTellsWhetherAnEarlierLabelWasBeingRemoved) {
  for (bool earlier : {true, false}) {
    SetUp();
    if (!earlier) {
      WriteFile(tree_.Path(TreeFile::kFuncFile), kSampleFuncFile);
      WriteFile(tree_.Path(TreeFile::kPaperInfFile), kSamplePaperInfFile);
    }
    const std::string imagingArea = tree_.Path(TreeFile::kImagingAreaFile);
    unlink(imagingArea.c_str());
    // Taken after the unlink, so equality later means that the missing file was not created and
    // that no other file was changed before the failure came up.
    const auto before = tree_.ReadLabelFiles();
    FileError failure;
    EXPECT_EQ(earlier ? kLabelRemovalFailed : kLabelFileFailed, Replace(&failure)) << earlier;
    EXPECT_STREQ(strerror(ENOENT), FileErrorReason(failure));
    EXPECT_EQ(imagingArea, failure.path.view());
    EXPECT_EQ(before, tree_.ReadLabelFiles()) << earlier;
    EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty()) << earlier;
  }
}

// The match is a plain substring search without word boundaries, so an identifier followed by one
// more digit still counts, while one that is a character short does not. The row with a doubled
// prefix makes sure that a false start does not hide the real identifier behind it.
TEST(HoldsAnyIdTest, AnIdentifierAnywhereInTheLine) {
  const std::vector<std::string> ids = {"KxL0A1E01E00001", "KxL0A1E01E00003"};
  static const struct {
    const char* line;
    bool holds;
  } kCases[] = {
      {"KxL0A1E01E00001/Name\n", true},
      {"x KxL0A1E01E00003\t:\t1\n", true},
      {"KxLKxL0A1E01E00003", true},
      {"KxL0A1E01E00002/Name\n", false},
      {"KxL0A1E01E0000", false},
      {"MediaSize=KxL0A1E01E000011\n", true},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.holds, HoldsAnyId(c.line, ids)) << c.line;
  EXPECT_FALSE(HoldsAnyId("KxL0A1E01E00001", {}));
}

}  // namespace
