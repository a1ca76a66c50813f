// RemoveLabel: dropping a label format from a model's files after the
// companion program has removed it on the spooler side, and the removal's
// steps that a replacement shares.
#include <cstdio>
#include <string>
#include <vector>

#include "common/hooks.h"
#include "mediactl/companion.h"
#include "mediactl/label_change.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/label_steps.h"

std::vector<std::string> RemovalArgs(const LabelGeometry& geometry, const ModelFolders& folders) {
  return {folders.PathOf(TreeFile::kCompanion).c_str(),
          "-P",
          geometry.queueName,
          "-d",
          geometry.labelName,
          "-show",
          "1"};
}

int FindRemovedIds(const LabelGeometry& geometry, ModelFolders* folders, LabelChange* change,
                   FileError* failure) {
  const TreeFolder* inf = folders->Get(ModelFolder::kInf, failure);
  if (inf == nullptr) return kFileDamaged;
  // The files that carry the label's name, in the order of the lookup. A
  // function file that cannot be opened names nothing that could be
  // removed; a paper information file that cannot be opened fails where
  // it is prepared, when the function file names the label.
  for (TreeFile file : {TreeFile::kFuncFile, TreeFile::kPaperInfFile}) {
    std::vector<std::string> ids;
    const int found =
        FindLabelIdsAt(*inf, folders->NameOf(file).view(), geometry.labelName, &ids, failure);
    if (found == kFileDamaged) return kFileDamaged;
    if (found == kFileUnreadable && file == TreeFile::kFuncFile) return kLineAbsent;
    for (const std::string& id : ids) change->AddRemovedId(id);
  }
  return change->removedIds.empty() ? kLineAbsent : kLineFound;
}

int RemoveLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out, FILE* err,
                FileError* failure) {
  KX_TRACE("mediactl", "RemoveLabel");
  if (RunCompanion(folders, RemovalArgs(geometry, *folders), out, err) != kCompanionSucceeded) {
    return kLabelCompanionFailed;
  }
  FileError error;
  LabelChange change;
  const int found = FindRemovedIds(geometry, folders, &change, &error);
  if (found == kLineAbsent) return kLabelNotFound;
  if (found == kFileDamaged ||
      CommitLabelChange(change, folders, &error) != ChangeResult::kCommitted) {
    if (failure != nullptr) *failure = error;
    return kLabelFileFailed;
  }
  return kLabelDone;
}
