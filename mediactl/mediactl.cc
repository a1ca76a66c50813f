// mediactl's main flow: model from the program name, command
// line, margin check, tape record, then removal and registration of the
// label format, each outcome turned into messages and an exit status.
#include "mediactl/mediactl.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "common/change_record.h"
#include "common/file_error.h"
#include "common/hooks.h"
#include "common/label_files.h"
#include "common/model_lock.h"
#include "common/model_table.h"
#include "common/tree_folder.h"
#include "mediactl/command_line.h"
#include "mediactl/label_geometry.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"
#include "mediactl/tape_record.h"
#include "mediactl/tree_audit.h"
#include "mediactl/tree_check.h"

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

// Opens the model's tree (common/tree_folder.h), checks it before anything
// changes (mediactl/tree_check.h), and serialises this run against every
// other run that rewrites files of the same model. Returns kDone, or what
// stopped it with *failure set.
LabelOutcome OpenAndLockTree(ModelFolders* folders, ModelLock* lock, const LabelGeometry& geometry,
                             const std::string& driverRoot, bool adding, FileError* failure) {
  if (!folders->Open(driverRoot, geometry.model, failure)) {
    if (failure->reason != nullptr) return LabelOutcome::kRefused;
    const bool missing = failure->error == ENOENT || failure->error == ENOTDIR;
    return missing ? LabelOutcome::kNoTree : LabelOutcome::kCannotLock;
  }
  // Refused before the lock file is made, so that nothing changes.
  if (!CheckTreeBeforeChange(folders, adding, geometry.labelName, failure)) {
    return LabelOutcome::kRefused;
  }
  const TreeFolder* model = folders->Get(ModelFolder::kModel, failure);
  if (model == nullptr) return LabelOutcome::kCannotLock;
  switch (lock->Acquire(*model, kModelLockWaitMillis, failure)) {
    case ModelLock::kLocked:
      return LabelOutcome::kDone;
    case ModelLock::kCannotOpen:
      return LabelOutcome::kCannotLock;
    case ModelLock::kTimedOut:
      return LabelOutcome::kBusy;
  }
  return LabelOutcome::kCannotLock;
}

// What mediactl says of an outcome, on standard output as it always has
// and in one line on standard error, and the exit status it ends with.
int Tell(LabelOutcome outcome, const LabelFailure& failure, const ModelFolders& folders,
         std::string_view program, FILE* out, FILE* err) {
  const FileError& file = failure.file;
  const PathText directory = folders.PathOf(ModelFolder::kModel);
  switch (outcome) {
    case LabelOutcome::kDone:
    case LabelOutcome::kNotFound:
      return 0;
    case LabelOutcome::kNoTree:
      fprintf(out, "Error: no driver tree for model %s at %s\n",
              std::string(folders.model()).c_str(), directory.c_str());
      break;
    case LabelOutcome::kCannotLock:
      fprintf(out, "Error: cannot lock %s: %s\n", directory.c_str(), strerror(file.error));
      break;
    case LabelOutcome::kBusy:
      fprintf(out, "Error: %s is busy: another run is changing it, try again later.\n",
              directory.c_str());
      break;
    case LabelOutcome::kRefused:
    case LabelOutcome::kFileFailed:
      break;
    case LabelOutcome::kRecordFailed:
      fprintf(out, "Error: cannot write %s: %s\n", file.path.c_str(), strerror(file.error));
      break;
    case LabelOutcome::kRemovalFailed:
      // A failure while an earlier label was removed also gives the
      // system's text of the error on standard output, as it always has.
      fprintf(out, "%s\n", strerror(file.error));
      break;
    case LabelOutcome::kNotListed: {
      // A function file without its "[CustomTape]" line cannot list a new
      // label.
      const PathText funcPath = folders.PathOf(TreeFile::kFuncFile);
      fprintf(out, "Error: cannot list a label in %s: it has no [CustomTape] line\n",
              funcPath.c_str());
      fflush(out);
      FileError unlistable;
      Fail(&unlistable, funcPath.view(), EINVAL,
           "has no [CustomTape] line; add it where the label formats are to be listed",
           "cannot list a label in");
      ReportFileError(err, program, unlistable);
      return kStatusFailed;
    }
    case LabelOutcome::kCompanionFailed: {
      fflush(out);
      ReportCompanionFailure(err, program, failure.companion);
      return kStatusFailed;
    }
  }
  fflush(out);
  ReportFileError(err, program, file);
  return kStatusFailed;
}

// Everything the run does after its command line is accepted, up to the
// outcome: the tree opened, checked and locked, what a run that died left
// finished, the record written, and the label removed or registered.
LabelOutcome Change(const LabelGeometry& geometry, const uint8_t* body, bool adding,
                    const std::string& driverRoot, std::string_view program, ModelFolders* folders,
                    FILE* out, FILE* err, LabelFailure* failure) {
  ModelLock lock;
  const LabelOutcome locked =
      OpenAndLockTree(folders, &lock, geometry, driverRoot, adding, &failure->file);
  if (locked != LabelOutcome::kDone) return locked;
  // What a run that died left comes next: its change of the label files is
  // finished or given up before this run reads any of them.
  AfterLock done;
  if (!FinishAfterLock(folders, RecordLeftovers::kRemove, &done, &failure->file)) {
    return LabelOutcome::kRefused;
  }
  if (done.settingsRestored) {
    fflush(out);
    ReportSettingsRestored(err, program, folders->PathOf(TreeFile::kRcFile).view());
  }

  if (!adding) return RemoveLabel(geometry, folders, out, err, failure);
  // Checked before anything changes. A function file that cannot be read
  // is not reported here: its rewrite reads it again and reports that.
  if (FindCustomTapeSection(folders) == kLineAbsent) return LabelOutcome::kNotListed;
  // Registering a label without its record would report a success the
  // spooler side cannot use, so stop here.
  std::string recordPath;
  if (!SaveTapeRecord(geometry, body, folders, &recordPath, &failure->file)) {
    return LabelOutcome::kRecordFailed;
  }
  // An earlier label of the name goes in the same change as the new one
  // comes.
  return ReplaceLabel(geometry, folders, out, err, failure);
}

// The run itself; RunMediactl adds the handling of an allocation failure.
int Run(int argc, char* const argv[], const std::string& driverRoot, FILE* out, FILE* err) {
  KX_TRACE("mediactl", "main");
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
  std::string printer;
  switch (ReadAuditCommand(argc, argv, &printer)) {
    case AuditCommand::kCheck:
      return RunTreeCheck(driverRoot, model, ProgramDisplayName(programName), out, err);
    case AuditCommand::kRepair:
      return RunTreeRepair(driverRoot, model, printer, ProgramDisplayName(programName), out, err);
    case AuditCommand::kNone:
      break;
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

  ModelFolders folders;
  LabelFailure failure;
  const std::string_view program = ProgramDisplayName(programName);
  const LabelOutcome outcome =
      Change(geometry, body, marks.addRequested, driverRoot, program, &folders, out, err, &failure);
  return Tell(outcome, failure, folders, program, out, err);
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
