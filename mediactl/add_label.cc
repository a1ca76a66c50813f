// AddLabel: registering a new label format in a model's four label files
// after the companion program has accepted it.
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "mediactl/companion.h"
#include "mediactl/file_rewrite.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/numeric.h"

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr char kCustomTapeSection[] = "[CustomTape]";

// printf into a string of whatever length the result needs.
[[gnu::format(printf, 1, 2)]] std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up the list it is given, so it gets a copy and args stays at the first
  // argument for the pass that writes.
  va_list measure;
  va_copy(measure, args);
  const int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  // A format that yields nothing and one that fails (negative length) both return an empty string.
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    // The size passed counts the terminating null, which lands on the one the string already keeps
    // past its last character.
    vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

// With 25.4 mm to the inch, 30 mm becomes about 85.04 points.
double MmToPoints(double mm) { return mm / kMmPerInch * kPointsPerInch; }

std::vector<std::string> CompanionArgs(const std::string& program, const LabelGeometry& label,
                                       const std::string& id) {
  return {program,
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

void KeepLine(std::string_view line, std::string* output) { output->append(line); }

// The marker counts wherever it stands in the line, so text before or after it does not matter.
bool NamesCustomTapeSection(std::string_view line) {
  return line.find(kCustomTapeSection) != std::string_view::npos;
}

}  // namespace

int FindCustomTapeSection(const std::string& funcFilePath) {
  return FindLine(funcFilePath, NamesCustomTapeSection);
}

// A folder that cannot be had gives kFileDamaged, not kLineAbsent, so AddLabel can tell a failure
// from a missing section.
int FindCustomTapeSection(ModelFolders* folders, FileError* failure) {
  const TreeFolder* inf = folders->Get(TreeFileFolder(TreeFile::kFuncFile), failure);
  if (inf == nullptr) return kFileDamaged;
  return FindLineAt(*inf, folders->NameOf(TreeFile::kFuncFile).view(), NamesCustomTapeSection,
                    failure);
}

int AddLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out, FILE* err,
             FileError* failure) {
  KX_TRACE("paper_size_tool", "AddLabel");
  // A label the function file cannot list would be registered everywhere
  // else, where no removal by name finds it.
  const int section = FindCustomTapeSection(folders, failure);
  if (section == kFileDamaged) return kLabelFileFailed;
  if (section == kLineAbsent) return kLabelNotListed;

  const std::string id(
      CustomLabelId(geometry.labelName, geometry.widthWhole, geometry.lengthWhole).view());

  if (RunCompanion(CompanionArgs(folders->PathOf(TreeFile::kCompanion).c_str(), geometry, id), out,
                   err) != kCompanionSucceeded) {
    return kLabelCompanionFailed;
  }

  // The new entry goes first in the custom tape section, after every line
  // that names the section.
  char entryLine[kLabelEntryLineSize];
  const std::string entry(LabelEntryLine(id, geometry.labelName, entryLine));
  size_t entriesInserted = 0;
  auto insertEntry = [&entry, &entriesInserted](std::string_view line, std::string* output) {
    output->append(line);
    if (NamesCustomTapeSection(line)) {
      if (line.back() != '\n') output->push_back('\n');
      output->append(entry);
      ++entriesInserted;
    }
  };

  // Printable size in dots, from the whole-millimetre size.
  const int32_t printWidth = TruncToInt32Saturating(
      (static_cast<double>(geometry.widthWhole) - (geometry.leftMargin + geometry.rightMargin)) /
      kMmPerInch * kResolutionDpi);
  const int32_t printLength = TruncToInt32Saturating(
      (static_cast<double>(geometry.lengthWhole) - (geometry.topMargin + geometry.bottomMargin)) /
      kMmPerInch * kResolutionDpi);

  // The four files in the order of label_registration.h; the other three
  // get the label's line at their end. The imaging-area and paper-dimension
  // lines are in points, from the size with its decimals.
  const struct {
    TreeFile file;
    LineEdit edit;
    std::string trailer;
  } kSteps[] = {
      {TreeFile::kFuncFile, insertEntry, ""},
      {TreeFile::kPaperInfFile, KeepLine,
       StringPrintf("%s/%s:\t%d\t%d\n", id.c_str(), geometry.labelName.c_str(), printWidth,
                    printLength)},
      {TreeFile::kImagingAreaFile, KeepLine,
       StringPrintf("%s\t:\t%.2f\t%.2f\t%.2f\t%.2f\n", id.c_str(), MmToPoints(geometry.leftMargin),
                    MmToPoints(geometry.topMargin),
                    MmToPoints(geometry.width - geometry.rightMargin),
                    MmToPoints(geometry.length - geometry.bottomMargin))},
      {TreeFile::kPaperDimensionFile, KeepLine,
       StringPrintf("%s\t:\t%.2f\t%.2f\n", id.c_str(), MmToPoints(geometry.width),
                    MmToPoints(geometry.length))},
  };
  for (const auto& step : kSteps) {
    geometry.filePath = folders->PathOf(step.file).c_str();
    const TreeFolder* folder = folders->Get(TreeFileFolder(step.file), failure);
    if (folder == nullptr || RewriteFileAt(*folder, folders->NameOf(step.file).view(), step.edit,
                                           step.trailer, failure) != 0) {
      return kLabelFileFailed;
    }
    // The section line may have gone since it was looked for (the file is
    // world-writable): the file keeps its lines, and the label goes nowhere
    // else.
    if (step.file == TreeFile::kFuncFile && entriesInserted == 0) return kLabelNotListed;
  }
  return kLabelDone;
}
