// Bounded wait for the per-model flock(2) lock.
#include "common/model_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

long long NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

ModelLock::~ModelLock() { Release(); }

ModelLock::Result ModelLock::Acquire(const std::string& directory, int waitMillis) {
  Release();
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kNoTree : kCannotOpen;
  const long long deadline = NowMillis() + waitMillis;
  // A blocking flock() cannot be bounded without a signal, so poll; the
  // pause grows a little to keep many waiting runs from spinning.
  long pauseMicros = 1000;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return kLocked;
    }
    int error = errno;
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
