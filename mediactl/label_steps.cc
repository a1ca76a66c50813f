// What a registration writes and passes on: the companion program's
// argument list for the new label, the lines the label gets in the four
// label files, and the search for the line the label is listed after.
#include "mediactl/label_steps.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/label_entry.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/numeric.h"

namespace {

constexpr double kPointsPerInch = 72.0;

// printf into a string of whatever length the result needs.
[[gnu::format(printf, 1, 2)]] std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

// A label line, formatted by format(out, size) as snprintf would, at
// whatever length it needs.
template <typename Format>
std::string LabelLine(Format format) {
  const int length = format(nullptr, 0);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    format(text.data(), text.size() + 1);
  }
  return text;
}

double MmToPoints(double mm) { return mm / kMmPerInch * kPointsPerInch; }

bool NamesCustomTapeSection(std::string_view line) {
  return line.find(kLabelSection) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> RegistrationArgs(const LabelGeometry& label, const ModelFolders& folders,
                                          const std::string& id) {
  return {folders.PathOf(TreeFile::kCompanion).c_str(),
          "-P",
          label.queueName,
          "-n",
          label.labelName,
          "-w",
          StringPrintf("%" PRId64, label.widthWhole),
          "-h",
          StringPrintf("%" PRId64, label.lengthWhole),
          "-l",
          StringPrintf("%.2f", label.leftMargin),
          "-t",
          StringPrintf("%.2f", label.topMargin),
          "-r",
          StringPrintf("%.2f", label.rightMargin),
          "-b",
          StringPrintf("%.2f", label.bottomMargin),
          "-g",
          StringPrintf("%.2f", label.gap),
          "-S",
          StringPrintf("%d", label.mediaKind),
          "-m",
          StringPrintf("%.2f", label.mark),
          "-o",
          StringPrintf("%.2f", label.markOffset),
          "-specid",
          id,
          "-show",
          "1"};
}

LabelRegistration MakeRegistration(const LabelGeometry& geometry, const std::string& id) {
  char entryLine[kLabelEntryLineSize];
  // Printable size in dots, from the whole-millimetre size.
  const int32_t printWidth = TruncToInt32Saturating(
      (static_cast<double>(geometry.widthWhole) - (geometry.leftMargin + geometry.rightMargin)) /
      kMmPerInch * kResolutionDpi);
  const int32_t printLength = TruncToInt32Saturating(
      (static_cast<double>(geometry.lengthWhole) - (geometry.topMargin + geometry.bottomMargin)) /
      kMmPerInch * kResolutionDpi);
  // The imaging-area and paper-dimension lines are in points, from the size
  // with its decimals.
  return {
      id,
      std::string(LabelEntryLine(id, geometry.labelName, entryLine)),
      LabelLine([&](char* out, size_t size) {
        return FormatPaperInfLine(out, size, id, geometry.labelName, printWidth, printLength);
      }),
      LabelLine([&](char* out, size_t size) {
        return FormatImagingAreaLine(out, size, id, MmToPoints(geometry.leftMargin),
                                     MmToPoints(geometry.topMargin),
                                     MmToPoints(geometry.width - geometry.rightMargin),
                                     MmToPoints(geometry.length - geometry.bottomMargin));
      }),
      LabelLine([&](char* out, size_t size) {
        return FormatPaperDimensionLine(out, size, id, MmToPoints(geometry.width),
                                        MmToPoints(geometry.length));
      }),
  };
}

int FindCustomTapeSection(ModelFolders* folders, FileError* failure) {
  const TreeFolder* inf = folders->Get(TreeFileFolder(TreeFile::kFuncFile), failure);
  if (inf == nullptr) return kFileDamaged;
  return FindLineAt(*inf, folders->NameOf(TreeFile::kFuncFile).view(), NamesCustomTapeSection,
                    failure);
}
