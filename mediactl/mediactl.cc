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
// other run that rewrites files of the same model. Returns false after
// saying why when the tree cannot be opened or trusted, or the lock cannot
// be had.
bool OpenAndLockTree(ModelFolders* folders, ModelLock* lock, const LabelGeometry& geometry,
                     const std::string& driverRoot, bool adding, std::string_view program,
                     FILE* out, FILE* err) {
  FileError failure;
  const bool opened = folders->Open(driverRoot, geometry.model, &failure);
  const std::string directory = folders->PathOf(ModelFolder::kModel).c_str();
  if (!opened && failure.reason == nullptr) {
    if (failure.error == ENOENT || failure.error == ENOTDIR) {
      fprintf(out, "Error: no driver tree for model %s at %s\n", geometry.model.c_str(),
              directory.c_str());
    } else {
      fprintf(out, "Error: cannot lock %s: %s\n", directory.c_str(), strerror(failure.error));
    }
    fflush(out);
    ReportFileError(err, program, failure);
    return false;
  }
  // Refused before the lock file is made, so that nothing changes.
  if (!opened || !CheckTreeBeforeChange(folders, adding, geometry.labelName, &failure)) {
    ReportFileError(err, program, failure);
    return false;
  }
  const ModelLock::Result result = lock->Acquire(*folders->Get(ModelFolder::kModel, nullptr));
  const int error = errno;
  const PathText lockFile = folders->PathOf(ModelFolder::kModel, kModelLockFileName);
  switch (result) {
    case ModelLock::kLocked:
      // A settings save killed before it removed its backup left it behind.
      folders->RemoveStaleSettingsBackup();
      return true;
    case ModelLock::kNoTree:
    case ModelLock::kCannotOpen:
      fprintf(out, "Error: cannot lock %s: %s\n", directory.c_str(), strerror(error));
      Fail(&failure, lockFile.view(), error);
      break;
    case ModelLock::kTimedOut:
      fprintf(out, "Error: %s is busy: another run is changing it, try again later.\n",
              directory.c_str());
      Fail(&failure, lockFile.view(), EWOULDBLOCK,
           "another run of the model held it for the whole wait; try again later");
      break;
  }
  fflush(out);
  ReportFileError(err, program, failure, "cannot lock");
  return false;
}

// A function file without its "[CustomTape]" line cannot list a new label.
int ReportUnlistable(const ModelFolders& folders, std::string_view program, FILE* out, FILE* err) {
  const PathText funcPath = folders.PathOf(TreeFile::kFuncFile);
  fprintf(out, "Error: cannot list a label in %s: it has no [CustomTape] line\n", funcPath.c_str());
  fflush(out);
  FileError failure;
  Fail(&failure, funcPath.view(), EINVAL,
       "has no [CustomTape] line; add it where the label formats are to be listed");
  ReportFileError(err, program, failure, "cannot list a label in");
  return kStatusFailed;
}

// A file of the label change that failed, told on standard error. A
// failure while an earlier label was removed also gives the system's text
// of the error on standard output, as it always has.
int ReportChangeFailure(std::string_view program, const FileError& failure, bool ofRemoval,
                        FILE* out, FILE* err) {
  if (ofRemoval) fprintf(out, "%s\n", strerror(failure.error));
  fflush(out);
  // The change record is written, not replaced, before the label files are.
  const std::string record = std::string("/") + kChangeRecordName;
  const std::string_view path = failure.path.view();
  const bool ofRecord =
      path.size() >= record.size() && path.substr(path.size() - record.size()) == record;
  ReportFileError(err, program, failure, ofRecord ? "cannot write" : "cannot replace");
  return kStatusFailed;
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
  ModelLock lock;
  const std::string_view program = ProgramDisplayName(programName);
  const bool adding = marks.addRequested;
  if (!OpenAndLockTree(&folders, &lock, geometry, driverRoot, adding, program, out, err)) {
    return kStatusFailed;
  }
  // What a run that died left comes next: its change of the label files is
  // finished or given up before this run reads any of them.
  FileError failure;
  PendingChange pending = PendingChange::kNone;
  if (!FinishInterruptedChange(&folders, &pending, &failure)) {
    fflush(out);
    ReportFileError(err, program, failure);
    return kStatusFailed;
  }

  if (adding) {
    // Checked before anything changes. A function file that cannot be read
    // is not reported here: its rewrite reads it again and reports that.
    if (FindCustomTapeSection(&folders) == kLineAbsent)
      return ReportUnlistable(folders, program, out, err);
    // Registering a label without its record would report a success the
    // spooler side cannot use, so stop here.
    std::string recordPath;
    if (!SaveTapeRecord(geometry, body, &folders, &recordPath, &failure)) {
      fprintf(out, "Error: cannot write %s: %s\n", recordPath.c_str(), strerror(failure.error));
      fflush(out);
      // Both streams name the record, whichever step of its save failed.
      Fail(&failure, recordPath, failure.error);
      ReportFileError(err, program, failure, "cannot write");
      return kStatusFailed;
    }
  }

  if (!adding) {
    const int removed = RemoveLabel(geometry, &folders, out, err, &failure);
    if (removed == kLabelFileFailed) return ReportChangeFailure(program, failure, true, out, err);
    if (removed == kLabelCompanionFailed) return kStatusFailed;
    return 0;
  }
  // An earlier label of the name goes in the same change as the new one
  // comes.
  switch (ReplaceLabel(geometry, &folders, out, err, &failure)) {
    case kLabelDone:
      return 0;
    case kLabelNotListed:
      return ReportUnlistable(folders, program, out, err);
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
