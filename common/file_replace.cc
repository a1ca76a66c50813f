// The durable replacement of a file through a temporary file beside it.
#include "common/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/regular_file.h"

FileReplacement::FileReplacement(const ReplaceOptions& options) : options_(options) {}

FileReplacement::~FileReplacement() {
  const int error = errno;
  Abandon();
  if (folder_ >= 0) close(folder_);
  errno = error;
}

void FileReplacement::Abandon() {
  if (fd_ < 0 && !prepared_) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  prepared_ = false;
  unlinkat(folder_, temporaryName_.c_str(), 0);
}

void FileReplacement::Release() {
  if (fd_ < 0) prepared_ = false;
}

bool FileReplacement::Begin(const TreeFolder& folder, std::string_view name, FileError* failure) {
  Abandon();
  used_ = 0;
  path_ = folder.PathOf(name);
  if (options_.temporaryName != nullptr) {
    temporaryName_.Assign({options_.temporaryName});  // empty when it does not fit
  } else {
    temporaryName_ =
        TemporaryNameOf(name, options_.token != nullptr ? *options_.token : NewChangeToken());
  }
  if (!name_.Assign({name}) || temporaryName_.empty()) {
    return Fail(failure, path_.view(), ENAMETOOLONG);
  }
  if (folder_ >= 0) close(folder_);
  folder_ = fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0) return Fail(failure, path_.view(), errno);
  // Only a regular file is replaced: a link, a device, a FIFO or a folder
  // under the name stays as it is.
  struct stat st {};
  const char* reason = nullptr;
  if (const int error = ReplaceableError(folder_, name_.c_str(), &st, &reason)) {
    return Fail(failure, path_.view(), error, reason);
  }
  // Nobody else may open the new file before it has its mode, unless it is
  // to keep the mode its creation gives it.
  fd_ = OpenRegularFileAt(folder_, temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                          options_.mode == kCreationMode ? 0666 : 0600);
  if (fd_ < 0) return Fail(failure, path_.view(), errno);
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
  if (error == 0 && options_.durable) error = SyncFile(fd_);
  // A failed close is a failed write: the data may not have reached the
  // file.
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    unlinkat(folder_, temporaryName_.c_str(), 0);
    return Fail(failure, path_.view(), error);
  }
  prepared_ = true;
  return true;
}

bool FileReplacement::Commit(FileError* failure) {
  if (!Prepare(failure)) return false;
  prepared_ = false;
  if (renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0) {
    const int error = errno;
    unlinkat(folder_, temporaryName_.c_str(), 0);
    return Fail(failure, path_.view(), error);
  }
  if (!options_.durable) return true;
  // Until the folder is on disk a power loss may undo the rename: a run
  // that went on would report done, or build on, what may come back old.
  if (const int error = SyncFolder(folder_)) return Fail(failure, path_.view(), error);
  return true;
}
