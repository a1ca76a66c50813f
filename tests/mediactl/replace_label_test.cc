#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/regular_file.h"
#include "mediactl/label_change.h"
#include "mediactl/label_registration.h"
#include "tests/mediactl/help_example.h"
#include "tests/mediactl/help_example_registration.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kOldId[] = "KxL0A1E01E51234";

// The identifier of the entry that the registration put into the function
// file.
std::string EntryId(const ModelTree& tree, const std::string& name) {
  std::vector<std::string> match;
  std::string funcFile = ReadFile(tree.Path(TreeFile::kFuncFile));
  if (!RegexSearch(funcFile, "(KxL[0-9A-F]{12})/" + name + "\n", &match)) {
    return "(none)";
  }
  return match[1];
}

// The sample tree, where no label has the new label's name.
class RegisterLabelTest : public ::testing::Test {
 protected:
  LabelOutcome Register(const LabelGeometry& label, const ModelTree& tree,
                        LabelFailure* failure = nullptr) {
    return ReplaceLabel(label, tree.Folders().get(), out_.file(), err_.file(), failure);
  }
  LabelOutcome Register(LabelFailure* failure = nullptr) {
    return Register(HelpExample("rx4410e"), tree_, failure);
  }
  // The removal request the companion program gets first.
  std::vector<std::string> RemovalCall(const ModelTree& tree, const char* name) const {
    return {tree.Path(TreeFile::kCompanion), "-P", "RX-4410E", "-d", name, "-show", "1"};
  }

  // Has to stay above tree_, whose initializer uses dir_.root(): members are built in the order of
  // their declaration.
  TempDir dir_;
  ModelTree tree_{dir_.root(), "rx4410e", TreeSample::kLabelFiles};
  CapturedStream out_;
  CapturedStream err_;
};

// The tree with Papar_Name registered under kOldId and chosen as media size.
class ReplaceLabelTest : public RegisterLabelTest {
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

  LabelOutcome Replace(LabelFailure* failure = nullptr) { return Register(failure); }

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
};

TEST_F(ReplaceLabelTest, EarlierLabelGoesAndNewOneComesInOneChange) {
  ASSERT_EQ(LabelOutcome::kDone, Replace());
  const std::string program = tree_.Path(TreeFile::kCompanion);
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
  ASSERT_EQ(LabelOutcome::kDone, Replace());
  auto expected = Expected(NewId());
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
    LabelOutcome result;
  } kCases[] = {
      {"companion refuses", 1, false, LabelOutcome::kCompanionFailed},
      {"companion killed", kCompanionKillsItself, false, LabelOutcome::kCompanionFailed},
      {"section line gone", 0, true, LabelOutcome::kNotListed},
  };
  for (const auto& c : kCases) {
    SetUp();
    const std::string funcFile = tree_.Path(TreeFile::kFuncFile);
    if (c.sectionGoes) {
      // While the companion program removes the earlier label, before the
      // files are prepared: the new label is never sent.
      const std::string id = kOldId;
      WriteFile(tree_.Path(TreeFile::kCompanion),
                "#!/bin/sh\ncase \"$3\" in -d) printf '[SelectionItem]\\n" + id +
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
    const auto before = tree_.ReadLabelFiles();
    LabelFailure failure;
    EXPECT_EQ(earlier ? LabelOutcome::kRemovalFailed : LabelOutcome::kFileFailed, Replace(&failure))
        << earlier;
    EXPECT_STREQ(strerror(ENOENT), FileErrorReason(failure.file));
    EXPECT_EQ(imagingArea, failure.file.path.view());
    EXPECT_EQ(before, tree_.ReadLabelFiles()) << earlier;
    EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty()) << earlier;
    // The files are prepared before the companion program hears of the new
    // label: it has heard only of the removal.
    EXPECT_EQ(1u, tree_.CompanionCalls().size()) << earlier;
    unlink((tree_.Directory() + "/companion.log").c_str());
  }
}

