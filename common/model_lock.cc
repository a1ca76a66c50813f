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
// give a file away, and only root needs to.
bool GiveToFolderOwner(int folder, int fd) {
  if (geteuid() != 0) return true;
  struct stat folderStat {};
  struct stat fileStat {};
  if (fstat(folder, &folderStat) != 0 || fstat(fd, &fileStat) != 0) return false;
  if (fileStat.st_uid == folderStat.st_uid) return true;
  return fchown(fd, folderStat.st_uid, folderStat.st_gid) == 0;
}

}  // namespace

ModelLock::~ModelLock() { Release(); }

ModelLock::Result ModelLock::Acquire(const TreeFolder& modelFolder, int waitMillis) {
  Release();
  const int folder = modelFolder.fd();
  // Only a lock file this run creates is given away: one that is there may
  // be a second name of any file.
  int fd = OpenRegularFileAt(folder, kModelLockFileName, O_RDONLY | O_CREAT | O_EXCL, 0600);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = OpenRegularFileAt(folder, kModelLockFileName, O_RDONLY);
  int error = errno;
  if (created && !GiveToFolderOwner(folder, fd)) {
    error = errno;
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    errno = error;
    return kCannotOpen;
  }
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
      errno = error;
      return kCannotOpen;
    }
    if (NowMillis() >= deadline) {
      close(fd);
      return kTimedOut;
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
