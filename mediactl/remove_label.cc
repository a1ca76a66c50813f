// RemoveLabel: dropping a label format from a model's files after the
// companion program has removed it on the spooler side.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/hooks.h"
#include "common/media_size.h"
#include "mediactl/companion.h"
#include "mediactl/file_rewrite.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"

namespace {

// What a removal does to one line of a file that names the label by id.
using RemovalEdit = void (*)(std::string_view line, std::string_view id, std::string* output);

void DropLine(std::string_view line, std::string_view id, std::string* output) {
  if (line.find(id) == std::string_view::npos) output->append(line);
}

// The standard media size takes the place of a removed label.
void ResetMediaSize(std::string_view line, std::string_view id, std::string* output) {
  if (line.find(id) == std::string_view::npos) {
    output->append(line);
  } else {
    output->append(kMediaSizeKey).append("=").append(kStandardMediaSize).append("\n");
  }
}

// How a step takes the label's identifier.
enum class IdSource {
  kKept,      // the one an earlier step found
  kLookedUp,  // looked up by name in the step's file; not found ends the removal
  // Looked up by name; a file that was read and no longer names the label
  // is passed over and the removal goes on with the next step, so that a
  // removal that stopped after rewriting it can be finished by running it
  // again.
  kLookedUpOrGone,
};

// The five files in the order of label_registration.h. The files that
// carry the label's name are looked up first, and the identifier found
// there is what they and the files after them lose. Only the first step may
// be passed over: every later one then has an identifier to work with.
struct RemovalStep {
  TreeFile file;
  IdSource id;
  RemovalEdit edit;
};
constexpr RemovalStep kRemovalSteps[] = {
    {TreeFile::kFuncFile, IdSource::kLookedUpOrGone, DropLine},
    {TreeFile::kPaperInfFile, IdSource::kLookedUp, DropLine},
    {TreeFile::kRcFile, IdSource::kKept, ResetMediaSize},
    {TreeFile::kImagingAreaFile, IdSource::kKept, DropLine},
    {TreeFile::kPaperDimensionFile, IdSource::kKept, DropLine},
};

// A step that keeps the identifier must come after one that cannot be
// passed over, so that it never works with an empty identifier, which every
// line contains.
constexpr bool EveryKeptIdWasLookedUp() {
  bool lookedUp = false;
  for (const RemovalStep& step : kRemovalSteps) {
    if (step.id == IdSource::kLookedUp) lookedUp = true;
    if (step.id == IdSource::kKept && !lookedUp) return false;
  }
  return true;
}
static_assert(EveryKeptIdWasLookedUp());

}  // namespace

int RemoveLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out, FILE* err,
                FileError* failure) {
  KX_TRACE("paper_size_tool", "RemoveLabel");
  const std::vector<std::string> args = {folders->PathOf(TreeFile::kCompanion).c_str(),
                                         "-P",
                                         geometry.queueName,
                                         "-d",
                                         geometry.labelName,
                                         "-show",
                                         "1"};
  if (RunCompanion(args, out, err) != kCompanionSucceeded) return kLabelCompanionFailed;

  std::string id;
  for (const RemovalStep& step : kRemovalSteps) {
    geometry.filePath = folders->PathOf(step.file).c_str();
    const TreeFolder* folder = folders->Get(TreeFileFolder(step.file), failure);
    if (folder == nullptr) return kLabelFileFailed;
    const TreeFileName name = folders->NameOf(step.file);
    if (step.id != IdSource::kKept) {
      const int found = FindLabelAt(*folder, name.view(), geometry.labelName, &id, failure);
      if (found == kFileDamaged) return kLabelFileFailed;
      if (found == kLineAbsent && step.id == IdSource::kLookedUpOrGone) continue;
      if (found != kLineFound) return kLabelNotFound;
    }
    const std::string_view stepId = id;
    auto edit = [&step, stepId](std::string_view line, std::string* output) {
      step.edit(line, stepId, output);
    };
    if (RewriteFileAt(*folder, name.view(), edit, {}, failure) != 0) return kLabelFileFailed;
  }
  return kLabelDone;
}