TEST_F(RegisterLabelTest, WorkedExampleRegistersInAllFourFiles) {
  ASSERT_EQ(LabelOutcome::kDone, Register());
  const std::string id = EntryId(tree_, "Papar_Name");
  EXPECT_TRUE(RegexMatch(id, "KxL0A1E01E[0-9A-F]{5}")) << id;

  const std::vector<std::vector<std::string>> calls = {
      RemovalCall(tree_, "Papar_Name"),
      HelpExampleRegistration(tree_.Path(TreeFile::kCompanion), id)};
  EXPECT_EQ(calls, tree_.CompanionCalls());
  EXPECT_EQ(29u, calls[1].size());

  auto files = tree_.ReadLabelFiles();
  EXPECT_EQ(kSampleFuncFile + id + "/Papar_Name\n", files[TreeFile::kFuncFile]);
  EXPECT_EQ(kSamplePaperInfFile + id + "/Papar_Name:\t318\t283\n", files[TreeFile::kPaperInfFile]);
  EXPECT_EQ(kSampleImagingAreaFile + id + "\t:\t4.25\t8.50\t80.79\t76.54\n",
            files[TreeFile::kImagingAreaFile]);
  EXPECT_EQ(kSamplePaperDimensionFile + id + "\t:\t85.04\t85.04\n",
            files[TreeFile::kPaperDimensionFile]);
  EXPECT_EQ(SampleRcFile("rx4410e"), files[TreeFile::kRcFile]);

  auto modes = tree_.LabelFileModes();
  EXPECT_EQ(0644u, modes[TreeFile::kRcFile]);
  for (TreeFile file : {TreeFile::kFuncFile, TreeFile::kPaperInfFile, TreeFile::kImagingAreaFile,
                        TreeFile::kPaperDimensionFile}) {
    EXPECT_EQ(0666u, modes[file]) << tree_.Path(file);
  }
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ("", err_.Text());
}

// A label of the same name length and size as one the files hold differs
// from it in its clock field alone; a clash of that field takes the next
// free value, since every later lookup and removal of either label would
// also take the other's lines.
TEST_F(RegisterLabelTest, IdentifierTheFilesHoldGivesWayToAFreeOne) {
  // Every identifier of the help example's kind but one, in the file that
  // carries identifiers alone.
  constexpr unsigned kFree = 0x5A5A5;
  std::string held = kSamplePaperDimensionFile;
  for (unsigned value = 0; value < (1u << 20); ++value) {
    if (value == kFree) continue;
    char line[32];
    snprintf(line, sizeof line, "KxL0A1E01E%05X\t:\t1\n", value);
    held += line;
  }
  WriteFile(tree_.Path(TreeFile::kPaperDimensionFile), held);
  ASSERT_EQ(LabelOutcome::kDone, Register());
  EXPECT_EQ("KxL0A1E01E5A5A5", EntryId(tree_, "Papar_Name"));
  const auto calls = tree_.CompanionCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(HelpExampleRegistration(tree_.Path(TreeFile::kCompanion), "KxL0A1E01E5A5A5"), calls[1]);
  EXPECT_EQ(held + "KxL0A1E01E5A5A5\t:\t85.04\t85.04\n",
            ReadFile(tree_.Path(TreeFile::kPaperDimensionFile)));

  // With that one held too, there is none to take: nothing changes, and the
  // companion program hears of no new label.
  held += "KxL0A1E01E5A5A5\t:\t1\n";
  WriteFile(tree_.Path(TreeFile::kFuncFile), kSampleFuncFile);
  WriteFile(tree_.Path(TreeFile::kPaperInfFile), kSamplePaperInfFile);
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), kSampleImagingAreaFile);
  WriteFile(tree_.Path(TreeFile::kPaperDimensionFile), held);
  const auto before = tree_.ReadLabelFiles();
  unlink((tree_.Directory() + "/companion.log").c_str());
  LabelFailure failure;
  EXPECT_EQ(LabelOutcome::kFileFailed, Register(&failure));
  EXPECT_EQ(before, tree_.ReadLabelFiles());
  EXPECT_EQ(std::vector<std::vector<std::string>>{RemovalCall(tree_, "Papar_Name")},
            tree_.CompanionCalls());
  EXPECT_STREQ(kReasonNoFreeId, failure.file.reason);
  EXPECT_EQ(tree_.Path(TreeFile::kFuncFile), failure.file.path.c_str());
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
}

