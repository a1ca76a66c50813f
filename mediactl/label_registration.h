// Registration and removal of a label format in a model's tree. Each takes
// the label by value and the folders of the model's tree (common/
// tree_folder.h), in which every file is read and replaced, and starts the
// model's companion program with the streams out and err as its standard
// output and standard error.
//
// None takes the model's lock: the caller holds it (common/model_lock.h)
// for the whole run, from before the first file is read until the last one
// is replaced, and has finished what a run that died left
// (FinishAfterLock, common/label_files.h), so that runs on one
// model cannot interleave their changes.
//
// The companion program hears of a removal first, as the label's removal on
// the spooler's side; only when it succeeds are the label files looked at.
// A new label reaches the companion program last: every file of the change
// is prepared and checked first, so that a file that fails leaves the
// companion told only of the removal. The label files change only after the
// companion program has accepted the change, all of them at once or none
// (mediactl/label_change.h). Whatever the companion program did stays done
// when a file then fails.
#ifndef KX_MEDIACTL_LABEL_REGISTRATION_H_
#define KX_MEDIACTL_LABEL_REGISTRATION_H_

#include <cstdio>
#include <string>

#include "common/file_error.h"
#include "common/model_table.h"
#include "common/tree_folder.h"
#include "mediactl/companion.h"
#include "mediactl/label_geometry.h"

// What a run of mediactl comes to: the outcomes of RemoveLabel and
// ReplaceLabel, and those of the steps the run takes before them. mediactl
// words each one in one place (mediactl/mediactl.cc).
enum class LabelOutcome {
  kDone,
  kNotFound,  // RemoveLabel: no label of the name, nothing changed
  // Before the label operation: the model's tree is not there, cannot be
  // opened or locked, is refused, or holds a change that cannot be
  // finished; the label's record cannot be written. failure->file says
  // what and why.
  kNoTree,
  kCannotLock,  // the tree could not be opened, or the lock file not used
  kBusy,        // another run held the lock for the whole wait
  kRefused,
  kRecordFailed,
  kNotListed,        // no "[CustomTape]" line to list the label after
  kCompanionFailed,  // failure->companion says how
  // A file of the change failed (failure->file), while an earlier label of
  // the name was looked up or removed (kRemovalFailed, ReplaceLabel's
  // removal or RemoveLabel's), or otherwise.
  kRemovalFailed,
  kFileFailed,
};

// What failed: a file, a folder or the lock of the tree (file, with the
// action that failed on it when there is one), or the companion program
// (companion).
struct LabelFailure {
  FileError file;
  CompanionFailure companion;
};

// Looks for the line "[CustomTape]" (anywhere in a line), after which the
// function file of folders' tree lists the labels: kLineFound, kLineAbsent,
// kFileUnreadable, or kFileDamaged with *failure set for a file that cannot
// be read to its end or is refused (mediactl/label_lookup.h).
int FindCustomTapeSection(ModelFolders* folders, FileError* failure = nullptr);

// Runs the companion program with a removal request, then finds every
// identifier of the label's name in the function and paper information
// files, and drops every line that holds one of them from the function,
// paper information, imaging-area and paper-dimension files and replaces it
// by "MediaSize=50x30" in the settings file, as one change. A label that
// only one of the two files still names is removed all the same, and a
// name found with two identifiers loses both. Returns kDone; kNotFound when
// neither file names the label or the function file cannot be opened (no
// file changed); kCompanionFailed (nothing looked up, no file changed); or
// kRemovalFailed when a file could not be read for the lookup (a damaged
// file, label_lookup.h) or could not be read, written or replaced: *failure
// (when not null) says which file, why and what could not be done to it,
// and every file is as it was unless the change had been decided, which the
// next run then finishes.
LabelOutcome RemoveLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out = stdout,
                         FILE* err = stderr, LabelFailure* failure = nullptr);

// Registers a new label and removes any earlier label of the same name, in
// one change: runs the companion program with the removal request, looks
// the earlier label up, makes the new label's identifier from one clock
// reading and prepares every file of the change (the function, paper
// information, imaging-area and paper-dimension files, and the settings
// file when there is an earlier label); only then runs the companion
// program with the new label, and then the files lose the earlier label and
// gain the new one at once. When the companion program refuses the new
// label, or the function file turns out to have no "[CustomTape]" line, the
// removal is committed alone, as a change of its own, so that the files
// agree with the companion's side that the earlier label is gone.
// Returns kDone, kNotListed, kCompanionFailed (for either request),
// kFileFailed when a file could not be read, written or replaced (*failure
// as for RemoveLabel), or kRemovalFailed when the failing file was read or
// changed to remove an earlier label.
LabelOutcome ReplaceLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out = stdout,
                          FILE* err = stderr, LabelFailure* failure = nullptr);

#endif  // KX_MEDIACTL_LABEL_REGISTRATION_H_
