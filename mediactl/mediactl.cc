// The paper size tool's main flow: model from the program name, command
// line, margin check, tape record, then removal and registration of the
// label format, each outcome turned into messages and an exit status.
#include "mediactl/mediactl.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/file_error.h"
#include "common/hooks.h"
#include "common/label_folder.h"
#include "common/model_lock.h"
#include "common/model_table.h"
#include "mediactl/command_line.h"
#include "mediactl/label_geometry.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/tape_record.h"

namespace {

constexpr int kStatusFailed = 255;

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

// A file of the label change that failed, told on standard error. A
// failure while an earlier label was removed also gives the system's text
// of the error on standard output, as it always has.
int ReportChangeFailure(std::string_view program, const FileError& failure, bool ofRemoval,
                        FILE* out, FILE* err) {
  if (ofRemoval) fprintf(out, "%s\n", strerror(failure.error));
  fflush(out);
  ReportFileError(err, program, failure, "cannot replace");
  return kStatusFailed;
}

// The run itself; RunMediactl adds the handling of an allocation failure.
int Run(int argc, char* const argv[], const std::string& driverRoot, FILE* out, FILE* err) {
  KX_TRACE("paper_size_tool", "main");
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const char* model = ResolveModel(programName, TrialOrder::kMediactl);
  if (model == nullptr) {
    fprintf(out, "%s is invalid.\n\n", programName);
    return 0;
  }

  LabelGeometry geometry;
  geometry.model = model;
  OptionMarks marks;
  if (!ParseCommandLine(argc, argv, &geometry, &marks)) {
    DisplayHelp(out);
    return 0;
  }

  geometry.resolution = kResolutionDpi;
  geometry.headDots = kHeadDots;
  // A new label's values are refused as any other value is when the record
  // could not hold them.
  if (marks.addRequested && !TapeRecordHolds(geometry)) {
    DisplayHelp(out);
    return 0;
  }

  MarginRange range;
  if (!MarginsFit(geometry, &range)) {
    DisplayMarginError(out, range);
    return 0;
  }

  uint8_t body[kTapeBodySize] = {};
  FillTapeRecord(geometry, body);

  const ModelPaths paths(driverRoot, geometry.model);
  ModelLock lock;
  if (!LockModel(&lock, paths, out)) return kStatusFailed;
  const std::string_view program = ProgramDisplayName(programName);
  // What a run that died left comes first: its change of the label files
  // is finished or given up before this run reads any of them.
  PendingChange pending = PendingChange::kNone;
  FileError failure;
  if (!FinishInterruptedChange(paths, &pending, &failure)) {
    fflush(out);
    ReportFileError(err, program, failure);
    return kStatusFailed;
  }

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

  if (!adding) {
    const int removed = RemoveLabel(geometry, paths, out, err, &failure);
    if (removed == kLabelFileFailed) return ReportChangeFailure(program, failure, true, out, err);
    if (removed == kLabelCompanionFailed) return kStatusFailed;
    return 0;
  }
  // An earlier label of the name goes in the same change as the new one
  // comes.
  switch (ReplaceLabel(geometry, paths, out, err, &failure)) {
    case kLabelDone:
      return 0;
    case kLabelNotListed:
      return ReportUnlistable(paths, out);
    case kLabelRemovalFailed:
      return ReportChangeFailure(program, failure, true, out, err);
    case kLabelFileFailed:
      return ReportChangeFailure(program, failure, false, out, err);
    default:
      return kStatusFailed;
  }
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
