// The per-model lock that serialises every run of the administration tools
// that rewrites files of one model's tree. It is a flock(2) lock on the
// model's lock file, an empty file in the model directory that only the
// tree's owner can open: created with mode 0600 (and, when root creates it,
// given to the directory's owner), never opened through a symbolic link, and
// used only when it is a regular file. The tools work only in a model
// directory that nobody but root or the running user can write
// (common/tree_folder.h), so nobody else can plant the lock file, rename it
// away while it is held, or hold it and keep every administrator's run
// waiting. The
// kernel drops the lock when the holding process ends, however it ends.
#ifndef KX_COMMON_MODEL_LOCK_H_
#define KX_COMMON_MODEL_LOCK_H_

#include "common/tree_folder.h"

// How long a run waits for another run of the same model to finish.
inline constexpr int kModelLockWaitMillis = 15000;

// The name of the lock file in the model directory.
inline constexpr char kModelLockFileName[] = "model.lock";

// Said of the lock file when another run held the lock for the whole wait.
inline constexpr char kReasonLockBusy[] =
    "another run of the model held it for the whole wait; try again later";

class ModelLock {
 public:
  ModelLock() = default;
  ~ModelLock();
  ModelLock(const ModelLock&) = delete;
  ModelLock& operator=(const ModelLock&) = delete;

  enum Result {
    kLocked = 0,       // the lock is held until Release() or destruction
    kCannotOpen = -1,  // the lock file could not be opened or created, or is
                       // no regular file (common/regular_file.h)
    kTimedOut = -2,    // another run held the lock for the whole wait
  };

  // Takes the exclusive lock of the model directory open as modelFolder
  // (common/tree_folder.h), waiting at most waitMillis: the lock file is
  // opened relative to the folder's descriptor. Both tools lock through
  // this and word the outcome in their own style. For kCannotOpen and
  // kTimedOut, *failure (when not null) names the lock file with the
  // action kActionLock, and the error of the failing call or, for
  // kTimedOut, EWOULDBLOCK and kReasonLockBusy.
  Result Acquire(const TreeFolder& modelFolder, int waitMillis = kModelLockWaitMillis,
                 FileError* failure = nullptr);
  void Release();

 private:
  int fd_ = -1;
};

#endif  // KX_COMMON_MODEL_LOCK_H_
