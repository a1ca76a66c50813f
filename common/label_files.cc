// The label files of a model, and the finishing of an interrupted change.
#include "common/label_files.h"

#include <cerrno>

namespace {

// The records of inf/customtape/ are named after their labels.
constexpr char kRecordEnding[] = ".bin";

}  // namespace

LabelFileNames::LabelFileNames(std::string_view model) {
  for (size_t i = 0; i < kLabelFileCount; ++i) {
    names_[i] = TreeFileNameOf(model, kLabelFileOrder[i]);
    views_[i] = names_[i].view();
  }
  names_[kLabelFileCount].Assign(
      {TreeFileNameOf(model, TreeFile::kRcFile).view(), kSettingsBackupSuffix});
  views_[kLabelFileCount] = names_[kLabelFileCount].view();
}

bool FinishInterruptedChange(ModelFolders* folders, PendingChange* outcome, FileError* failure) {
  *outcome = PendingChange::kNone;
  FileError openFailure;
  const TreeFolder* inf = folders->Get(ModelFolder::kInf, &openFailure);
  if (inf == nullptr) {
    // Without the folder there is nothing to finish; the files in it fail
    // where the run uses them.
    if (openFailure.reason == nullptr &&
        (openFailure.error == ENOENT || openFailure.error == ENOTDIR)) {
      return true;
    }
    if (failure != nullptr) *failure = openFailure;
    return false;
  }
  const LabelFileNames names(folders->model());
  if (!FinishPendingChange(*inf, names.files(), outcome, failure)) return false;
  RemoveLeftoverTemporaries(*inf, names.withBackup());
  // A record of a label is replaced on its own, before the label's change;
  // a run that died while writing it left its temporary file beside it.
  if (const TreeFolder* records = folders->Get(ModelFolder::kCustomTape, nullptr)) {
    RemoveLeftoverTemporaries(*records, {nullptr, 0, kRecordEnding});
  }
  return true;
}

bool LabelChangePending(ModelFolders* folders) {
  const TreeFolder* inf = folders->Get(ModelFolder::kInf, nullptr);
  return inf != nullptr && ChangePending(*inf);
}
