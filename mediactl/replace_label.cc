// ReplaceLabel: the registration of a label together with the removal of
// any earlier label of the same name, as one change of the label files.
#include <cstdio>
#include <string>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "mediactl/companion.h"
#include "mediactl/label_change.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/label_steps.h"

int ReplaceLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out, FILE* err,
                 FileError* failure) {
  KX_TRACE("mediactl", "ReplaceLabel");
  if (RunCompanion(folders, RemovalArgs(geometry, *folders), out, err) != kCompanionSucceeded) {
    return kLabelCompanionFailed;
  }
  FileError error;
  LabelChange change;
  const bool looked = FindRemovedIds(geometry, folders, &change, &error) != kFileDamaged;
  const bool removes = !change.removedIds.empty();
  // A failure is the removal's when there was an earlier label to remove,
  // as it was when the removal was committed before the registration began.
  auto failed = [&error, failure](bool ofRemoval) {
    if (failure != nullptr) *failure = error;
    return ofRemoval ? kLabelRemovalFailed : kLabelFileFailed;
  };
  if (!looked) return failed(true);

  // What the companion program's side holds when the new label cannot be
  // registered: the earlier label is gone, so it goes from the files too.
  LabelChange removal = change;
  auto removeAlone = [&](int result) {
    if (CommitLabelChange(removal, folders, &error) != ChangeResult::kCommitted) {
      return failed(true);
    }
    return result;
  };

  const int section = FindCustomTapeSection(folders, &error);
  if (section == kFileDamaged) return failed(removes);
  if (section == kLineAbsent) return removeAlone(kLabelNotListed);

  const std::string id(
      CustomLabelId(geometry.labelName, geometry.widthWhole, geometry.lengthWhole).view());
  if (RunCompanion(folders, RegistrationArgs(geometry, *folders, id), out, err) !=
      kCompanionSucceeded) {
    return removeAlone(kLabelCompanionFailed);
  }
  change.registers = true;
  change.registration = MakeRegistration(geometry, id);
  switch (CommitLabelChange(change, folders, &error)) {
    case ChangeResult::kCommitted:
      return kLabelDone;
    case ChangeResult::kNotListed:
      return removeAlone(kLabelNotListed);
    case ChangeResult::kFailed:
      break;
  }
  return failed(removes);
}
