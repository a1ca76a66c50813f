// The check of a model's tree before a run of mediactl.
#include "mediactl/tree_check.h"

#include "common/hooks.h"
#include "mediactl/companion.h"

namespace {

// The files a removal rewrites, which an addition rewrites all but one of.
constexpr TreeFile kFilesRewritten[] = {TreeFile::kFuncFile, TreeFile::kPaperInfFile,
                                        TreeFile::kRcFile, TreeFile::kImagingAreaFile,
                                        TreeFile::kPaperDimensionFile};

}  // namespace

bool CheckTreeBeforeChange(ModelFolders* folders, bool adding, const std::string& labelName,
                           FileError* failure) {
  KX_TRACE("mediactl", "CheckTreeBeforeChange");
  FileError error;
  bool ok = folders->Get(ModelFolder::kInf, &error) != nullptr &&
            (!adding || folders->Get(ModelFolder::kCustomTape, &error) != nullptr) &&
            CompanionTrusted(folders, &error);
  for (TreeFile file : kFilesRewritten) ok = ok && folders->CheckReplaceable(file, &error);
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
