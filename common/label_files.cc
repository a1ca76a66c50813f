// The label files of a model, and the finishing of an interrupted change.
#include "common/label_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/regular_file.h"

namespace {

// Whether the settings file name in folder is missing and its backup is a
// regular file with one link, which the next run that locks puts back.
bool OnlyInBackup(const TreeFolder& folder, std::string_view name) {
  SettingsBackupName backup;
  struct stat st {};
  return backup.Assign({name, kSettingsBackupSuffix}) && folder.Stat(name, &st) == ENOENT &&
         folder.Stat(backup.view(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Renames the backup of the settings file name in folder back when it is
// OnlyInBackup, and flushes the folder; whether it did.
bool RestoreSettings(const TreeFolder& folder, std::string_view name) {
  SettingsBackupName settings;
  SettingsBackupName backup;
  if (!OnlyInBackup(folder, name) || !settings.Assign({name}) ||
      !backup.Assign({name, kSettingsBackupSuffix})) {
    return false;
  }
  // Never over a settings file that came meanwhile.
  if (RenameWithoutReplacing(folder.fd(), backup.c_str(), settings.c_str()) != 0) return false;
  folder.Sync();
  return true;
}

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

bool FinishAfterLock(ModelFolders* folders, RecordLeftovers records, AfterLock* done,
                     FileError* failure) {
  *done = AfterLock();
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
  if (!FinishPendingChange(*inf, names.files(), &done->change, failure)) return false;
  RemoveLeftoverTemporaries(*inf, names.withBackup());
  // A record of a label is replaced on its own, before the label's change;
  // a run that died while writing it left its temporary file beside it.
  if (records != RecordLeftovers::kLeave) {
    if (const TreeFolder* customTape = folders->Get(ModelFolder::kCustomTape, nullptr)) {
      unlinkat(customTape->fd(), kTapeRecordTemporary, 0);
      if (records == RecordLeftovers::kRemoveAll) {
        RemoveLeftoverTemporaries(*customTape, {nullptr, 0, kTapeRecordSuffix});
      }
    }
  }
  done->settingsRestored = RestoreSettings(*inf, folders->NameOf(TreeFile::kRcFile).view());
  return true;
}

bool LabelChangePending(ModelFolders* folders) {
  const TreeFolder* inf = folders->Get(ModelFolder::kInf, nullptr);
  return inf != nullptr && ChangePending(*inf);
}

bool FinishAfterLockNeeded(ModelFolders* folders) {
  const TreeFolder* inf = folders->Get(ModelFolder::kInf, nullptr);
  if (inf == nullptr) return false;
  return ChangePending(*inf) || OnlyInBackup(*inf, folders->NameOf(TreeFile::kRcFile).view());
}

void ReportSettingsRestored(FILE* stream, std::string_view program, std::string_view path) {
  PutShown(stream, program);
  fputs(": ", stream);
  PutShown(stream, path);
  fputs(": was missing; put back from ", stream);
  PutShown(stream, path);
  fputs(".old, which a settings save that did not finish left\n", stream);
  fflush(stream);
}
