// AddLabel: registering a new label format in a model's four label files
// after the companion program has accepted it.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <limits>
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

constexpr double kPointsPerInch = 72.0;
constexpr char kCustomTapeSection[] = "[CustomTape]";

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  char text[2048] = {};
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Truncates toward zero; values beyond the 32-bit range, which only absurd
// sizes give, stop at its ends instead of being undefined.
int32_t TruncateToInt32(double value) {
  if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(value < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

double MmToPoints(double mm) { return mm / kMmPerInch * kPointsPerInch; }

std::vector<std::string> CompanionArgs(const std::string& program, const LabelGeometry& label,
                                       const std::string& id) {
  return {program,
          "-P",
          label.queueName,
          "-n",
          label.labelName,
          "-w",
          Format("%" PRId64, label.widthWhole),
          "-h",
          Format("%" PRId64, label.lengthWhole),
          "-l",
          Format("%.2f", label.leftMargin),
          "-t",
          Format("%.2f", label.topMargin),
          "-r",
          Format("%.2f", label.rightMargin),
          "-b",
          Format("%.2f", label.bottomMargin),
          "-g",
          Format("%.2f", label.gap),
          "-S",
          Format("%d", label.mediaKind),
          "-m",
          Format("%.2f", label.mark),
          "-o",
          Format("%.2f", label.markOffset),
          "-specid",
          id,
          "-show",
          "1"};
}

}  // namespace

int AddLabel(LabelGeometry geometry, const std::string& driverRoot, FILE* out, FILE* err) {
  KX_TRACE("paper_size_tool", "AddLabel");
  const std::string& model = geometry.model;
  const std::string id =
      CustomLabelId(geometry.labelName, geometry.widthWhole, geometry.lengthWhole);

  const std::string program = TreePath(driverRoot, model, TreeFile::kCompanion);
  if (RunCompanion(CompanionArgs(program, geometry, id), out, err) != kCompanionSucceeded) {
    return kLabelCompanionFailed;
  }

  // The new entry goes first in the custom tape section, after every line
  // that names the section.
  const std::string entry = Format("%s/%s\n", id.c_str(), geometry.labelName.c_str());
  geometry.filePath = TreePath(driverRoot, model, TreeFile::kFuncFile);
  auto insertEntry = [&entry](std::string_view line, std::string* output) {
    output->append(line);
    if (line.find(kCustomTapeSection) != std::string_view::npos) {
      if (line.back() != '\n') output->push_back('\n');
      output->append(entry);
    }
  };
  if (RewriteFile(geometry.filePath, insertEntry) != 0) return kLabelFileFailed;

  auto keep = [](std::string_view line, std::string* output) { output->append(line); };

  // Printable size in dots, from the whole-millimetre size.
  const int32_t printWidth = TruncateToInt32(
      (static_cast<double>(geometry.widthWhole) - (geometry.leftMargin + geometry.rightMargin)) /
      kMmPerInch * kResolutionDpi);
  const int32_t printLength = TruncateToInt32(
      (static_cast<double>(geometry.lengthWhole) - (geometry.topMargin + geometry.bottomMargin)) /
      kMmPerInch * kResolutionDpi);
  geometry.filePath = TreePath(driverRoot, model, TreeFile::kPaperInfFile);
  if (RewriteFile(geometry.filePath, keep,
                  Format("%s/%s:\t%d\t%d\n", id.c_str(), geometry.labelName.c_str(), printWidth,
                         printLength)) != 0) {
    return kLabelFileFailed;
  }

  // Printable area and size in points, from the size with its decimals.
  geometry.filePath = TreePath(driverRoot, model, TreeFile::kImagingAreaFile);
  if (RewriteFile(
          geometry.filePath, keep,
          Format("%s\t:\t%.2f\t%.2f\t%.2f\t%.2f\n", id.c_str(), MmToPoints(geometry.leftMargin),
                 MmToPoints(geometry.topMargin), MmToPoints(geometry.width - geometry.rightMargin),
                 MmToPoints(geometry.length - geometry.bottomMargin))) != 0) {
    return kLabelFileFailed;
  }

  geometry.filePath = TreePath(driverRoot, model, TreeFile::kPaperDimensionFile);
  if (RewriteFile(geometry.filePath, keep,
                  Format("%s\t:\t%.2f\t%.2f\n", id.c_str(), MmToPoints(geometry.width),
                         MmToPoints(geometry.length))) != 0) {
    return kLabelFileFailed;
  }
  return kLabelDone;
}
