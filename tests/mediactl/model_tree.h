// A model's tree for the registration and removal tests: the five label
// files with small sample contents, and a scripted companion program that
// records every call it gets and exits as the test chooses.
#ifndef KX_TESTS_MEDIACTL_MODEL_TREE_H_
#define KX_TESTS_MEDIACTL_MODEL_TREE_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "common/model_table.h"

// What the scripted companion does after recording its arguments.
inline constexpr int kCompanionKillsItself = -9;

class ModelTree {
 public:
  // Creates <root><model>/inf/customtape and <root><model>/lpd with the
  // sample files and a companion that exits 0 for every call.
  ModelTree(std::string root, std::string model);

  const std::string& root() const { return root_; }
  const std::string& model() const { return model_; }
  std::string Directory() const;
  std::string Path(TreeFile file) const;

  // Replaces the companion: it appends its argv (argv[0] first), one
  // argument a line and "--" after the last, to the call log, then exits
  // with addStatus when its third argument is "-n" and removeStatus
  // otherwise (kCompanionKillsItself: it kills itself with SIGKILL).
  void WriteCompanion(int removeStatus, int addStatus);
  // Every call the companion recorded, oldest first.
  std::vector<std::vector<std::string>> CompanionCalls() const;

  // The five label files (function, settings, paper information,
  // imaging-area, paper-dimension) with their contents ("(missing)" for a
  // file that does not exist).
  std::map<TreeFile, std::string> ReadLabelFiles() const;
  // Their permission bits (0 for a file that does not exist).
  std::map<TreeFile, mode_t> LabelFileModes() const;

 private:
  std::string root_;
  std::string model_;
};

// The five files a removal rewrites, in the order it handles them.
inline constexpr TreeFile kLabelFiles[] = {
    TreeFile::kFuncFile,        TreeFile::kPaperInfFile,       TreeFile::kRcFile,
    TreeFile::kImagingAreaFile, TreeFile::kPaperDimensionFile,
};

// Sample contents the tree starts with.
extern const char kSampleFuncFile[];
extern const char kSamplePaperInfFile[];
extern const char kSampleImagingAreaFile[];
extern const char kSamplePaperDimensionFile[];
std::string SampleRcFile(const std::string& model);

// Sorted names of the folder's entries that end in ".$$$".
std::vector<std::string> TemporaryFilesIn(const std::string& folder);

#endif  // KX_TESTS_MEDIACTL_MODEL_TREE_H_
