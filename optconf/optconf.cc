// optconf's main flow: model check, argument forms,
// loading of the function file and the settings file, usage listing or
// application of the pairs, and the rewrite of the settings file. Each
// phase's error code becomes the exit status.
#include "optconf/optconf.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/file_error.h"
#include "common/hooks.h"
#include "common/label_files.h"
#include "common/model_lock.h"
#include "common/model_table.h"
#include "common/tree_folder.h"
#include "optconf/command_line.h"
#include "optconf/error_report.h"
#include "optconf/func_file.h"
#include "optconf/kxfiletool.h"
#include "optconf/option_table.h"
#include "optconf/rc_file.h"
#include "optconf/usage.h"

namespace {

// The settings file path with ".old" appended must fit 1024 characters.
constexpr size_t kMaxSettingsPath = 1020;

// After the numbered message of a file that could not be opened, read or
// written, the line with its path and the system's reason. Returns status.
int WithReason(int status, const FileError& failure, const char* programName, FILE* err) {
  if (status == kCannotOpenFile && failure.error != 0) {
    ReportFileError(err, ProgramDisplayName(programName), failure);
    fflush(err);
  }
  return status;
}

// Takes the model's lock for a run that may rewrite the settings file.
// Returns 0, or the exit status after reporting why the lock was not had.
int LockModel(ModelLock* lock, ModelFolders* folders, int lockWaitMillis, const char* programName,
              FILE* err) {
  const PathText directory = folders->PathOf(ModelFolder::kModel);
  FileError failure;
  const TreeFolder* model = folders->Get(ModelFolder::kModel, &failure);
  const ModelLock::Result result =
      model != nullptr ? lock->Acquire(*model, lockWaitMillis, &failure) : ModelLock::kCannotOpen;
  switch (result) {
    case ModelLock::kLocked:
      return kNoError;
    case ModelLock::kTimedOut:
      fprintf(err, "Error: %s is busy: another run is changing it !!\n", directory.c_str());
      fflush(err);
      return kCannotOpenFile;
    case ModelLock::kCannotOpen:
      break;
  }
  // The numbered message names the folder; the reason is the lock file's.
  ReportError(err, kCannotOpenFile, directory.c_str());
  ReportFileError(err, ProgramDisplayName(programName), failure);
  fflush(err);
  return kCannotOpenFile;
}

// A refusal of a folder or file the tools do not trust: one line that says
// what is wrong and how to mend it (FileError::reason).
int ReportRefusal(const char* programName, const FileError& failure, FILE* err) {
  ReportFileError(err, ProgramDisplayName(programName), failure);
  fflush(err);
  return kCannotOpenFile;
}

// The heading and the synopsis: what a start without arguments, or with
// "-h" or "--help" alone, prints.
int ShowHelp(const char* programName, const RcInfo* rcInfo, const CustomMediaList* customMedia,
             FILE* out) {
  KxCaption(programName, out, nullptr, 1, rcInfo, customMedia);
  return KxSynopsis(programName, out);
}

// What a run that holds the model's lock does first (common/label_files.h):
// finishes the change of the label files that a run that died left, and
// says so when it put back the settings file. Returns 0, or the exit status
// after naming the record or file at fault.
int FinishChange(ModelFolders* folders, const char* programName, FILE* err) {
  AfterLock done;
  FileError failure;
  if (!FinishAfterLock(folders, RecordLeftovers::kLeave, &done, &failure)) {
    return ReportRefusal(programName, failure, err);
  }
  if (done.settingsRestored) {
    ReportSettingsRestored(err, ProgramDisplayName(programName),
                           folders->PathOf(TreeFile::kRcFile).view());
  }
  return kNoError;
}

// For a run that does not hold the model's lock and finds that a run that
// died left a change of the label files unfinished, or the settings file
// only as its backup: the run takes the lock and finishes it where it may
// change the tree (as root) and mayFinish; otherwise it reads the files as
// they are, and says so of an unfinished change.
void FinishOrReportChange(ModelFolders* folders, bool mayFinish, int lockWaitMillis,
                          const char* programName, FILE* err) {
  ModelLock lock;
  const TreeFolder* model = mayFinish ? folders->Get(ModelFolder::kModel, nullptr) : nullptr;
  if (model != nullptr && lock.Acquire(*model, lockWaitMillis) == ModelLock::kLocked) {
    FinishChange(folders, programName, err);
    return;
  }
  if (!LabelChangePending(folders)) return;
  FileError failure;
  failure.path = folders->PathOf(ModelFolder::kInf, kChangeRecordName);
  failure.error = EAGAIN;
  failure.reason = kReasonChangeUnfinished;
  ReportFileError(err, ProgramDisplayName(programName), failure);
  fflush(err);
}

// Whether the file name in folder is the model's own settings file, however
// "-rcfile" spells it: the same folder (device and inode) under the same
// name, or the same file. The folder decides even while another run
// replaces the file, and a second name of the file is refused as it is read.
bool IsModelSettingsFile(ModelFolders* folders, const TreeFolder& folder, std::string_view name) {
  const TreeFolder* inf = folders->Get(TreeFileFolder(TreeFile::kRcFile), nullptr);
  if (inf == nullptr) return false;
  const TreeFileName rcName = folders->NameOf(TreeFile::kRcFile);
  struct stat a {};
  struct stat b {};
  if (fstat(inf->fd(), &a) == 0 && fstat(folder.fd(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino && name == rcName.view()) {
    return true;
  }
  return inf->Stat(rcName.view(), &a) == 0 && folder.Stat(name, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The model of the driver root whose settings file "-rcfile" names
// (IsModelSettingsFile), whichever model it is: the run's own (folders),
// or another one, whose folders are then opened as *other. Returns the
// folders of that model, or nullptr when the file is no model's settings
// file. A model's settings file is one of the files its label changes
// replace, so a save of it needs that model's lock.
ModelFolders* SettingsFileOwner(ModelFolders* folders, const char* driverRoot,
                                const TreeFolder& folder, std::string_view name,
                                ModelFolders* other) {
  if (IsModelSettingsFile(folders, folder, name)) return folders;
  for (size_t i = 0; const char* model = ModelDirectoryAt(i); ++i) {
    if (model == folders->model()) continue;
    if (other->Open(driverRoot, model, nullptr) && IsModelSettingsFile(other, folder, name)) {
      return other;
    }
  }
  return nullptr;
}

// The run. Every allocation is checked where it is made: a failed one ends
// the run with kMemoryAllocationFailed through the return values, and the
// objects that go on the way out remove any temporary file and release the
// lock.
int Run(int argc, char* const argv[], const char* driverRoot, int lockWaitMillis, FILE* out,
        FILE* err) {
  KX_TRACE("optconf", "main");
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const char* model = ResolveModel(programName, TrialOrder::kOptconf);
  if (model == nullptr) {
    fprintf(out, "%s is invalid.\n\n", programName);
    fflush(out);
    ReportNameWithoutModel(err, programName, "optconf");
    return kInvalidOption;
  }

  RcInfo rcInfo = BuiltInRcInfo();
  CustomMediaList customMedia;
  const int n = argc - 1;
  if (n == 0) return ShowHelp(programName, &rcInfo, &customMedia, out);
  if (n == 1) {
    if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) {
      return ShowHelp(programName, &rcInfo, &customMedia, out);
    }
    ReportError(err, kInvalidOption, nullptr);
    ReportCommandForm(argc, argv, &rcInfo, err);
    return kInvalidOption;
  }

  if (strcmp(argv[1], "-P") != 0) {
    ReportErrorPair(err, kInvalidOption, argv[1], argv[2]);
    ReportCommandForm(argc, argv, &rcInfo, err);
    return kInvalidOption;
  }
  snprintf(rcInfo.model, sizeof rcInfo.model, "%s", model);
  (void)KX_DEBUG_PRINT("optconf: model %s\n", model);

  // Every file is reached through the folders walked from the driver root
  // (common/tree_folder.h). A folder the tools do not trust is refused;
  // one the system cannot open leaves the function file to be reported as
  // one that cannot be opened, as it always was.
  ModelFolders folders;
  FileError failure;
  const TreeFolder* inf = nullptr;
  if (folders.Open(driverRoot, model, &failure)) {
    inf = folders.Get(TreeFileFolder(TreeFile::kFuncFile), &failure);
  }
  if (inf == nullptr && failure.reason != nullptr) return ReportRefusal(programName, failure, err);
  const PathText funcPath = folders.PathOf(TreeFile::kFuncFile);
  const PathText modelRcPath = folders.PathOf(TreeFile::kRcFile);

  // The settings file: the model's own in inf/, or the one "-rcfile" names,
  // in a folder walked to as any other.
  const char* rcPath = SettingsFilePath(argc, argv, modelRcPath.c_str());
  if (strlen(rcPath) > kMaxSettingsPath) {
    ReportError(err, kCannotOpenFile, rcPath);
    Fail(&failure, rcPath, ENAMETOOLONG);
    return WithReason(kCannotOpenFile, failure, programName, err);
  }
  TreeFolder namedFolder;
  const TreeFolder* rcFolder = nullptr;
  const TreeFileName modelRcName = folders.NameOf(TreeFile::kRcFile);
  std::string_view rcName;
  if (rcPath == modelRcPath.c_str()) {
    rcFolder = inf;
    rcName = modelRcName.view();
  } else if (OpenFolderOf(rcPath, &namedFolder, &rcName, &failure)) {
    rcFolder = &namedFolder;
  } else if (failure.reason != nullptr) {
    return ReportRefusal(programName, failure, err);
  }

  // A file the tools refuse for its shape (a second hard link, a size past
  // the cap) is named with the reason before anything is read or locked.
  if (inf != nullptr && !folders.CheckFile(TreeFile::kFuncFile, &failure)) {
    return ReportRefusal(programName, failure, err);
  }
  if (rcFolder != nullptr && !rcFolder->CheckFileShape(rcName, &failure)) {
    return ReportRefusal(programName, failure, err);
  }

  // A run that may rewrite the model's settings file holds the model's
  // lock from before it reads anything until the new file is in place, so
  // that a label removal by mediactl cannot interleave with it.
  // Whether "-rcfile" names that file, or the settings file of another
  // model under the driver root (whose lock is then taken), is decided on
  // the folder and the file themselves, not on the spelling of the path. A
  // settings file elsewhere is no file of the tree: such a run needs no lock, which only those who
  // may write the tree can take (common/model_lock.h).
  ModelFolders otherModel;
  ModelLock lock;
  const bool maySave = n >= 4 && n % 2 == 0;
  const bool readOnly = n == 3 && strcmp(argv[3], kListSwitch) == 0;
  ModelFolders* owner =
      maySave && inf != nullptr && rcFolder != nullptr
          ? SettingsFileOwner(&folders, driverRoot, *rcFolder, rcName, &otherModel)
          : nullptr;
  if (owner != nullptr) {
    if (int status = LockModel(&lock, owner, lockWaitMillis, programName, err)) return status;
    // What a run that died left in the label files comes first.
    if (int status = FinishChange(owner, programName, err)) return status;
  } else if (inf != nullptr && FinishAfterLockNeeded(&folders)) {
    FinishOrReportChange(&folders, !readOnly, lockWaitMillis, programName, err);
  }

  if (inf == nullptr) {
    ReportError(err, kCannotOpenFile, funcPath.c_str());
    return WithReason(kCannotOpenFile, failure, programName, err);
  }
  const TreeFileName funcName = folders.NameOf(TreeFile::kFuncFile);
  if (int status = LoadFuncFileAt(*inf, funcName.view(), funcPath.c_str(), &rcInfo, &customMedia,
                                  err, &failure)) {
    return WithReason(status, failure, programName, err);
  }

  if (rcFolder == nullptr) {
    ResolveMediaSize(&rcInfo, &customMedia);
    ReportError(err, kCannotOpenFile, rcPath);
    return WithReason(kCannotOpenFile, failure, programName, err);
  }
  const int loaded = LoadRcFileAt(*rcFolder, rcName, rcPath, &rcInfo, err, &failure);
  ResolveMediaSize(&rcInfo, &customMedia);
  if (loaded != kNoError) return WithReason(loaded, failure, programName, err);

  if (n == 2 || readOnly) return KxCaption(programName, out, argv[2], 0, &rcInfo, &customMedia);
  if (!maySave) {
    ReportError(err, kInvalidOption, nullptr);
    ReportCommandForm(argc, argv, &rcInfo, err);
    return kInvalidOption;
  }

  if (int status = ApplyCommandParameters(argc, argv, &rcInfo, &customMedia, err)) return status;
  const int saved = SaveRcFileAt(*rcFolder, rcName, rcPath, &rcInfo, &customMedia, err, &failure);
  return WithReason(saved, failure, programName, err);
}

}  // namespace

int RunOptconf(int argc, char* const argv[], const char* driverRoot, FILE* out, FILE* err,
               int lockWaitMillis) {
  return Run(argc, argv, driverRoot, lockWaitMillis, out, err);
}
