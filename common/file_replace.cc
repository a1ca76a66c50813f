// The durable replacement of a file through a temporary file beside it.
#include "common/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/regular_file.h"

namespace {

// Flushes the folder that holds path, so that a rename into it that has
// completed is not undone by a power loss. A failure here loses nothing
// already written, so it is not reported.
void SyncFolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  PathText folder;
  folder.Assign({slash == std::string_view::npos
                     ? "."
                     : (slash == 0 ? "/" : std::string_view(path.data(), slash))});
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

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

FileReplacement::FileReplacement(const ReplaceOptions& options) : options_(options) {}

FileReplacement::~FileReplacement() {
  const int error = errno;
  Abandon();
  errno = error;
}

void FileReplacement::Abandon() {
  if (fd_ < 0 && !prepared_) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  prepared_ = false;
  unlink(temporary_.c_str());
}

void FileReplacement::Release() {
  if (fd_ >= 0) return;
  prepared_ = false;
}

bool FileReplacement::Begin(std::string_view path, FileError* failure) {
  Abandon();
  used_ = 0;
  const std::string_view suffix = options_.temporarySuffix;
  if (!path_.Assign({path}) || suffix.size() > kMaxTemporarySuffixLength) {
    return Fail(failure, path, ENAMETOOLONG);
  }
  if (options_.token != nullptr) {
    temporary_.Assign({path, kTemporaryMarker, options_.token->view()});
  } else {
    temporary_.Assign({path, suffix, options_.uniqueTemporary ? "XXXXXX" : ""});
  }
  // Only a regular file is replaced: a link, a device, a FIFO or a folder
  // under the name stays as it is.
  if (const int error = CheckReplaceable(path_.c_str())) return Fail(failure, path, error);
  if (options_.token != nullptr) {
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } else if (options_.uniqueTemporary) {
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
  } else {
    // Only a run that died can have left the temporary file: live runs of
    // the model are kept apart by the model's lock. If the name is
    // something that cannot be unlinked, the exclusive create reports it.
    unlink(temporary_.c_str());
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd_ < 0) return Fail(failure, path, errno);
  return true;
}

bool FileReplacement::Flush(FileError* failure) {
  const int error = WriteFully(fd_, buffer_, used_);
  used_ = 0;
  if (error != 0) return Fail(failure, path_.view(), error);
  return true;
}

bool FileReplacement::Append(std::string_view data, FileError* failure) {
  if (fd_ < 0) return Fail(failure, path_.view(), EBADF);
  if (data.size() > sizeof buffer_ - used_) {
    if (!Flush(failure)) return false;
    if (data.size() >= sizeof buffer_) {
      const int error = WriteFully(fd_, data.data(), data.size());
      if (error != 0) return Fail(failure, path_.view(), error);
      return true;
    }
  }
  memcpy(buffer_ + used_, data.data(), data.size());
  used_ += data.size();
  return true;
}

bool FileReplacement::Prepare(FileError* failure) {
  if (fd_ < 0) return Fail(failure, path_.view(), EBADF);
  int error = WriteFully(fd_, buffer_, used_);
  used_ = 0;
  if (error == 0 && options_.mode != kCreationMode &&
      fchmod(fd_, static_cast<mode_t>(options_.mode)) != 0) {
    error = errno;
  }
  if (error == 0 && fsync(fd_) != 0) error = errno;
  // A failed close is a failed write: the data may not have reached the
  // file.
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    unlink(temporary_.c_str());
    return Fail(failure, path_.view(), error);
  }
  prepared_ = true;
  return true;
}

bool FileReplacement::Commit(FileError* failure) {
  if (!Prepare(failure)) return false;
  prepared_ = false;
  if (rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    unlink(temporary_.c_str());
    return Fail(failure, path_.view(), error);
  }
  SyncFolderOf(path_.view());
  return true;
}
