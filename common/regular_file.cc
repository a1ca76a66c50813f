// Opening, writing and flushing files, and random bytes.
#include "common/regular_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The error number that stands for a file of this kind, 0 for a regular one.
int KindError(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISLNK(mode)) return ELOOP;
  if (S_ISDIR(mode)) return EISDIR;
  return EINVAL;
}

}  // namespace

int OpenRegularFile(const char* path, int flags, mode_t mode) {
  return OpenRegularFileAt(AT_FDCWD, path, flags, mode);
}

int OpenRegularFileAt(int folderFd, const char* path, int flags, mode_t mode) {
  const int fd =
      openat(folderFd, path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  int error = fstat(fd, &st) == 0 ? KindError(st.st_mode) : errno;
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}

int WriteFully(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

int SyncFile(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int SyncFolder(int folderFd) {
  const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = SyncFile(fd);
  close(fd);
  return error;
}

int RenameWithoutReplacing(int folderFd, const char* from, const char* to) {
  if (renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  return renameat(folderFd, from, folderFd, to) == 0 ? 0 : errno;
}

void RandomBytes(void* out, size_t size) {
  if (getrandom(out, size, GRND_NONBLOCK) == static_cast<ssize_t>(size)) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t mixed = static_cast<uint64_t>(now.tv_sec) * 1000000000u +
                   static_cast<uint64_t>(now.tv_nsec) + (static_cast<uint64_t>(getpid()) << 40);
  const uint64_t step = static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&now);
  auto* bytes = static_cast<unsigned char*>(out);
  for (size_t i = 0; i < size; i += sizeof mixed) {
    memcpy(bytes + i, &mixed, size - i < sizeof mixed ? size - i : sizeof mixed);
    mixed = mixed * 6364136223846793005u + (step | 1u);
  }
}
