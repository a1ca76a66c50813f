// The check of a model's tree before a run of mediactl.
#include "mediactl/tree_check.h"

#include "common/hooks.h"
#include "common/label_files.h"
#include "mediactl/companion.h"

bool CheckTreeBeforeChange(ModelFolders* folders, bool adding, const std::string& labelName,
                           FileError* failure) {
  KX_TRACE("mediactl", "CheckTreeBeforeChange");
  FileError error;
  bool ok = folders->Get(ModelFolder::kInf, &error) != nullptr &&
            (!adding || folders->Get(ModelFolder::kCustomTape, &error) != nullptr) &&
            CompanionTrusted(folders, &error);
  // A removal rewrites every label file, an addition all but one of them.
  for (TreeFile file : kLabelFileOrder) ok = ok && folders->CheckReplaceable(file, &error);
  if (ok && adding) {
    ok = folders->CheckReplaceable(ModelFolder::kCustomTape, labelName + kTapeRecordSuffix, &error);
  }
  // What the system refuses (a folder missing or closed to the run) is left
  // to the step that meets it, which reports it as it always has; what is
  // refused here is what only these checks find.
  if (ok || error.reason == nullptr) return true;
  if (failure != nullptr) *failure = error;
  return false;
}
