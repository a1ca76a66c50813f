// The check of a model's tree before a run of mediactl.
#include "mediactl/tree_check.h"

#include "common/hooks.h"
#include "common/label_files.h"
#include "mediactl/companion.h"

bool CheckTreeBeforeChange(ModelFolders* folders, bool adding, const std::string& labelName,
                           FileError* failure) {
  KX_TRACE("mediactl", "CheckTreeBeforeChange");
  // What the system refuses (a folder missing or closed to the run, a
  // companion that is no program) is left to the step that meets it, which
  // reports it as it always has; what is refused here is what only these
  // checks find. A failure of the first kind must not hide one of the
  // second behind it, so every check is made: the first refusal of these
  // checks' own is the one reported.
  FileError error;
  const auto refused = [&error](bool passed) { return !passed && error.reason != nullptr; };
  bool found = refused(folders->Get(ModelFolder::kInf, &error) != nullptr) ||
               (adding && refused(folders->Get(ModelFolder::kCustomTape, &error) != nullptr)) ||
               refused(CompanionTrusted(folders, &error));
  // A removal rewrites every label file, an addition all but one of them.
  for (TreeFile file : kLabelFileOrder) {
    found = found || refused(folders->CheckReplaceable(file, &error));
  }
  if (!found && adding) {
    found = refused(
        folders->CheckReplaceable(ModelFolder::kCustomTape, labelName + kTapeRecordSuffix, &error));
  }
  if (!found) return true;
  if (failure != nullptr) *failure = error;
  return false;
}
