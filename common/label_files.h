// The label files of a model's tree as one set: the files of inf/ that a
// change of labels replaces together (common/change_record.h), and what a
// run that takes the model's lock does first, finishing the change a run
// that died left and clearing away the temporary files it left.
#ifndef KX_COMMON_LABEL_FILES_H_
#define KX_COMMON_LABEL_FILES_H_

#include <cstddef>
#include <string_view>

#include "common/change_record.h"
#include "common/file_error.h"
#include "common/model_table.h"
#include "common/tree_folder.h"

// The label files in the order a change renames them: the function file,
// which lists the labels, first. All are in inf/.
inline constexpr TreeFile kLabelFileOrder[] = {
    TreeFile::kFuncFile,        TreeFile::kPaperInfFile,       TreeFile::kRcFile,
    TreeFile::kImagingAreaFile, TreeFile::kPaperDimensionFile,
};
inline constexpr size_t kLabelFileCount = sizeof kLabelFileOrder / sizeof kLabelFileOrder[0];

// The names of one model's label files.
class LabelFileNames {
 public:
  explicit LabelFileNames(std::string_view model);
  LabelFileNames(const LabelFileNames&) = delete;
  LabelFileNames& operator=(const LabelFileNames&) = delete;

  // The files a change of labels may replace, for the change record.
  ChangeFiles files() const { return {views_, kLabelFileCount}; }
  // Those and the settings file's backup, whose temporary files a run that
  // died may have left.
  ChangeFiles withBackup() const { return {views_, kLabelFileCount + 1}; }

 private:
  TreeFileName names_[kLabelFileCount + 1];
  std::string_view views_[kLabelFileCount + 1];
};

// For a run that has just taken the model's lock: carries out or gives up
// the change of the label files that a run that died left in inf/
// (FinishPendingChange), and removes the temporary files left in inf/ (of
// the label files and the settings file's backup) and inf/customtape/. A model without inf/ has
// nothing to finish. Returns true with *outcome set; false with *failure set when inf/ cannot be
// opened or is refused (common/tree_folder.h), when the change record is damaged (left as it is),
// or when a rename fails.
bool FinishInterruptedChange(ModelFolders* folders, PendingChange* outcome, FileError* failure);

// Whether the model's inf/ holds a change record: a change that a run that
// died left unfinished, or that another run is making.
bool LabelChangePending(ModelFolders* folders);

#endif  // KX_COMMON_LABEL_FILES_H_
