// Bounded wait for the flock(2) lock of the model's lock file.
#include "common/model_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "common/regular_file.h"

namespace {

long long NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A lock file that root creates in a tree it does not own goes to the
// tree's owner, who must be able to take the lock as well. Only root can
// give a file away, and only root needs to. False with *error set when it
// cannot be given.
bool GiveToFolderOwner(int folder, int fd, int* error) {
  if (geteuid() != 0) return true;
  struct stat folderStat {};
  struct stat fileStat {};
  if (fstat(folder, &folderStat) != 0 || fstat(fd, &fileStat) != 0 ||
      (fileStat.st_uid != folderStat.st_uid &&
       fchown(fd, folderStat.st_uid, folderStat.st_gid) != 0)) {
    *error = errno;
    return false;
  }
  return true;
}

}  // namespace

ModelLock::~ModelLock() { Release(); }

ModelLock::Result ModelLock::Acquire(const TreeFolder& modelFolder, int waitMillis,
                                     FileError* failure) {
  Release();
  const int folder = modelFolder.fd();
  auto fail = [&modelFolder, failure](Result result, int error, const char* reason = nullptr) {
    Fail(failure, modelFolder.PathOf(kModelLockFileName).view(), error, reason, kActionLock);
    return result;
  };
  // Only a lock file this run creates is given away: one that is there may
  // be a second name of any file.
  int fd = OpenRegularFileAt(folder, kModelLockFileName, O_RDONLY | O_CREAT | O_EXCL, 0600);
  int error = fd >= 0 ? 0 : errno;
  const bool created = fd >= 0;
  if (error == EEXIST) {
    fd = OpenRegularFileAt(folder, kModelLockFileName, O_RDONLY);
    error = fd >= 0 ? 0 : errno;
  }
  if (created && !GiveToFolderOwner(folder, fd, &error)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return fail(kCannotOpen, error);
  const long long deadline = NowMillis() + waitMillis;
  // A blocking flock() cannot be bounded without a signal, so poll; the
  // pause grows a little to keep many waiting runs from spinning.
  long pauseMicros = 1000;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return kLocked;
    }
    error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      close(fd);
      return fail(kCannotOpen, error);
    }
    if (NowMillis() >= deadline) {
      close(fd);
      return fail(kTimedOut, EWOULDBLOCK, kReasonLockBusy);
    }
    usleep(static_cast<useconds_t>(pauseMicros));
    if (pauseMicros < 20000) pauseMicros += 1000;
  }
}

void ModelLock::Release() {
  if (fd_ >= 0) {
    close(fd_);  // closing the last descriptor drops the flock
    fd_ = -1;
  }
}
