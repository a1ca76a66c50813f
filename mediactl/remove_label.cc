// RemoveLabel: dropping a label format from a model's files after the
// companion program has removed it on the spooler side.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/model_table.h"
#include "mediactl/companion.h"
#include "mediactl/file_rewrite.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"

namespace {

// The standard media size that takes the place of a removed label.
constexpr char kStandardMediaSize[] = "50x30";

}  // namespace

int RemoveLabel(LabelGeometry geometry, const std::string& driverRoot, FILE* out, FILE* err) {
  KX_TRACE("paper_size_tool", "RemoveLabel");
  const std::string& model = geometry.model;
  const std::vector<std::string> args = {TreePath(driverRoot, model, TreeFile::kCompanion),
                                         "-P",
                                         geometry.queueName,
                                         "-d",
                                         geometry.labelName,
                                         "-show",
                                         "1"};
  if (RunCompanion(args, out, err) != kCompanionSucceeded) return kLabelCompanionFailed;

  // The identifier is captured by reference: the one found in the paper
  // information file takes over from there on.
  std::string id;
  auto dropId = [&id](std::string_view line, std::string* output) {
    if (line.find(id) == std::string_view::npos) output->append(line);
  };

  geometry.filePath = TreePath(driverRoot, model, TreeFile::kFuncFile);
  if (Lookup_Label(geometry.filePath, geometry.labelName, &id) != 1) return kLabelNotFound;
  if (RewriteFile(geometry.filePath, dropId) != 0) return kLabelFileFailed;

  geometry.filePath = TreePath(driverRoot, model, TreeFile::kPaperInfFile);
  if (Lookup_Label(geometry.filePath, geometry.labelName, &id) != 1) return kLabelNotFound;
  if (RewriteFile(geometry.filePath, dropId) != 0) return kLabelFileFailed;

  char mediaSizeLine[128] = {};
  snprintf(mediaSizeLine, sizeof mediaSizeLine, "MediaSize=%s\n", kStandardMediaSize);
  auto resetMediaSize = [&id, &mediaSizeLine](std::string_view line, std::string* output) {
    output->append(line.find(id) == std::string_view::npos ? line : mediaSizeLine);
  };
  geometry.filePath = TreePath(driverRoot, model, TreeFile::kRcFile);
  if (RewriteFile(geometry.filePath, resetMediaSize) != 0) return kLabelFileFailed;

  geometry.filePath = TreePath(driverRoot, model, TreeFile::kImagingAreaFile);
  if (RewriteFile(geometry.filePath, dropId) != 0) return kLabelFileFailed;

  geometry.filePath = TreePath(driverRoot, model, TreeFile::kPaperDimensionFile);
  if (RewriteFile(geometry.filePath, dropId) != 0) return kLabelFileFailed;
  return kLabelDone;
}
