// What a run of mediactl checks in the model's tree before it
// changes anything: every folder it will work in, the companion program it
// will start as root, and the shape of every file it will read or replace
// (common/tree_folder.h). A tree that others could steer is refused whole,
// so that nothing is run and nothing changes.
#ifndef KX_MEDIACTL_TREE_CHECK_H_
#define KX_MEDIACTL_TREE_CHECK_H_

#include <string>

#include "common/file_error.h"
#include "common/tree_folder.h"

// Opens and checks inf/ and lpd/ (and inf/customtape/ for an addition), the
// companion program (CompanionTrusted, mediactl/companion.h), the five files
// a removal rewrites and, for an addition, the label's record: each that
// exists must be a regular file (no link, FIFO, device or folder) with one
// name, no larger than kMaxTreeFileSize (TreeFolder::CheckReplaceable), so
// that a run refused for one of them has neither started the companion nor
// written anything. Returns true, or false with *failure saying what is at
// fault and how to mend it (FileError::reason is set). What the system
// refuses, a missing folder or file, one the run may not reach, or a
// companion that is no program, passes, for the step that uses it to report
// as it always has; the checks after it are made all the same.
bool CheckTreeBeforeChange(ModelFolders* folders, bool adding, const std::string& labelName,
                           FileError* failure);

#endif  // KX_MEDIACTL_TREE_CHECK_H_
