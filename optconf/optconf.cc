// The print configuration tool's main flow: model check, argument forms,
// loading of the function file and the settings file, usage listing or
// application of the pairs, and the rewrite of the settings file. Each
// phase's error code becomes the exit status.
#include "optconf/optconf.h"

#include <cerrno>
#include <cstring>

#include "common/file_error.h"
#include "common/hooks.h"
#include "common/model_lock.h"
#include "common/model_table.h"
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
  if (status == ERR_CANNOT_OPEN_FILE && failure.error != 0) {
    ReportFileError(err, ProgramDisplayName(programName), failure);
    fflush(err);
  }
  return status;
}

// Takes the model's lock for a run that may rewrite the settings file.
// Returns 0, or the exit status after reporting why the lock was not had.
int LockModel(ModelLock* lock, const ModelPaths& paths, int lockWaitMillis, const char* programName,
              FILE* err) {
  const char* directory = paths.directory();
  const ModelLock::Result result = lock->Acquire(directory, lockWaitMillis);
  const int error = errno;
  FileError failure;
  switch (result) {
    case ModelLock::kLocked:
      return ERR_NONE;
    case ModelLock::kTimedOut:
      fprintf(err, "Error: %s is busy: another run is changing it !!\n", directory);
      fflush(err);
      return ERR_CANNOT_OPEN_FILE;
    case ModelLock::kNoTree:
      // Without a model tree the function file is what is missing, as a
      // run that locks nothing reports it.
      ReportError(err, ERR_CANNOT_OPEN_FILE, paths[TreeFile::kFuncFile]);
      Fail(&failure, directory, error);
      return WithReason(ERR_CANNOT_OPEN_FILE, failure, programName, err);
    case ModelLock::kCannotOpen:
      break;
  }
  // The numbered message names the folder; the reason is the lock file's.
  ReportError(err, ERR_CANNOT_OPEN_FILE, directory);
  PathText lockFile;
  lockFile.Assign({directory, "/", kModelLockFileName});
  Fail(&failure, lockFile.view(), error);
  ReportFileError(err, ProgramDisplayName(programName), failure, "cannot lock");
  fflush(err);
  return ERR_CANNOT_OPEN_FILE;
}

// The heading and the synopsis: what a start without arguments, or with
// "-h" or "--help" alone, prints.
int ShowHelp(const char* programName, const RcInfo* rcInfo, const CustomMediaList* customMedia,
             FILE* out) {
  KxCaption(programName, out, nullptr, 1, rcInfo, customMedia);
  return KxSynopsis(programName, out);
}

// The run. Every allocation is checked where it is made: a failed one ends
// the run with ERR_MEMORY_ALLOCATION through the return values, and the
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
    return ERR_INVALID_OPTION;
  }

  RcInfo rcInfo = BuiltInRcInfo();
  CustomMediaList customMedia;
  const int n = argc - 1;
  if (n == 0) return ShowHelp(programName, &rcInfo, &customMedia, out);
  if (n == 1) {
    if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) {
      return ShowHelp(programName, &rcInfo, &customMedia, out);
    }
    return ReportError(err, ERR_INVALID_OPTION, nullptr);
  }

  if (strcmp(argv[1], "-P") != 0) return ReportErrorPair(err, ERR_INVALID_OPTION, argv[1], argv[2]);
  snprintf(rcInfo.model, sizeof rcInfo.model, "%s", model);
  (void)KX_DEBUG_PRINT("optconf: model %s\n", model);

  // A run that may rewrite the model's settings file holds the model's
  // lock from before it reads anything until the new file is in place, so
  // that a label removal by the paper size tool cannot interleave with it.
  // A settings file named by "-rcfile" elsewhere is no file of the tree:
  // such a run needs no lock, which only those who may write the tree can
  // take (common/model_lock.h).
  const ModelPaths paths(driverRoot, model);
  const char* rcPath = SettingsFilePath(argc, argv, paths[TreeFile::kRcFile]);
  ModelLock lock;
  const bool maySave = n >= 4 && n % 2 == 0;
  if (maySave && strcmp(rcPath, paths[TreeFile::kRcFile]) == 0) {
    if (int status = LockModel(&lock, paths, lockWaitMillis, programName, err)) return status;
  }

  FileError failure;
  const char* funcPath = paths[TreeFile::kFuncFile];
  if (int status = LoadFuncFile(funcPath, &rcInfo, &customMedia, err, &failure)) {
    return WithReason(status, failure, programName, err);
  }

  if (strlen(rcPath) > kMaxSettingsPath) {
    ReportError(err, ERR_CANNOT_OPEN_FILE, rcPath);
    Fail(&failure, rcPath, ENAMETOOLONG);
    return WithReason(ERR_CANNOT_OPEN_FILE, failure, programName, err);
  }
  const int loaded = LoadRcFile(rcPath, &rcInfo, err, &failure);
  ResolveMediaSize(&rcInfo, &customMedia);
  if (loaded != ERR_NONE) return WithReason(loaded, failure, programName, err);

  if (n == 2) return KxCaption(programName, out, argv[2], 0, &rcInfo, &customMedia);
  if (!maySave) return ReportError(err, ERR_INVALID_OPTION, nullptr);

  if (int status = ApplyCommandParameters(argc, argv, &rcInfo, &customMedia, err)) return status;
  const int saved = SaveRcFile(rcPath, &rcInfo, &customMedia, err, &failure);
  return WithReason(saved, failure, programName, err);
}

}  // namespace

int RunOptconf(int argc, char* const argv[], const char* driverRoot, FILE* out, FILE* err) {
  return RunOptconfWithLockWait(argc, argv, driverRoot, kModelLockWaitMillis, out, err);
}

int RunOptconfWithLockWait(int argc, char* const argv[], const char* driverRoot, int lockWaitMillis,
                           FILE* out, FILE* err) {
  return Run(argc, argv, driverRoot, lockWaitMillis, out, err);
}
