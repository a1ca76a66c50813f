// RemoveLabel: dropping a label format from a model's files after the
// companion program has removed it on the spooler side.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/hooks.h"
#include "mediactl/companion.h"
#include "mediactl/label_change.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/label_steps.h"

std::vector<std::string> RemovalArgs(const LabelGeometry& geometry, const ModelPaths& paths) {
  return {paths[TreeFile::kCompanion],
          "-P",
          geometry.queueName,
          "-d",
          geometry.labelName,
          "-show",
          "1"};
}

int FindRemovedIds(const LabelGeometry& geometry, const ModelPaths& paths, LabelChange* change,
                   FileError* failure) {
  // The files that carry the label's name, in the order of the lookup. A
  // function file that cannot be opened names nothing that could be
  // removed; a paper information file that cannot be opened fails where
  // it is prepared, when the function file names the label.
  for (TreeFile file : {TreeFile::kFuncFile, TreeFile::kPaperInfFile}) {
    std::vector<std::string> ids;
    const int found = FindLabelIds(paths[file], geometry.labelName, &ids);
    if (found == kFileDamaged) {
      Fail(failure, paths[file], errno);
      return kFileDamaged;
    }
    if (found == kFileUnreadable && file == TreeFile::kFuncFile) return kLineAbsent;
    for (const std::string& id : ids) change->AddRemovedId(id);
  }
  return change->removedIds.empty() ? kLineAbsent : kLineFound;
}

int RemoveLabel(LabelGeometry geometry, const ModelPaths& paths, FILE* out, FILE* err,
                FileError* failure) {
  KX_TRACE("paper_size_tool", "RemoveLabel");
  if (RunCompanion(RemovalArgs(geometry, paths), out, err) != kCompanionSucceeded) {
    return kLabelCompanionFailed;
  }
  FileError error;
  LabelChange change;
  const int found = FindRemovedIds(geometry, paths, &change, &error);
  if (found == kFileDamaged) {
    if (failure != nullptr) *failure = error;
    return FailWith(error, kLabelFileFailed);
  }
  if (found == kLineAbsent) return kLabelNotFound;

  LabelFolder folder;
  if (!folder.Open(paths, &error) ||
      CommitLabelChange(change, paths, folder, &error) != ChangeResult::kCommitted) {
    if (failure != nullptr) *failure = error;
    return FailWith(error, kLabelFileFailed);
  }
  return kLabelDone;
}
