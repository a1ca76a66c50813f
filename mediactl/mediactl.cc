// The paper size tool's main flow: model from the program name, command
// line, margin check, tape record, then removal and registration of the
// label format, each outcome turned into messages and an exit status.
#include "mediactl/mediactl.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "common/hooks.h"
#include "common/model_lock.h"
#include "common/model_table.h"
#include "mediactl/command_line.h"
#include "mediactl/label_geometry.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/tape_record.h"

namespace {

constexpr int kStatusFailed = 255;
// A command line refused before anything was touched.
constexpr int kStatusRefused = 2;

// Ends a run whose command line is refused, after what it printed on out.
int Refuse(const char* programName, const std::string& refusal, FILE* out, FILE* err) {
  fflush(out);
  ReportRefusal(err, programName, refusal);
  return kStatusRefused;
}

// Serialises this run against every other run that rewrites files of the
// same model. Returns false after saying why when the lock cannot be had.
bool LockModel(ModelLock* lock, const ModelPaths& paths, FILE* out) {
  const char* directory = paths.directory();
  switch (lock->Acquire(directory)) {
    case ModelLock::kLocked:
      return true;
    case ModelLock::kNoTree:
      fprintf(out, "Error: no driver tree for model %s at %s\n", paths.model(), directory);
      return false;
    case ModelLock::kCannotOpen: {
      int error = errno;
      fprintf(out, "Error: cannot lock %s: %s\n", directory, strerror(error));
      return false;
    }
    case ModelLock::kTimedOut:
      fprintf(out, "Error: %s is busy: another run is changing it, try again later.\n", directory);
      return false;
  }
  return false;
}

// A function file without its "[CustomTape]" line cannot list a new label.
int ReportUnlistable(const ModelPaths& paths, FILE* out) {
  fprintf(out, "Error: cannot list a label in %s: it has no [CustomTape] line\n",
          paths[TreeFile::kFuncFile]);
  return kStatusFailed;
}

// The error text of a failed file operation.
int ReportFileFailure(const FileError& failure, FILE* out) {
  fprintf(out, "%s\n", strerror(failure.error));
  return kStatusFailed;
}

// The run itself; RunMediactl adds the handling of an allocation failure.
int Run(int argc, char* const argv[], const std::string& driverRoot, FILE* out, FILE* err) {
  KX_TRACE("paper_size_tool", "main");
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const char* model = ResolveModel(programName, TrialOrder::kMediactl);
  if (model == nullptr) {
    fprintf(out, "%s is invalid.\n\n", programName);
    fflush(out);
    ReportNameWithoutModel(err, programName, "mediactl");
    return kStatusRefused;
  }
  if (IsHelpRequest(argc, argv)) {
    DisplayHelp(out);
    return 0;
  }

  // A refused line changes nothing and shows what it showed before (the
  // help text or the margin error) on standard output; the reason goes to
  // standard error.
  LabelGeometry geometry;
  geometry.model = model;
  OptionMarks marks;
  std::string refusal;
  if (!ParseCommandLine(argc, argv, &geometry, &marks, &refusal)) {
    DisplayHelp(out);
    return Refuse(programName, refusal, out, err);
  }

  geometry.resolution = kResolutionDpi;
  geometry.headDots = kHeadDots;
  // A new label's values are refused as any other value is when the record
  // could not hold them.
  if (marks.addRequested && !CheckRecordHolds(geometry, marks, &refusal)) {
    DisplayHelp(out);
    return Refuse(programName, refusal, out, err);
  }

  MarginRange range;
  if (!MarginsFit(geometry, &range)) {
    DisplayMarginError(out, range);
    return Refuse(programName, MarginRefusal(geometry, marks, range), out, err);
  }

  uint8_t body[kTapeBodySize] = {};
  FillTapeRecord(geometry, body);

  const ModelPaths paths(driverRoot, geometry.model);
  ModelLock lock;
  if (!LockModel(&lock, paths, out)) return kStatusFailed;

  const bool adding = marks.addRequested;
  if (adding) {
    // Checked before anything changes; a function file that cannot be read
    // fails where it is rewritten, as before.
    if (FindCustomTapeSection(paths[TreeFile::kFuncFile]) == kLineAbsent) {
      return ReportUnlistable(paths, out);
    }
    // Registering a label without its record would report a success the
    // spooler side cannot use, so stop here.
    std::string recordPath;
    if (SaveTapeRecord(geometry, body, driverRoot, &recordPath) != 0) {
      int error = errno;
      fprintf(out, "Error: cannot write %s: %s\n", recordPath.c_str(), strerror(error));
      return kStatusFailed;
    }
  }

  FileError failure;
  int removed = RemoveLabel(geometry, paths, out, err, &failure);
  if (removed == kLabelFileFailed) return ReportFileFailure(failure, out);
  if (removed == kLabelCompanionFailed) return kStatusFailed;
  if (!adding) return 0;

  int added = AddLabel(geometry, paths, out, err);
  if (added == kLabelNotListed) return ReportUnlistable(paths, out);
  if (added == kLabelFileFailed || added == kLabelCompanionFailed) return kStatusFailed;
  return 0;
}

}  // namespace

int RunMediactl(int argc, char* const argv[], const std::string& driverRoot, FILE* out, FILE* err) {
  try {
    return Run(argc, argv, driverRoot, out, err);
  } catch (const std::bad_alloc&) {
    // Unwinding has removed any temporary file and released the lock.
    fprintf(out, "%s\n", strerror(ENOMEM));
    return kStatusFailed;
  }
}
