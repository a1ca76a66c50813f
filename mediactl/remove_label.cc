// RemoveLabel: dropping a label format from a model's files after the
// companion program has removed it on the spooler side.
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

// The five files in the order of label_registration.h. The files that
// carry the label's name are looked up first, and the identifier found
// there is what they and the files after them lose.
struct RemovalStep {
  TreeFile file;
  bool findsId;
  RemovalEdit edit;
};
constexpr RemovalStep kRemovalSteps[] = {
    {TreeFile::kFuncFile, true, DropLine},
    {TreeFile::kPaperInfFile, true, DropLine},
    {TreeFile::kRcFile, false, ResetMediaSize},
    {TreeFile::kImagingAreaFile, false, DropLine},
    {TreeFile::kPaperDimensionFile, false, DropLine},
};

}  // namespace

int RemoveLabel(LabelGeometry geometry, const ModelPaths& paths, FILE* out, FILE* err,
                FileError* failure) {
  KX_TRACE("paper_size_tool", "RemoveLabel");
  const std::vector<std::string> args = {paths[TreeFile::kCompanion],
                                         "-P",
                                         geometry.queueName,
                                         "-d",
                                         geometry.labelName,
                                         "-show",
                                         "1"};
  if (RunCompanion(args, out, err) != kCompanionSucceeded) return kLabelCompanionFailed;

  std::string id;
  for (const RemovalStep& step : kRemovalSteps) {
    geometry.filePath = paths[step.file];
    if (step.findsId && Lookup_Label(geometry.filePath, geometry.labelName, &id) != 1) {
      return kLabelNotFound;
    }
    const std::string_view stepId = id;
    auto edit = [&step, stepId](std::string_view line, std::string* output) {
      step.edit(line, stepId, output);
    };
    if (RewriteFile(geometry.filePath, edit, {}, failure) != 0) return kLabelFileFailed;
  }
  return kLabelDone;
}