TEST_F(RegisterLabelTest, LineValuesFromWholeAndDecimalSizes) {
  static const struct {
    double width;
    double length;
    double margin;  // left and right
    const char* widthArg;
    const char* idPrefix;
    const char* paperInf;
    const char* imagingArea;
    const char* paperDimension;
  } kCases[] = {
      // Dots from the whole 30 mm, points from the 30.5 mm.
      {30.5, 30, 1.5, "30", "KxL011E01E", ":\t318\t283\n", "\t:\t4.25\t8.50\t82.20\t76.54\n",
       "\t:\t86.46\t85.04\n"},
      // Margins wider than the label give a negative count, truncated toward zero.
      {10, 30, 6, "10", "KxL010A01E", ":\t-23\t283\n", "\t:\t17.01\t8.50\t11.34\t76.54\n",
       "\t:\t28.35\t85.04\n"},
      // 4200 mm long: the identifier keeps the length's low 12 bits.
      {62, 4200, 3, "62", "KxL013E068", ":\t661\t49535\n", "\t:\t8.50\t8.50\t167.24\t11897.01\n",
       "\t:\t175.75\t11905.51\n"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ModelTree tree(dir.root(), "mk310", TreeSample::kLabelFiles);
    LabelGeometry label = HelpExample("mk310");
    label.labelName = "L";
    label.width = c.width;
    label.widthWhole = static_cast<int64_t>(c.width);
    label.length = c.length;
    label.lengthWhole = static_cast<int64_t>(c.length);
    label.leftMargin = label.rightMargin = c.margin;
    ASSERT_EQ(LabelOutcome::kDone, Register(label, tree)) << c.width;
    const std::string id = EntryId(tree, "L");
    EXPECT_EQ(c.idPrefix, id.substr(0, 10)) << c.width;
    EXPECT_EQ(c.widthArg, tree.CompanionCalls().at(1).at(6)) << c.width;
    auto files = tree.ReadLabelFiles();
    EXPECT_EQ(kSamplePaperInfFile + id + "/L" + c.paperInf, files[TreeFile::kPaperInfFile]);
    EXPECT_EQ(kSampleImagingAreaFile + id + c.imagingArea, files[TreeFile::kImagingAreaFile]);
    EXPECT_EQ(kSamplePaperDimensionFile + id + c.paperDimension,
              files[TreeFile::kPaperDimensionFile]);
  }
}

TEST_F(RegisterLabelTest, EntryFollowsEverySectionLine) {
  WriteFile(tree_.Path(TreeFile::kFuncFile),
            "[CustomTape]\nKxL011E01E00000/A\n# [CustomTape] again\n[Other]\n[CustomTape]");
  WriteFile(tree_.Path(TreeFile::kPaperInfFile), "");
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), "unterminated");
  ASSERT_EQ(LabelOutcome::kDone, Register());
  const std::string id = EntryId(tree_, "Papar_Name");
  const std::string entry = id + "/Papar_Name\n";
  auto files = tree_.ReadLabelFiles();
  EXPECT_EQ("[CustomTape]\n" + entry + "KxL011E01E00000/A\n# [CustomTape] again\n" + entry +
                "[Other]\n[CustomTape]\n" + entry,
            files[TreeFile::kFuncFile]);
  EXPECT_EQ(id + "/Papar_Name:\t318\t283\n", files[TreeFile::kPaperInfFile]);
  EXPECT_EQ("unterminated\n" + id + "\t:\t4.25\t8.50\t80.79\t76.54\n",
            files[TreeFile::kImagingAreaFile]);
}

// A label the function file cannot list would be registered in the other
// three files only, where no removal by name finds it again: the companion
// program hears only of the removal.
TEST_F(RegisterLabelTest, FunctionFileWithoutSectionStopsBeforeAnyChange) {
  static const char* const kFunctionFiles[] = {"[SelectionItem]\n", "", "[Customtape]\n",
                                               "[Custom\nTape]\n"};
  for (const char* funcFile : kFunctionFiles) {
    TempDir dir;
    ModelTree tree(dir.root(), "rx4410e", TreeSample::kLabelFiles);
    WriteFile(tree.Path(TreeFile::kFuncFile), funcFile);
    const auto files = tree.ReadLabelFiles();
    const auto modes = tree.LabelFileModes();
    EXPECT_EQ(LabelOutcome::kNotListed, Register(HelpExample("rx4410e"), tree)) << funcFile;
    EXPECT_EQ(files, tree.ReadLabelFiles()) << funcFile;
    EXPECT_EQ(modes, tree.LabelFileModes()) << funcFile;
    EXPECT_EQ(std::vector<std::vector<std::string>>{RemovalCall(tree, "Papar_Name")},
              tree.CompanionCalls())
        << funcFile;
  }
  EXPECT_EQ("", out_.Text());
}

