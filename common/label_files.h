// The label files of a model's tree as one set: the files of inf/ that a
// change of labels replaces together (common/change_record.h), and what a
// run that takes the model's lock does first, finishing the change a run
// that died left, clearing away the temporary files it left, and putting
// back a settings file that an older settings save left only as its
// backup.
#ifndef KX_COMMON_LABEL_FILES_H_
#define KX_COMMON_LABEL_FILES_H_

#include <cstddef>
#include <cstdio>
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

// What FinishAfterLock found and did.
struct AfterLock {
  PendingChange change = PendingChange::kNone;
  // The settings file was missing and its backup was renamed back.
  bool settingsRestored = false;
};

// Whether FinishAfterLock also removes the temporary file that a run that
// died left among the label records of inf/customtape/, and how. A record
// is written through the one name kTapeRecordTemporary
// (common/model_table.h), which kRemove removes with a single call:
// mediactl's label runs, which write the records, do so without listing a
// folder of one record per label. kRemoveAll lists the folder and also
// removes the "<label>.bin.kxnew-<token>" temporaries of records that
// earlier builds wrote through a name of their own; the repair does.
// optconf never reads the records and leaves the folder alone (kLeave).
enum class RecordLeftovers { kRemove, kRemoveAll, kLeave };

// The one step of every run that has just taken the model's lock, before it
// reads a file of inf/: carries out or gives up the change of the label
// files that a run that died left in inf/ (FinishPendingChange), and
// removes the temporary files left in inf/ (of the label files and of the
// settings file's backup) and, as records says, in inf/customtape/. It
// never removes the
// settings file's backup "<settings file>.old" (kSettingsBackupSuffix): an
// older settings save renames the settings file to it before it writes the
// new one, and one killed in between, or while writing, leaves the only
// whole copy there. When the settings file is missing and the backup is a
// regular file with one link, the backup is renamed back, as the older save
// itself does when it cannot write the new file, and done->settingsRestored
// is set; any other backup is left as it is. A model without inf/ has
// nothing to finish. Returns true with *done set; false with *failure set
// when inf/ cannot be opened or is refused (common/tree_folder.h), when the
// change record is damaged (left as it is), or when a rename fails.
bool FinishAfterLock(ModelFolders* folders, RecordLeftovers records, AfterLock* done,
                     FileError* failure);

// Whether the model's inf/ holds a change record: a change that a run that
// died left unfinished, or that another run is making.
bool LabelChangePending(ModelFolders* folders);

// Whether a run that would not take the model's lock should take it, for
// FinishAfterLock to finish what a run that died left: the model's inf/
// holds a change record (a change that a run that died left unfinished, or
// that another run is making), or the settings file is missing beside a
// backup that FinishAfterLock would put back.
bool FinishAfterLockNeeded(ModelFolders* folders);

// Tells on stream that the settings file at path was missing and its
// backup was put back, in one line:
//   "<program>: <path>: was missing; put back from <path>.old, which a
//   settings save that did not finish left\n"
void ReportSettingsRestored(FILE* stream, std::string_view program, std::string_view path);

#endif  // KX_COMMON_LABEL_FILES_H_
