#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "mediactl/label_registration.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kId[] = "KxL0A1E01E73A9C";
constexpr char kOlderId[] = "KxL0A1E01E51234";

LabelGeometry RemovalOf(const std::string& model, const std::string& name) {
  LabelGeometry label;
  label.model = model;
  label.queueName = "RX-4410E";
  label.labelName = name;
  label.resolution = kResolutionDpi;
  label.headDots = kHeadDots;
  return label;
}

class RemoveLabelTest : public ::testing::Test {
 protected:
  // Registers Papar_Name under kId as a registration would, chosen as the
  // media size.
  void Register(ModelTree& tree) {
    const std::string id = kId;
    WriteFile(tree.Path(TreeFile::kFuncFile), kSampleFuncFile + id + "/Papar_Name\n");
    WriteFile(tree.Path(TreeFile::kPaperInfFile),
              kSamplePaperInfFile + id + "/Papar_Name:\t318\t283\n");
    WriteFile(tree.Path(TreeFile::kRcFile),
              "[" + tree.model() + "]\nCopies=1\nMediaSize=" + id + "\nCutting=OFF\n");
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

  int Remove(const ModelTree& tree, const std::string& name) {
    return RemoveLabel(RemovalOf(tree.model(), name), tree.Folders().get(), out_.file(),
                       err_.file());
  }

  TempDir dir_;
  ModelTree tree_{dir_.root(), "rx4410e", TreeSample::kLabelFiles};
  CapturedStream out_;
  CapturedStream err_;
};

TEST_F(RemoveLabelTest, NeverRegisteredNameStillRunsTheCompanion) {
  Register(tree_);
  const auto files = tree_.ReadLabelFiles();
  const auto modes = tree_.LabelFileModes();
  EXPECT_EQ(kLabelNotFound, Remove(tree_, "Papar"));
  const std::vector<std::vector<std::string>> calls = {
      {tree_.Path(TreeFile::kCompanion), "-P", "RX-4410E", "-d", "Papar", "-show", "1"}};
  EXPECT_EQ(calls, tree_.CompanionCalls());
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_EQ(modes, tree_.LabelFileModes());
}

TEST_F(RemoveLabelTest, FullRemovalResetsTheMediaSize) {
  Register(tree_);
  EXPECT_EQ(kLabelDone, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(Unregistered(tree_), tree_.ReadLabelFiles());
  for (const auto& [file, mode] : tree_.LabelFileModes()) {
    EXPECT_EQ(0666u, mode) << tree_.Path(file);
  }
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
  EXPECT_EQ(1u, tree_.CompanionCalls().size());
  EXPECT_EQ("", out_.Text());
}

TEST_F(RemoveLabelTest, FilesWithoutTheIdentifierKeepTheirContents) {
  Register(tree_);
  WriteFile(tree_.Path(TreeFile::kRcFile), SampleRcFile("rx4410e"));
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), kSampleImagingAreaFile);
  EXPECT_EQ(kLabelDone, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(SampleRcFile("rx4410e"), ReadFile(tree_.Path(TreeFile::kRcFile)));
  EXPECT_EQ(kSampleImagingAreaFile, ReadFile(tree_.Path(TreeFile::kImagingAreaFile)));
  EXPECT_EQ(0666u, FileMode(tree_.Path(TreeFile::kRcFile)));
  EXPECT_EQ(0666u, FileMode(tree_.Path(TreeFile::kImagingAreaFile)));
}

TEST_F(RemoveLabelTest, HalfRegisteredLabelLeavesTheOtherFiles) {
  Register(tree_);
  WriteFile(tree_.Path(TreeFile::kPaperInfFile), kSamplePaperInfFile);
  auto files = tree_.ReadLabelFiles();
  auto modes = tree_.LabelFileModes();
  EXPECT_EQ(kLabelNotFound, Remove(tree_, "Papar_Name"));
  files[TreeFile::kFuncFile] = kSampleFuncFile;
  modes[TreeFile::kFuncFile] = 0666;
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_EQ(modes, tree_.LabelFileModes());
}

// A removal that stopped after the function file is finished by the next
// one, which finds the label in the paper information file.
TEST_F(RemoveLabelTest, RemovalStoppedAfterTheFunctionFileIsFinishedByTheNextRun) {
  Register(tree_);
  const std::string obstacle = tree_.Path(TreeFile::kPaperInfFile) + ".$$$";
  MakeDirs(obstacle);
  EXPECT_EQ(kLabelFileFailed, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(kSampleFuncFile, ReadFile(tree_.Path(TreeFile::kFuncFile)));
  rmdir(obstacle.c_str());

  EXPECT_EQ(kLabelDone, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(Unregistered(tree_), tree_.ReadLabelFiles());
  EXPECT_TRUE(TemporaryFilesIn(tree_.Directory() + "/inf").empty());
  EXPECT_EQ(kLabelNotFound, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(Unregistered(tree_), tree_.ReadLabelFiles());
}

TEST_F(RemoveLabelTest, WhereTheNameIsDecidesWhereTheRemovalStarts) {
  const std::string id = kId;
  const std::string funcWith = kSampleFuncFile + id + "/Papar_Name\n";
  const std::string paperInfWith = kSamplePaperInfFile + id + "/Papar_Name:\t318\t283\n";
  static const struct {
    bool inFuncFile;
    bool funcFileReadable;
    bool inPaperInfFile;
    int result;
    size_t firstChanged;  // index into kLabelFiles; the size of it for none
    size_t lastChanged;
  } kCases[] = {
      {true, true, true, kLabelDone, 0, 4},       {false, true, true, kLabelDone, 1, 4},
      {true, true, false, kLabelNotFound, 0, 0},  {false, true, false, kLabelNotFound, 5, 5},
      {false, false, true, kLabelNotFound, 5, 5},  // a function file that cannot be read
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
    const std::string what = std::to_string(c.inFuncFile) + std::to_string(c.funcFileReadable) +
                             std::to_string(c.inPaperInfFile);
    EXPECT_EQ(c.result, Remove(tree, "Papar_Name")) << what;
    const auto after = tree.ReadLabelFiles();
    const auto modesAfter = tree.LabelFileModes();
    for (size_t i = 0; i < std::size(kLabelFiles); ++i) {
      const bool changed = i >= c.firstChanged && i <= c.lastChanged;
      const TreeFile file = kLabelFiles[i];
      EXPECT_EQ(changed, before.at(file) != after.at(file)) << what << " " << tree.Path(file);
      EXPECT_EQ(changed ? 0666u : modes.at(file), modesAfter.at(file))
          << what << " " << tree.Path(file);
      if (changed && c.result == kLabelDone) {
        EXPECT_EQ(std::string::npos, after.at(file).find(id)) << what << " " << tree.Path(file);
      }
    }
  }
}

TEST_F(RemoveLabelTest, EveryLineHoldingTheIdentifierGoes) {
  const std::string id = kId;
  WriteFile(tree_.Path(TreeFile::kFuncFile),
            "# " + id + " is mine\n[CustomTape]\n" + id + "/Papar_Name\nKxL011E01E00000/A\n");
  WriteFile(tree_.Path(TreeFile::kPaperInfFile), id + "/Papar_Name:\t318\t283\nkeep" + id);
  WriteFile(tree_.Path(TreeFile::kRcFile),
            "[rx4410e]\n; " + id + "\nMediaSize=50x30\nLastMedia=" + id);
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), "x" + id + "y\n" + id.substr(1) + "\n");
  WriteFile(tree_.Path(TreeFile::kPaperDimensionFile), std::string(4000, ' ') + id + "\n");
  EXPECT_EQ(kLabelDone, Remove(tree_, "Papar_Name"));
  auto files = tree_.ReadLabelFiles();
  EXPECT_EQ("[CustomTape]\nKxL011E01E00000/A\n", files[TreeFile::kFuncFile]);
  EXPECT_EQ("", files[TreeFile::kPaperInfFile]);
  EXPECT_EQ("[rx4410e]\nMediaSize=50x30\nMediaSize=50x30\nMediaSize=50x30\n",
            files[TreeFile::kRcFile]);
  EXPECT_EQ(id.substr(1) + "\n", files[TreeFile::kImagingAreaFile]);
  EXPECT_EQ("", files[TreeFile::kPaperDimensionFile]);
}

TEST_F(RemoveLabelTest, TwoRegistrationsOfOneNameTakeTwoRuns) {
  const std::string newer = kId;
  const std::string older = kOlderId;
  WriteFile(tree_.Path(TreeFile::kFuncFile),
            "[CustomTape]\n" + newer + "/Papar_Name\n" + older + "/Papar_Name\n");
  WriteFile(tree_.Path(TreeFile::kPaperInfFile),
            older + "/Papar_Name:\t1\t1\n" + newer + "/Papar_Name:\t2\t2\n");
  WriteFile(tree_.Path(TreeFile::kRcFile), "[rx4410e]\nMediaSize=" + newer + "\n");
  WriteFile(tree_.Path(TreeFile::kImagingAreaFile), older + "\t:\t1\n" + newer + "\t:\t2\n");
  WriteFile(tree_.Path(TreeFile::kPaperDimensionFile), older + "\t:\t1\n" + newer + "\t:\t2\n");

  // The function file's first entry is the newer one; the other files
  // lose the older, which comes first there.
  EXPECT_EQ(kLabelDone, Remove(tree_, "Papar_Name"));
  std::map<TreeFile, std::string> expected = {
      {TreeFile::kFuncFile, "[CustomTape]\n" + older + "/Papar_Name\n"},
      {TreeFile::kPaperInfFile, newer + "/Papar_Name:\t2\t2\n"},
      {TreeFile::kRcFile, "[rx4410e]\nMediaSize=" + newer + "\n"},
      {TreeFile::kImagingAreaFile, newer + "\t:\t2\n"},
      {TreeFile::kPaperDimensionFile, newer + "\t:\t2\n"},
  };
  EXPECT_EQ(expected, tree_.ReadLabelFiles());

  EXPECT_EQ(kLabelDone, Remove(tree_, "Papar_Name"));
  expected = {
      {TreeFile::kFuncFile, "[CustomTape]\n"},
      {TreeFile::kPaperInfFile, ""},
      {TreeFile::kRcFile, "[rx4410e]\nMediaSize=50x30\n"},
      {TreeFile::kImagingAreaFile, ""},
      {TreeFile::kPaperDimensionFile, ""},
  };
  EXPECT_EQ(expected, tree_.ReadLabelFiles());
  EXPECT_EQ(kLabelNotFound, Remove(tree_, "Papar_Name"));
}

TEST_F(RemoveLabelTest, CompanionFailureTouchesNoFile) {
  Register(tree_);
  const auto files = tree_.ReadLabelFiles();
  const auto modes = tree_.LabelFileModes();
  for (int status : {1, 2, kCompanionKillsItself}) {
    tree_.WriteCompanion(status, 0);
    EXPECT_EQ(kLabelCompanionFailed, Remove(tree_, "Papar_Name")) << status;
  }
  unlink(tree_.Path(TreeFile::kCompanion).c_str());
  EXPECT_EQ(kLabelCompanionFailed, Remove(tree_, "Papar_Name"));
  EXPECT_EQ(files, tree_.ReadLabelFiles());
  EXPECT_EQ(modes, tree_.LabelFileModes());
  EXPECT_EQ(3u, tree_.CompanionCalls().size());
}

TEST_F(RemoveLabelTest, FileFailureStatesAndErrno) {
  // kLabelFiles is the order of removal.
  static const struct {
    size_t failing;       // index into kLabelFiles
    bool temporaryTaken;  // else the file itself is missing
    int result;
    int error;  // errno after a file failure
  } kCases[] = {
      {0, false, kLabelNotFound, 0},        {1, false, kLabelNotFound, 0},
      {2, false, kLabelFileFailed, ENOENT}, {3, false, kLabelFileFailed, ENOENT},
      {4, false, kLabelFileFailed, ENOENT}, {0, true, kLabelFileFailed, EEXIST},
      {1, true, kLabelFileFailed, EEXIST},  {2, true, kLabelFileFailed, EEXIST},
      {3, true, kLabelFileFailed, EEXIST},  {4, true, kLabelFileFailed, EEXIST},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ModelTree tree(dir.root(), "mk330", TreeSample::kLabelFiles);
    Register(tree);
    const std::string failingPath = tree.Path(kLabelFiles[c.failing]);
    if (c.temporaryTaken) {
      MakeDirs(failingPath + ".$$$");
    } else {
      unlink(failingPath.c_str());
    }
    const auto before = tree.ReadLabelFiles();
    errno = 0;
    EXPECT_EQ(c.result, Remove(tree, "Papar_Name")) << failingPath << " " << c.temporaryTaken;
    if (c.result == kLabelFileFailed) {
      EXPECT_EQ(c.error, errno) << failingPath;
    }
    const auto after = tree.ReadLabelFiles();
    for (size_t i = 0; i < std::size(kLabelFiles); ++i) {
      const std::string path = tree.Path(kLabelFiles[i]);
      EXPECT_EQ(i < c.failing, before.at(kLabelFiles[i]) != after.at(kLabelFiles[i]))
          << path << " with " << failingPath << " " << c.temporaryTaken;
    }
  }
}

}  // namespace
