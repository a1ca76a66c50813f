// A model's tree below a driver root, built for a test, with the sample
// files both administration tools start from: the label files with a
// scripted companion program that records every call it gets, or the
// function and settings files of the option tests. The same class serves a
// scratch folder (TempDir::root()) and a compiled-in test root that several
// tests share.
#ifndef KX_TESTS_SUPPORT_MODEL_TREE_H_
#define KX_TESTS_SUPPORT_MODEL_TREE_H_

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/model_lock.h"
#include "common/model_table.h"
#include "common/tree_folder.h"

// What a new tree holds.
enum class TreeSample {
  // inf/customtape and lpd, the five label files with the kSample... texts
  // below (the settings file SampleRcFile()) and a companion that exits 0
  // for every call.
  kLabelFiles,
  // inf with kStandardFuncFile and the settings file RcText(model).
  kOptions,
};

// What the scripted companion does after recording its arguments.
inline constexpr int kCompanionKillsItself = -9;

class ModelTree {
 public:
  // Creates the tree <root><model> afresh: whatever the folder held before
  // is removed first, so a test on a shared root starts from the sample.
  ModelTree(std::string root, std::string model, TreeSample sample);

  const std::string& root() const { return root_; }
  const std::string& model() const { return model_; }
  std::string Directory() const;
  std::string Path(TreeFile file) const;
  // The record of the label labelName, in inf/customtape.
  std::string RecordPath(const std::string& labelName) const;

  // Whole-file access to one file of the tree; both fail the running test
  // on an I/O error.
  void Write(TreeFile file, const std::string& text, mode_t mode = 0644) const;
  std::string Read(TreeFile file) const;

  // The tree's folders, opened as the tools open them; a tree that cannot
  // be opened fails the running test.
  std::unique_ptr<ModelFolders> Folders() const;

  // Takes the model's lock as the tools take it (common/model_lock.h).
  ModelLock::Result Lock(ModelLock* lock, int waitMillis = kModelLockWaitMillis) const;

  // Removes the whole model folder, as when the model is not installed.
  void Remove() const;

  // Replaces the companion: it appends its argv (argv[0] first), one
  // argument a line and "--" after the last, to the call log, then exits
  // with addStatus when its third argument is "-n" and removeStatus
  // otherwise (kCompanionKillsItself: it kills itself with SIGKILL).
  void WriteCompanion(int removeStatus, int addStatus) const;
  // Every call the companion recorded, oldest first.
  std::vector<std::vector<std::string>> CompanionCalls() const;

  // The five label files (function, settings, paper information,
  // imaging-area, paper-dimension) with their contents ("(missing)" for a
  // file that does not exist).
  std::map<TreeFile, std::string> ReadLabelFiles() const;
  // Their permission bits (0 for a file that does not exist).
  std::map<TreeFile, mode_t> LabelFileModes() const;

  // Every file below the model folder, by its path relative to it, with
  // its mode and contents, but for the model's empty lock file
  // (common/model_lock.h): equal snapshots show that a run changed nothing.
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::string root_;
  std::string model_;
};

// The folder at path, opened as the tools open a folder of a tree
// (common/tree_folder.h); a folder that cannot be opened fails the running
// test.
std::unique_ptr<TreeFolder> OpenTreeFolder(const std::string& path);

// The five files a removal rewrites, in the order it handles them.
inline constexpr TreeFile kLabelFiles[] = {
    TreeFile::kFuncFile,        TreeFile::kPaperInfFile,       TreeFile::kRcFile,
    TreeFile::kImagingAreaFile, TreeFile::kPaperDimensionFile,
};

// TreeSample::kLabelFiles: the texts the label files start with.
extern const char kSampleFuncFile[];
extern const char kSamplePaperInfFile[];
extern const char kSampleImagingAreaFile[];
extern const char kSamplePaperDimensionFile[];
std::string SampleRcFile(const std::string& model);

// TreeSample::kOptions: a function file with ranges for Copies (1..999),
// CutLabel (0..10), Brightness (-5..5) and Contrast (given as 5~-5), lists
// for CutAtEnd, Halftone (ERROR, DITHER), MediaSize (30x30, 40x40, 50x30)
// and Collate, key lines outside the selection section that must be
// ignored, and the two label formats below in "[CustomTape]".
extern const char kStandardFuncFile[];
// Its two label formats as mediactl registers them: 15-character
// identifier, "/", name.
inline constexpr char kMyLabelId[] = "KxL073E064A1B2C";
inline constexpr char kLongLabelId[] = "KxL0A28032B0001";  // "Long Label", 10 characters

// The settings file in its normal form for section, with the built-in
// defaults except for the given key/value pairs.
std::string RcText(const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& changes = {});

// Sorted names of the folder's entries that only a run that died leaves:
// temporary files (common/change_record.h; the one temporary of the
// records, kTapeRecordTemporary; and the ".$$$" of earlier builds) and the
// change record.
std::vector<std::string> TemporaryFilesIn(const std::string& folder);

#endif  // KX_TESTS_SUPPORT_MODEL_TREE_H_
