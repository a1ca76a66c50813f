// Opening a file and checking, on its descriptor, that it is a regular file.
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
