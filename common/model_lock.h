// The per-model lock that serialises every run of the administration tools
// that rewrites files of one model's tree. It is a flock(2) lock on the model
// directory itself: it needs no file of its own in the tree, and the kernel
// drops it when the holding process ends, however it ends.
#ifndef KX_COMMON_MODEL_LOCK_H_
#define KX_COMMON_MODEL_LOCK_H_

#include <string>

// How long a run waits for another run of the same model to finish.
inline constexpr int kModelLockWaitMillis = 15000;

class ModelLock {
 public:
  ModelLock() = default;
  ~ModelLock();
  ModelLock(const ModelLock&) = delete;
  ModelLock& operator=(const ModelLock&) = delete;

  enum Result {
    kLocked = 0,       // the lock is held until Release() or destruction
    kCannotOpen = -1,  // the directory could not be opened; errno is kept
    kTimedOut = -2,    // another run held the lock for the whole wait
    kNoTree = -3,      // there is no such directory; errno is kept
  };

  // Takes the exclusive lock of the model directory, waiting at most
  // waitMillis. Both tools lock through this and word the outcome in their
  // own style.
  Result Acquire(const std::string& directory, int waitMillis = kModelLockWaitMillis);
  void Release();

 private:
  int fd_ = -1;
};

#endif  // KX_COMMON_MODEL_LOCK_H_
