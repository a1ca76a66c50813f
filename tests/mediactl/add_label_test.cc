/*
 * Runs AddLabel against a model directory tree and compares the return code, the label files,
 * their modes, the calls the companion recorded and the captured output. A successful run finds a
 * section line in the function file, starts the companion and then puts entry lines into four
 * files under one identifier, which EntryId reads back. The failure tests stop that sequence at
 * different points and compare the files with a snapshot taken before the call. Loops whose cases
 * set up or alter label files build a fresh tree for each case; the companion failures share one
 * tree, because no file may change there.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/regular_file.h"
#include "mediactl/label_registration.h"
#include "tests/mediactl/help_example.h"
#include "tests/mediactl/help_example_registration.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// The identifier of the entry that AddLabel put into the function file.
std::string EntryId(const ModelTree& tree, const std::string& name) {
  std::vector<std::string> match;
  std::string funcFile = ReadFile(tree.Path(TreeFile::kFuncFile));
  // The name goes into the pattern unescaped, so it must hold no characters special to a regular
  // expression. The line feed after it keeps a name from matching a longer one that begins the
  // same way.
  if (!RegexSearch(funcFile, "(KxL[0-9A-F]{12})/" + name + "\n", &match)) {
    // No identifier can equal this text, so a missing entry shows up as a failed comparison in the
    // caller instead of a read from an empty match.
    return "(none)";
  }
  return match[1];
}

class AddLabelTest : public ::testing::Test {
 protected:
  // Must stay ahead of tree_: members are built in declaration order, and tree_ takes dir_.root()
  // in its initializer.
  TempDir dir_;
  ModelTree tree_{dir_.root(), "rx4410e", TreeSample::kLabelFiles};
  CapturedStream out_;
  CapturedStream err_;
};

TEST_F(AddLabelTest, WorkedExampleRegistersInAllFourFiles) {
  ASSERT_EQ(kLabelDone,
            AddLabel(HelpExample("rx4410e"), tree_.Folders().get(), out_.file(), err_.file()));
  const std::string id = EntryId(tree_, "Papar_Name");
  // After KxL and two more digits, 0A here, come the whole width as two hexadecimal digits and the
  // length as three: 30 mm gives 1E and 01E. The last five digits are left open, so the tests take
  // the identifier from the file instead of predicting it.
  EXPECT_TRUE(RegexMatch(id, "KxL0A1E01E[0-9A-F]{5}")) << id;

  const std::vector<std::vector<std::string>> calls = {
      HelpExampleRegistration(tree_.Path(TreeFile::kCompanion), id)};
  EXPECT_EQ(calls, tree_.CompanionCalls());
  // The comparison above sets the recorded call against a list from a helper. The count pins that
  // list as well, so a word missing from both would still show.
  EXPECT_EQ(29u, calls[0].size());

  auto files = tree_.ReadLabelFiles();
  EXPECT_EQ(kSampleFuncFile + id + "/Papar_Name\n", files[TreeFile::kFuncFile]);
  // The 27 mm between the side margins make 318.9 dots at 300 to the inch, and 24 mm of length
  // make 283.5; both are cut to whole dots.
  EXPECT_EQ(kSamplePaperInfFile + id + "/Papar_Name:\t318\t283\n", files[TreeFile::kPaperInfFile]);
  // These are points, 72 to the inch: 1.5 mm is 4.25 and 28.5 mm is 80.79 for the side edges, 3 mm
  // is 8.50 and 27 mm is 76.54 for the other two.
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

// The dot counts and the identifier come from the whole millimetres, the point values from the
// decimals. Width 30.5 with margins of 1.5 gives 30 - 3 = 27 mm, or 318 dots, but a right edge at
// 29 mm, or 82.20 points. Width 10 with margins of 6 leaves -2 mm, which is -23.6 dots and is
// written as -23. Length 4200 is 1068 in hexadecimal, so 068 remains in the identifier.
TEST_F(AddLabelTest, LineValuesFromWholeAndDecimalSizes) {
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
    // Both readings have to be set together. If the whole value stayed at that of the example, the
    // dots and the identifier would not follow the width of the case.
    label.widthWhole = static_cast<int64_t>(c.width);
    label.length = c.length;
    label.lengthWhole = static_cast<int64_t>(c.length);
    label.leftMargin = label.rightMargin = c.margin;
    ASSERT_EQ(kLabelDone, AddLabel(label, tree.Folders().get(), out_.file(), err_.file()))
        << c.width;
    const std::string id = EntryId(tree, "L");
    EXPECT_EQ(c.idPrefix, id.substr(0, 10)) << c.width;
    EXPECT_EQ(c.widthArg, tree.CompanionCalls().at(0).at(6)) << c.width;
    auto files = tree.ReadLabelFiles();
    EXPECT_EQ(kSamplePaperInfFile + id + "/L" + c.paperInf, files[TreeFile::kPaperInfFile]);
    EXPECT_EQ(kSampleImagingAreaFile + id + c.imagingArea, files[TreeFile::kImagingAreaFile]);
    EXPECT_EQ(kSamplePaperDimensionFile + id + c.paperDimension,
              files[TreeFile::kPaperDimensionFile]);
  }
}

TEST_F(AddLabelTest, EntryFollowsEverySectionLine) {
  // A line counts as a section line when it holds [CustomTape] anywhere, so the one after the #
  // gets an entry too, while [Other] gets none. The entry goes directly below, ahead of older
  // entries. The last section line has no line feed and gains one before its entry.
  WriteFile(tree_.Path(TreeFile::kFuncFile),
            "[CustomTape]\nKxL011E01E00000/A\n# [CustomTape] again\n[Other]\n[CustomTape]");
  WriteFile(tree_.Path(TreeFile::kPaperInfFile), "");
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), "unterminated");
  ASSERT_EQ(kLabelDone,
            AddLabel(HelpExample("rx4410e"), tree_.Folders().get(), out_.file(), err_.file()));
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
// three files only, where no removal by name finds it again.
TEST_F(AddLabelTest, FunctionFileWithoutSectionStopsBeforeAnyChange) {
  // The match minds upper and lower case and stays within one line, so [Customtape] and a section
  // name split by a line feed do not count.
  static const char* const kFunctionFiles[] = {"[SelectionItem]\n", "", "[Customtape]\n",
                                               "[Custom\nTape]\n"};
  for (const char* funcFile : kFunctionFiles) {
    TempDir dir;
    ModelTree tree(dir.root(), "rx4410e", TreeSample::kLabelFiles);
    WriteFile(tree.Path(TreeFile::kFuncFile), funcFile);
    const auto files = tree.ReadLabelFiles();
    const auto modes = tree.LabelFileModes();
    EXPECT_EQ(kLabelNotListed,
              AddLabel(HelpExample("rx4410e"), tree.Folders().get(), out_.file(), err_.file()))
        << funcFile;
    EXPECT_EQ(files, tree.ReadLabelFiles()) << funcFile;
    EXPECT_EQ(modes, tree.LabelFileModes()) << funcFile;
    // No recorded call means that the section check comes before the companion is started.
    EXPECT_TRUE(tree.CompanionCalls().empty()) << funcFile;
  }
  EXPECT_EQ("", out_.Text());
}

TEST_F(AddLabelTest, SectionLineGoneWhileTheCompanionRanStopsAfterTheFunctionFile) {
  // The function file is world-writable: its section line may go between
  // the check and the rewrite.
  const std::string funcFile = tree_.Path(TreeFile::kFuncFile);
  // The companion itself overwrites the function file, which places the change after the check
  // that AddLabel makes first and before its rewrite.
  WriteFile(tree_.Path(TreeFile::kCompanion),
            "#!/bin/sh\nprintf '[SelectionItem]\\n' > '" + funcFile + "'\n", 0755);
  auto files = tree_.ReadLabelFiles();
  EXPECT_EQ(kLabelNotListed,
            AddLabel(HelpExample("rx4410e"), tree_.Folders().get(), out_.file(), err_.file()));
  // Only the companion's own overwrite may show. The other three files stay without an entry even
  // though the companion has already run.
  files[TreeFile::kFuncFile] = "[SelectionItem]\n";
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
}

TEST_F(AddLabelTest, CompanionFailureTouchesNoFile) {
  const auto files = tree_.ReadLabelFiles();
  const auto modes = tree_.LabelFileModes();
  for (int status : {1, 255, kCompanionKillsItself}) {
    tree_.WriteCompanion(0, status);
    EXPECT_EQ(kLabelCompanionFailed,
              AddLabel(HelpExample("rx4410e"), tree_.Folders().get(), out_.file(), err_.file()))
        << status;
    EXPECT_EQ(files, tree_.ReadLabelFiles()) << status;
    EXPECT_EQ(modes, tree_.LabelFileModes()) << status;
  }
  unlink(tree_.Path(TreeFile::kCompanion).c_str());
  EXPECT_EQ(kLabelCompanionFailed,
            AddLabel(HelpExample("rx4410e"), tree_.Folders().get(), out_.file(), err_.file()));
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  // The loop accounts for three calls; the removed companion could not record a fourth.
  EXPECT_EQ(3u, tree_.CompanionCalls().size());
  EXPECT_EQ((std::vector<std::string>{"ImagingArea", "PaperDimension", "customtape",
                                      "kxrx4410efunc", "kxrx4410erc", "paperinfrx4410ept1"}),
            ListDir(tree_.Directory() + "/inf"));
  EXPECT_EQ("", out_.Text());
}

// The four files change together: a file that fails, whichever it is,
// leaves every file as it was and no temporary file behind.
TEST_F(AddLabelTest, FileFailureLeavesEveryFileAsItWas) {
  // Each file takes its turn as the failing one, so the others are tested as well: when the paper
  // dimension file fails, the function file must not keep its new entry either.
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
      FileError failure;
      EXPECT_EQ(kLabelFileFailed, AddLabel(HelpExample("mk320"), tree.Folders().get(), out_.file(),
                                           err_.file(), &failure))
          << failingPath;
      // The caller learns both the reason, in the words strerror has for this number, and the path
      // of the file that failed.
      const int error = damaged ? kLineTooLongError : ENOENT;
      EXPECT_STREQ(strerror(error), FileErrorReason(failure)) << failingPath;
      EXPECT_EQ(failingPath, failure.path.view());
      EXPECT_EQ(before, tree.ReadLabelFiles()) << failingPath;
      EXPECT_EQ(modes, tree.LabelFileModes()) << failingPath;
      EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty()) << failingPath;
    }
  }
}

TEST_F(AddLabelTest, ProjectCompanionAcceptsBothArgumentLists) {
  // The program at KX_COMPANION_STAND_IN takes the companion's place and receives the argument
  // lists of both AddLabel and RemoveLabel. Two results of kLabelDone and silence on both streams
  // mean that it took them, including a queue name with blanks, a semicolon and $(x).
  WriteFile(tree_.Path(TreeFile::kCompanion), ReadFile(KX_COMPANION_STAND_IN), 0755);
  LabelGeometry label = HelpExample("rx4410e");
  label.queueName = "queue with blanks; $(x)";
  label.mediaKind = 2;
  label.mark = 5;
  label.markOffset = 2;
  EXPECT_EQ(kLabelDone, AddLabel(label, tree_.Folders().get(), out_.file(), err_.file()));
  EXPECT_EQ(kLabelDone, RemoveLabel(label, tree_.Folders().get(), out_.file(), err_.file()));
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ("", err_.Text());
}

}  // namespace