TEST_F(RegisterLabelTest, SectionLineGoneWhileTheCompanionRanStopsBeforeTheNewLabel) {
  // The function file is world-writable: its section line may go between
  // mediactl's check and the rewrite, here while the companion program
  // removes any earlier label of the name.
  const std::string funcFile = tree_.Path(TreeFile::kFuncFile);
  WriteFile(tree_.Path(TreeFile::kCompanion),
            "#!/bin/sh\nprintf '[SelectionItem]\\n' > '" + funcFile + "'\n", 0755);
  auto files = tree_.ReadLabelFiles();
  EXPECT_EQ(LabelOutcome::kNotListed, Register());
  files[TreeFile::kFuncFile] = "[SelectionItem]\n";
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
}

// The companion program refusing either request, or missing.
TEST_F(RegisterLabelTest, CompanionFailureTouchesNoFile) {
  const auto files = tree_.ReadLabelFiles();
  const auto modes = tree_.LabelFileModes();
  size_t calls = 0;
  for (bool ofRemoval : {false, true}) {
    for (int status : {1, 255, kCompanionKillsItself}) {
      tree_.WriteCompanion(ofRemoval ? status : 0, ofRemoval ? 0 : status);
      EXPECT_EQ(LabelOutcome::kCompanionFailed, Register()) << status;
      EXPECT_EQ(files, tree_.ReadLabelFiles()) << status;
      EXPECT_EQ(modes, tree_.LabelFileModes()) << status;
      // A refused removal is not followed by the new label.
      calls += ofRemoval ? 1 : 2;
      EXPECT_EQ(calls, tree_.CompanionCalls().size()) << status;
    }
  }
  unlink(tree_.Path(TreeFile::kCompanion).c_str());
  EXPECT_EQ(LabelOutcome::kCompanionFailed, Register());
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_EQ(calls, tree_.CompanionCalls().size());
  EXPECT_EQ((std::vector<std::string>{"ImagingArea", "PaperDimension", "customtape",
                                      "kxrx4410efunc", "kxrx4410erc", "paperinfrx4410ept1"}),
            ListDir(tree_.Directory() + "/inf"));
  EXPECT_EQ("", out_.Text());
}

// The four files change together: a file that fails, whichever it is,
// leaves every file as it was and no temporary file behind. A function or
// paper information file that cannot be read to its end fails where it is
// looked up for an earlier label of the name.
TEST_F(RegisterLabelTest, FileFailureLeavesEveryFileAsItWas) {
  const TreeFile kOrder[] = {TreeFile::kFuncFile, TreeFile::kPaperInfFile,
                             TreeFile::kImagingAreaFile, TreeFile::kPaperDimensionFile};
  for (bool damaged : {false, true}) {
    for (TreeFile failing : kOrder) {
      TempDir dir;
      ModelTree tree(dir.root(), "mk320", TreeSample::kLabelFiles);
      const std::string failingPath = tree.Path(failing);
      if (damaged) {
        // A line too long at its end: found only where the file is copied.
        WriteFile(failingPath, ReadFile(failingPath) + std::string(kMaxLineLength + 1, 'x'));
      } else {
        unlink(failingPath.c_str());
      }
      const auto before = tree.ReadLabelFiles();
      const auto modes = tree.LabelFileModes();
      LabelFailure failure;
      const bool lookedUp =
          damaged && (failing == TreeFile::kFuncFile || failing == TreeFile::kPaperInfFile);
      EXPECT_EQ(lookedUp ? LabelOutcome::kRemovalFailed : LabelOutcome::kFileFailed,
                Register(HelpExample("mk320"), tree, &failure))
          << failingPath;
      const int error = damaged ? kLineTooLongError : ENOENT;
      EXPECT_STREQ(strerror(error), FileErrorReason(failure.file)) << failingPath;
      EXPECT_EQ(failingPath, failure.file.path.view());
      EXPECT_EQ(before, tree.ReadLabelFiles()) << failingPath;
      EXPECT_EQ(modes, tree.LabelFileModes()) << failingPath;
      EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty()) << failingPath;
      EXPECT_EQ(1u, tree.CompanionCalls().size()) << failingPath;
    }
  }
}

TEST_F(RegisterLabelTest, ProjectCompanionAcceptsBothArgumentLists) {
  WriteFile(tree_.Path(TreeFile::kCompanion), ReadFile(KX_COMPANION_STAND_IN), 0755);
  LabelGeometry label = HelpExample("rx4410e");
  label.queueName = "queue with blanks; $(x)";
  label.mediaKind = 2;
  label.mark = 5;
  label.markOffset = 2;
  EXPECT_EQ(LabelOutcome::kDone, Register(label, tree_));
  EXPECT_EQ(LabelOutcome::kDone,
            RemoveLabel(label, tree_.Folders().get(), out_.file(), err_.file()));
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ("", err_.Text());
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
