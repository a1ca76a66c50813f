// Folder sync after a rename.
#include "common/durable_rename.h"

#include <fcntl.h>
#include <unistd.h>

// Fsyncs the folder part of path through a read-only descriptor: "a" gives ".", "/a" gives "/",
// "/a/b" gives "/a".
void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}
