// The print configuration tool's main flow: model check, argument forms,
// loading of the function file and the settings file, usage listing or
// application of the pairs, and the rewrite of the settings file. Each
// phase's error code becomes the exit status.
#include "optconf/optconf.h"

#include <cerrno>
#include <cstring>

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

// Takes the model's lock for a run that may rewrite the settings file.
// Returns 0, or the exit status after reporting why the lock was not had.
int LockModel(ModelLock* lock, const ModelPaths& paths, int lockWaitMillis, FILE* err) {
  const char* directory = paths.directory();
  switch (lock->Acquire(directory, lockWaitMillis)) {
    case ModelLock::kLocked:
      return ERR_NONE;
    case ModelLock::kTimedOut:
      fprintf(err, "Error: %s is busy: another run is changing it !!\n", directory);
      fflush(err);
      return ERR_CANNOT_OPEN_FILE;
    case ModelLock::kNoTree:
      // Without a model tree the function file is what is missing, as a
      // run that locks nothing reports it.
      return ReportError(err, ERR_CANNOT_OPEN_FILE, paths[TreeFile::kFuncFile]);
    case ModelLock::kCannotOpen:
      break;
  }
  return ReportError(err, ERR_CANNOT_OPEN_FILE, directory);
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
    return 0;
  }

  RcInfo rcInfo = BuiltInRcInfo();
  CustomMediaList customMedia;
  const int n = argc - 1;
  if (n == 0) return KxCaption(programName, out, nullptr, 1, &rcInfo, &customMedia);
  if (n == 1) return ReportError(err, ERR_INVALID_OPTION, nullptr);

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
    if (int status = LockModel(&lock, paths, lockWaitMillis, err)) return status;
  }

  const char* funcPath = paths[TreeFile::kFuncFile];
  if (int status = LoadFuncFile(funcPath, &rcInfo, &customMedia, err)) return status;

  if (strlen(rcPath) > kMaxSettingsPath) return ReportError(err, ERR_CANNOT_OPEN_FILE, rcPath);
  const int loaded = LoadRcFile(rcPath, &rcInfo, err);
  ResolveMediaSize(&rcInfo, &customMedia);
  if (loaded != ERR_NONE) return loaded;

  if (n == 2) return KxCaption(programName, out, argv[2], 0, &rcInfo, &customMedia);
  if (!maySave) return ReportError(err, ERR_INVALID_OPTION, nullptr);

  if (int status = ApplyCommandParameters(argc, argv, &rcInfo, &customMedia, err)) return status;
  return SaveRcFile(rcPath, &rcInfo, &customMedia, err);
}

}  // namespace

int RunOptconf(int argc, char* const argv[], const char* driverRoot, FILE* out, FILE* err) {
  return RunOptconfWithLockWait(argc, argv, driverRoot, kModelLockWaitMillis, out, err);
}

int RunOptconfWithLockWait(int argc, char* const argv[], const char* driverRoot, int lockWaitMillis,
                           FILE* out, FILE* err) {
  return Run(argc, argv, driverRoot, lockWaitMillis, out, err);
}
