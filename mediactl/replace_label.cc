// ReplaceLabel: the registration of a label together with the removal of
// any earlier label of the same name, as one change of the label files.
#include <cerrno>
#include <cstdio>
#include <string>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "mediactl/companion.h"
#include "mediactl/label_change.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/label_steps.h"

LabelOutcome ReplaceLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out, FILE* err,
                          LabelFailure* failure) {
  KX_TRACE("mediactl", "ReplaceLabel");
  LabelFailure error;
  auto companionFailed = [&error, failure]() {
    if (failure != nullptr) *failure = error;
    return LabelOutcome::kCompanionFailed;
  };
  if (!RunCompanion(folders, RemovalArgs(geometry, *folders), out, err, &error.companion)) {
    return companionFailed();
  }
  LabelChange change;
  const bool looked = FindRemovedIds(geometry, folders, &change, &error.file) != kFileDamaged;
  const bool removes = !change.removedIds.empty();
  // A failure is the removal's when there was an earlier label to remove,
  // as it was when the removal was committed before the registration began.
  auto failed = [&error, failure](bool ofRemoval) {
    if (failure != nullptr) *failure = error;
    return ofRemoval ? LabelOutcome::kRemovalFailed : LabelOutcome::kFileFailed;
  };
  if (!looked) return failed(true);

  // What the companion program's side holds when the new label cannot be
  // registered: the earlier label is gone, so it goes from the files too.
  const LabelChange removal = change;
  auto removeAlone = [&](LabelOutcome result) {
    if (CommitLabelChange(removal, folders, &error.file) != ChangeResult::kDone) {
      return failed(true);
    }
    if (result == LabelOutcome::kCompanionFailed) return companionFailed();
    return result;
  };

  // Every file is prepared before the companion program hears of the new
  // label: a label it registers is one the files then get, but for a
  // failure of the commit itself.
  std::string id(
      CustomLabelId(geometry.labelName, geometry.widthWhole, geometry.lengthWhole).view());
  change.registers = true;
  LabelChangeFiles files;
  // An identifier the files already hold (the clock field is all that
  // tells two labels of one name length and size apart) gives way to the
  // next one they do not hold. The files are the world's to write while
  // they are read, so a second clash is let go once more at most.
  ChangeResult prepared = ChangeResult::kIdTaken;
  for (int tries = 0; tries < 3 && prepared == ChangeResult::kIdTaken; ++tries) {
    if (tries > 0 && !files.FreeIdLike(&id)) break;
    change.registration = MakeRegistration(geometry, id);
    prepared = files.Prepare(change, folders, &error.file);
  }
  switch (prepared) {
    case ChangeResult::kDone:
      break;
    case ChangeResult::kNotListed:
      return removeAlone(LabelOutcome::kNotListed);
    case ChangeResult::kIdTaken:
      Fail(&error.file, folders->PathOf(TreeFile::kFuncFile).view(), EEXIST, kReasonNoFreeId,
           kActionReplace);
      return failed(false);
    case ChangeResult::kFailed:
      return failed(removes);
  }
  if (!RunCompanion(folders, RegistrationArgs(geometry, *folders, id), out, err,
                    &error.companion)) {
    files.Abandon();
    return removeAlone(LabelOutcome::kCompanionFailed);
  }
  if (!files.Commit(&error.file)) return failed(removes);
  return LabelOutcome::kDone;
}
