/*
 * Checks RemoveLabel on a small model tree in a temporary folder. A test writes a registered label
 * into the five label files, asks for its removal by name, and compares the outcome, the contents,
 * the permission bits, the leftover temporary files and the companion's call log with what it
 * expects. The name leads to an identifier through the function and paper information files; the
 * identifier then selects the lines to take out of all five, except that the settings file gets a
 * replacement line instead. The companion program has to succeed before any file changes, and the
 * files change together or not at all.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/regular_file.h"
#include "mediactl/label_registration.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// Both identifiers begin with KxL0A1E01E and differ only in their last five digits, so they stand
// for two registrations of the same kind of label. A match on the common part alone would confuse
// them.
constexpr char kId[] = "KxL0A1E01E73A9C";
constexpr char kOlderId[] = "KxL0A1E01E51234";

// The queue name is fixed because the expected companion call repeats it after "-P"; name is what
// follows "-d".
LabelGeometry RemovalOf(const std::string& model, const std::string& name) {
  LabelGeometry label;
  label.model = model;
  label.queueName = "RX-4410E";
  label.labelName = name;
  label.resolution = kResolutionDpi;
  label.headDots = kHeadDots;
  return label;
}

// Members are initialised in the order of their declaration, so dir_ must stay ahead of tree_,
// which takes its root from it.
class RemoveLabelTest : public ::testing::Test {
 protected:
  // Registers Papar_Name under kId as a registration would, chosen as the
  // media size.
  void Register(ModelTree& tree) {
    // Held as a std::string so that the sample arrays can be joined to it with +.
    const std::string id = kId;
    WriteFile(tree.Path(TreeFile::kFuncFile), kSampleFuncFile + id + "/Papar_Name\n");
    WriteFile(tree.Path(TreeFile::kPaperInfFile),
              kSamplePaperInfFile + id + "/Papar_Name:\t318\t283\n");
    // Written whole rather than appended to: only the MediaSize value may differ from
    // SampleRcFile, since a full removal is expected to give exactly that text back once the line
    // reads MediaSize=50x30.
    WriteFile(tree.Path(TreeFile::kRcFile),
              "[" + tree.model() + "]\nCopies=1\nMediaSize=" + id + "\nCutting=OFF\n");
    // This file and the next carry the identifier without the name, so a removal can find these
    // lines only after it has looked the identifier up elsewhere. The numbers agree with the paper
    // dimension entry: 85.04 less 4.25 is 80.79, and 85.04 less 8.50 is 76.54.
    WriteFile(tree.Path(TreeFile::kImagingAreaFile),
              kSampleImagingAreaFile + id + "\t:\t4.25\t8.50\t80.79\t76.54\n");
    WriteFile(tree.Path(TreeFile::kPaperDimensionFile),
              kSamplePaperDimensionFile + id + "\t:\t85.04\t85.04\n");
  }

  // The five files as the tree started, which a full removal restores.
  static std::map<TreeFile, std::string> Unregistered(const ModelTree& tree) {
    return {
        {TreeFile::kFuncFile, kSampleFuncFile},
        {TreeFile::kPaperInfFile, kSamplePaperInfFile},
        {TreeFile::kRcFile, SampleRcFile(tree.model())},
        {TreeFile::kImagingAreaFile, kSampleImagingAreaFile},
        {TreeFile::kPaperDimensionFile, kSamplePaperDimensionFile},
    };
  }

  // Gives the outcome alone; a test that checks which file failed calls RemoveLabel itself with a
  // LabelFailure.
  LabelOutcome Remove(const ModelTree& tree, const std::string& name) {
    return RemoveLabel(RemovalOf(tree.model(), name), tree.Folders().get(), out_.file(),
                       err_.file());
  }

  TempDir dir_;
  ModelTree tree_{dir_.root(), "rx4410e", TreeSample::kLabelFiles};
  CapturedStream out_;
  CapturedStream err_;
};

// "Papar" is the beginning of the registered "Papar_Name", so the lookup has to compare whole
// names. The companion is still asked once, while contents and permission bits stay as they were.
TEST_F(RemoveLabelTest, NeverRegisteredNameStillRunsTheCompanion) {
  Register(tree_);
  const auto files = tree_.ReadLabelFiles();
  const auto modes = tree_.LabelFileModes();
  EXPECT_EQ(LabelOutcome::kNotFound, Remove(tree_, "Papar"));
  const std::vector<std::vector<std::string>> calls = {
      {tree_.Path(TreeFile::kCompanion), "-P", "RX-4410E", "-d", "Papar", "-show", "1"}};
  EXPECT_EQ(calls, tree_.CompanionCalls());
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_EQ(modes, tree_.LabelFileModes());
}

TEST_F(RemoveLabelTest, FullRemovalResetsTheMediaSize) {
  Register(tree_);
  EXPECT_EQ(LabelOutcome::kDone, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(Unregistered(tree_), tree_.ReadLabelFiles());
  // The permission bits are checked apart from the contents: a file created with 0666 under a
  // umask of 022 would end up as 0644.
  for (const auto& [file, mode] : tree_.LabelFileModes()) {
    EXPECT_EQ(0666u, mode) << tree_.Path(file);
  }
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
  EXPECT_EQ(1u, tree_.CompanionCalls().size());
  EXPECT_EQ("", out_.Text());
}

// The identifier is still in the other three files, so the removal succeeds. The two files without
// it keep their text but still end up with mode 0666.
TEST_F(RemoveLabelTest, FilesWithoutTheIdentifierKeepTheirContents) {
  Register(tree_);
  WriteFile(tree_.Path(TreeFile::kRcFile), SampleRcFile("rx4410e"));
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), kSampleImagingAreaFile);
  EXPECT_EQ(LabelOutcome::kDone, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(SampleRcFile("rx4410e"), ReadFile(tree_.Path(TreeFile::kRcFile)));
  EXPECT_EQ(kSampleImagingAreaFile, ReadFile(tree_.Path(TreeFile::kImagingAreaFile)));
  EXPECT_EQ(0666u, FileMode(tree_.Path(TreeFile::kRcFile)));
  EXPECT_EQ(0666u, FileMode(tree_.Path(TreeFile::kImagingAreaFile)));
}

// A label that only one of the files that carry its name still names (left
// so by hand, or by a removal of an older build that stopped half-way) is
// removed from every file.
TEST_F(RemoveLabelTest, HalfRegisteredLabelIsRemovedFromEveryFile) {
  for (TreeFile without : {TreeFile::kFuncFile, TreeFile::kPaperInfFile}) {
    TempDir dir;
    ModelTree tree(dir.root(), "mk330", TreeSample::kLabelFiles);
    Register(tree);
    // Takes the name out of one of the two files that carry it, so the identifier must come from
    // the other and still clear the remaining files.
    WriteFile(tree.Path(without),
              without == TreeFile::kFuncFile ? kSampleFuncFile : kSamplePaperInfFile);
    EXPECT_EQ(LabelOutcome::kDone, Remove(tree, "Papar_Name")) << tree.Path(without);
    EXPECT_EQ(Unregistered(tree), tree.ReadLabelFiles()) << tree.Path(without);
    EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty());
  }
}

// A removal that fails at any file changes none; run again once the file
// is mended, it removes the label from all of them.
TEST_F(RemoveLabelTest, FailedRemovalChangesNothingAndCanBeRunAgain) {
  Register(tree_);
  const auto before = tree_.ReadLabelFiles();
  const auto modes = tree_.LabelFileModes();
  const std::string imagingArea = tree_.Path(TreeFile::kImagingAreaFile);
  const std::string contents = ReadFile(imagingArea);
  // The imaging-area file is fourth in kLabelFiles, so the three files ahead of it are already
  // dealt with when the overlong last line is met. None of them may have been replaced by then.
  WriteFile(imagingArea, contents + std::string(kMaxLineLength + 1, 'x'));
  LabelFailure failure;
  EXPECT_EQ(LabelOutcome::kRemovalFailed,
            RemoveLabel(RemovalOf(tree_.model(), "Papar_Name"), tree_.Folders().get(), out_.file(),
                        err_.file(), &failure));
  EXPECT_EQ(imagingArea, failure.file.path.view());
  EXPECT_EQ(kLineTooLongError, failure.file.error);
  // The expected state is the registered tree with the damage in it: the failed removal must not
  // mend or shorten the bad file either.
  auto damaged = before;
  damaged[TreeFile::kImagingAreaFile] = ReadFile(imagingArea);
  EXPECT_EQ(damaged, tree_.ReadLabelFiles());
  EXPECT_EQ(modes, tree_.LabelFileModes());
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());

  WriteFile(imagingArea, contents);
  EXPECT_EQ(LabelOutcome::kDone, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(Unregistered(tree_), tree_.ReadLabelFiles());
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
  // The name is now in neither file that carries names, so a repeated removal reports kNotFound
  // and leaves the restored files alone.
  EXPECT_EQ(LabelOutcome::kNotFound, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(Unregistered(tree_), tree_.ReadLabelFiles());
}

// One readable file naming the label is enough for its removal. A function file that cannot be
// opened ends the search with kNotFound, even though the paper information file still names the
// label.
TEST_F(RemoveLabelTest, WhereTheNameIsDecidesWhetherTheLabelGoes) {
  const std::string id = kId;
  const std::string funcWith = kSampleFuncFile + id + "/Papar_Name\n";
  const std::string paperInfWith = kSamplePaperInfFile + id + "/Papar_Name:\t318\t283\n";
  static const struct {
    bool inFuncFile;
    bool funcFileReadable;
    bool inPaperInfFile;
    LabelOutcome result;  // every file changes with kDone, none otherwise
  } kCases[] = {
      {true, true, true, LabelOutcome::kDone},       {false, true, true, LabelOutcome::kDone},
      {true, true, false, LabelOutcome::kDone},      {false, true, false, LabelOutcome::kNotFound},
      {false, false, true, LabelOutcome::kNotFound},  // a function file that cannot be read
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ModelTree tree(dir.root(), "mk330", TreeSample::kLabelFiles);
    Register(tree);
    WriteFile(tree.Path(TreeFile::kFuncFile), c.inFuncFile ? funcWith : kSampleFuncFile);
    if (!c.funcFileReadable) unlink(tree.Path(TreeFile::kFuncFile).c_str());
    WriteFile(tree.Path(TreeFile::kPaperInfFile),
              c.inPaperInfFile ? paperInfWith : kSamplePaperInfFile);
    const auto before = tree.ReadLabelFiles();
    const auto modes = tree.LabelFileModes();
    // Labels a failure with the three flags as digits: "011" is the row where only the paper
    // information file has the name and both files are readable.
    const std::string what = std::to_string(c.inFuncFile) + std::to_string(c.funcFileReadable) +
                             std::to_string(c.inPaperInfFile);
    EXPECT_EQ(c.result, Remove(tree, "Papar_Name")) << what;
    if (c.result == LabelOutcome::kDone) {
      EXPECT_EQ(Unregistered(tree), tree.ReadLabelFiles()) << what;
      for (const auto& [file, mode] : tree.LabelFileModes()) {
        EXPECT_EQ(0666u, mode) << what << " " << tree.Path(file);
      }
    } else {
      // A missing function file reads as "(missing)" with mode 0, so these comparisons also show
      // that the removal did not create it.
      EXPECT_EQ(before, tree.ReadLabelFiles()) << what;
      EXPECT_EQ(modes, tree.LabelFileModes()) << what;
    }
  }
}

// The identifier counts anywhere in a line, not just at its start or in a proper entry: in
// comments, inside other text and in a last line without a newline.
TEST_F(RemoveLabelTest, EveryLineHoldingTheIdentifierGoes) {
  const std::string id = kId;
  WriteFile(tree_.Path(TreeFile::kFuncFile),
            "# " + id + " is mine\n[CustomTape]\n" + id + "/Papar_Name\nKxL011E01E00000/A\n");
  WriteFile(tree_.Path(TreeFile::kPaperInfFile), id + "/Papar_Name:\t318\t283\nkeep" + id);
  // Two lines here hold the identifier, the comment and LastMedia, and each becomes
  // MediaSize=50x30. With the line that already reads so, the result has three of them.
  WriteFile(tree_.Path(TreeFile::kRcFile),
            "[rx4410e]\n; " + id + "\nMediaSize=50x30\nLastMedia=" + id);
  // The first line goes although other letters surround the identifier. The second lacks the
  // leading K, so it does not hold the whole identifier and stays.
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), "x" + id + "y\n" + id.substr(1) + "\n");
  // The identifier begins after 4000 blanks, so the search has to cover the whole line and not
  // just a first part of it.
  WriteFile(tree_.Path(TreeFile::kPaperDimensionFile), std::string(4000, ' ') + id + "\n");
  EXPECT_EQ(LabelOutcome::kDone, Remove(tree_, "Papar_Name"));
  auto files = tree_.ReadLabelFiles();
  EXPECT_EQ("[CustomTape]\nKxL011E01E00000/A\n", files[TreeFile::kFuncFile]);
  EXPECT_EQ("", files[TreeFile::kPaperInfFile]);
  EXPECT_EQ("[rx4410e]\nMediaSize=50x30\nMediaSize=50x30\nMediaSize=50x30\n",
            files[TreeFile::kRcFile]);
  EXPECT_EQ(id.substr(1) + "\n", files[TreeFile::kImagingAreaFile]);
  EXPECT_EQ("", files[TreeFile::kPaperDimensionFile]);
}

// One name can lead to several identifiers, and the lines of each must go. The entries stand in
// different orders in the files, so the result cannot depend on position, and the unrelated label
// between or after them must survive.
TEST_F(RemoveLabelTest, TwoRegistrationsOfOneNameBothGo) {
  const std::string newer = kId;
  const std::string older = kOlderId;
  const std::string other = "KxL011E01E00000";
  WriteFile(tree_.Path(TreeFile::kFuncFile), "[CustomTape]\n" + newer + "/Papar_Name\n" + other +
                                                 "/Other\n" + older + "/Papar_Name\n");
  WriteFile(
      tree_.Path(TreeFile::kPaperInfFile),
      older + "/Papar_Name:\t1\t1\n" + other + "/Other:\t3\t3\n" + newer + "/Papar_Name:\t2\t2\n");
  // Only the newer identifier is chosen as media size, so exactly one line is reset.
  WriteFile(tree_.Path(TreeFile::kRcFile), "[rx4410e]\nMediaSize=" + newer + "\n");
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile),
            older + "\t:\t1\n" + other + "\t:\t3\n" + newer + "\t:\t2\n");
  WriteFile(tree_.Path(TreeFile::kPaperDimensionFile),
            older + "\t:\t1\n" + newer + "\t:\t2\n" + other + "\t:\t3\n");

  EXPECT_EQ(LabelOutcome::kDone, Remove(tree_, "Papar_Name"));
  const std::map<TreeFile, std::string> expected = {
      {TreeFile::kFuncFile, "[CustomTape]\n" + other + "/Other\n"},
      {TreeFile::kPaperInfFile, other + "/Other:\t3\t3\n"},
      {TreeFile::kRcFile, "[rx4410e]\nMediaSize=50x30\n"},
      {TreeFile::kImagingAreaFile, other + "\t:\t3\n"},
      {TreeFile::kPaperDimensionFile, other + "\t:\t3\n"},
  };
  EXPECT_EQ(expected, tree_.ReadLabelFiles());
  EXPECT_EQ(LabelOutcome::kNotFound, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(expected, tree_.ReadLabelFiles());
}

TEST_F(RemoveLabelTest, CompanionFailureTouchesNoFile) {
  Register(tree_);
  const auto files = tree_.ReadLabelFiles();
  const auto modes = tree_.LabelFileModes();
  for (int status : {1, 2, kCompanionKillsItself}) {
    // A removal passes "-d" as its third argument, so the first status applies and the second is
    // never used here.
    tree_.WriteCompanion(status, 0);
    EXPECT_EQ(LabelOutcome::kCompanionFailed, Remove(tree_, "Papar_Name")) << status;
  }
  // With the program gone it cannot be started at all, which has to count as a companion failure
  // too.
  unlink(tree_.Path(TreeFile::kCompanion).c_str());
  EXPECT_EQ(LabelOutcome::kCompanionFailed, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_EQ(modes, tree_.LabelFileModes());
  // One call for each of the three statuses. The killed run is among them because the script
  // records its arguments before it ends; the missing program adds none.
  EXPECT_EQ(3u, tree_.CompanionCalls().size());
}

// A file that is missing or damaged, whichever it is, changes nothing. A
// function file that cannot be opened names no label; a paper information
// file that cannot be opened names none, but must be rewritten.
TEST_F(RemoveLabelTest, FileFailureChangesNothing) {
  // kLabelFiles is the order of removal.
  static const struct {
    size_t failing;  // index into kLabelFiles
    bool damaged;    // a line too long at its end; else the file is missing
    LabelOutcome result;
    int error;  // the error number of a file failure
  } kCases[] = {
      {0, false, LabelOutcome::kNotFound, 0},
      {1, false, LabelOutcome::kRemovalFailed, ENOENT},
      {2, false, LabelOutcome::kRemovalFailed, ENOENT},
      {3, false, LabelOutcome::kRemovalFailed, ENOENT},
      {4, false, LabelOutcome::kRemovalFailed, ENOENT},
      {0, true, LabelOutcome::kRemovalFailed, kLineTooLongError},
      {1, true, LabelOutcome::kRemovalFailed, kLineTooLongError},
      {2, true, LabelOutcome::kRemovalFailed, kLineTooLongError},
      {3, true, LabelOutcome::kRemovalFailed, kLineTooLongError},
      {4, true, LabelOutcome::kRemovalFailed, kLineTooLongError},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ModelTree tree(dir.root(), "mk330", TreeSample::kLabelFiles);
    Register(tree);
    const std::string failingPath = tree.Path(kLabelFiles[c.failing]);
    if (c.damaged) {
      // The overlong line comes after the label's own entry, so the name can be found and the
      // failure arises only when the file is read to its end.
      WriteFile(failingPath, ReadFile(failingPath) + std::string(kMaxLineLength + 1, 'x'));
    } else {
      unlink(failingPath.c_str());
    }
    const auto before = tree.ReadLabelFiles();
    const auto modes = tree.LabelFileModes();
    LabelFailure failure;
    EXPECT_EQ(c.result, RemoveLabel(RemovalOf(tree.model(), "Papar_Name"), tree.Folders().get(),
                                    out_.file(), err_.file(), &failure))
        << failingPath << " " << c.damaged;
    // In the kNotFound row no file counts as failed, so there is no path or reason to compare.
    if (c.result == LabelOutcome::kRemovalFailed) {
      EXPECT_STREQ(strerror(c.error), FileErrorReason(failure.file)) << failingPath;
      EXPECT_EQ(failingPath, failure.file.path.view());
    }
    EXPECT_EQ(before, tree.ReadLabelFiles()) << failingPath << " " << c.damaged;
    EXPECT_EQ(modes, tree.LabelFileModes()) << failingPath << " " << c.damaged;
    // The rows with index 4 are the strictest: the other four files have been handled before the
    // last one fails, and no temporary file of theirs may remain.
    EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty()) << failingPath;
  }
}

}  // namespace
