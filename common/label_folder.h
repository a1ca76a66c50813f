// The folder of a model's label files, inf/, where the label files change
// together (common/change_record.h), and what a run that takes the model's
// lock does there first: finish the change a run that died left, and clear
// away the temporaries it left.
#ifndef KX_COMMON_LABEL_FOLDER_H_
#define KX_COMMON_LABEL_FOLDER_H_

#include <string_view>

#include "common/change_record.h"
#include "common/file_error.h"
#include "common/model_table.h"
#include "common/path_buffer.h"

// The label files in the order a change renames them: the function file,
// which lists the labels, first.
inline constexpr TreeFile kLabelFileOrder[] = {
    TreeFile::kFuncFile,        TreeFile::kPaperInfFile,       TreeFile::kRcFile,
    TreeFile::kImagingAreaFile, TreeFile::kPaperDimensionFile,
};

class LabelFolder {
 public:
  LabelFolder() = default;
  ~LabelFolder();
  LabelFolder(const LabelFolder&) = delete;
  LabelFolder& operator=(const LabelFolder&) = delete;

  // Opens the inf/ folder of paths' model. False with *failure set.
  bool Open(const ModelPaths& paths, FileError* failure);

  int fd() const { return fd_; }
  std::string_view path() const { return path_.view(); }
  // The name of file in the folder ("kx<model>func").
  std::string_view NameOf(TreeFile file) const;
  // The files a change of labels may replace, for the change record.
  ChangeFiles files() const { return {names_, kFileCount}; }

 private:
  static constexpr size_t kFileCount = sizeof kLabelFileOrder / sizeof kLabelFileOrder[0];
  int fd_ = -1;
  PathText path_;
  PathText storage_[kFileCount];
  std::string_view names_[kFileCount];
};

// Finishes what a run that died left in the model's tree, for a run that
// has just taken the model's lock: carries out or gives up the change of
// the label files (FinishPendingChange), and removes the temporaries left
// in inf/ and in inf/customtape/. Returns true with *outcome set; false with
// *failure set when inf/ cannot be opened, the change record is damaged
// (left as it is) or a rename fails.
bool FinishInterruptedChange(const ModelPaths& paths, PendingChange* outcome, FileError* failure);

// Whether the model's inf/ folder holds a change record: a change that a
// run that died left unfinished (or one under way in another run).
bool LabelChangePending(const ModelPaths& paths);

#endif  // KX_COMMON_LABEL_FOLDER_H_
