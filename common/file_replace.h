// Replacing a file of a model's tree so that it is never lost: the new
// contents go to a temporary file beside it, which is written whole, given
// its permissions, flushed to disk and then renamed over the file in one
// step; the folder is flushed after the rename. Until that rename the file
// stays as it was, and a replacement that fails or is abandoned leaves no
// temporary file behind.
//
// This is the one place where the tools rename, fsync and guard against the
// file-size limit signal; every rewrite, the tape record and the settings
// save go through it.
#ifndef KX_COMMON_FILE_REPLACE_H_
#define KX_COMMON_FILE_REPLACE_H_

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "common/change_record.h"
#include "common/file_error.h"
#include "common/path_buffer.h"
#include "common/scoped_signal.h"

// Permissions that ReplaceOptions::mode leaves as the creation gave them:
// 0666 less the umask for a fixed temporary name, 0600 for a unique one.
inline constexpr int kCreationMode = -1;

// The longest temporary suffix (ReplaceOptions::temporarySuffix).
inline constexpr size_t kMaxTemporarySuffixLength = 15;

struct ReplaceOptions {
  // The temporary file is the path followed by this suffix, of at most
  // kMaxTemporarySuffixLength characters. A fixed name is
  // safe only while the model's lock keeps other runs away; a file left
  // under it by a run that died is removed first.
  const char* temporarySuffix = ".$$$";
  // Six random characters follow the suffix, so that the name cannot
  // collide with another run's (for files a run may name outside the tree).
  bool uniqueTemporary = false;
  // Permission bits the new file gets before it is put in place, or
  // kCreationMode.
  int mode = 0666;
  // The change the replacement belongs to (common/change_record.h): when
  // set, the temporary file is "<path>.kxnew-<token>", created
  // exclusively, whatever the suffix says.
  const ChangeToken* token = nullptr;
};

class FileReplacement {
 public:
  explicit FileReplacement(const ReplaceOptions& options = {});
  // Abandons a replacement that was not committed: the temporary file goes.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary file for a new version of path. On failure
  // returns false with *failure set (path is the file to replace); a path
  // that names something other than a regular file or nothing fails as
  // CheckReplaceable (common/regular_file.h) says. A path of PATH_MAX bytes
  // or more, which the system would not open either, and a suffix longer
  // than kMaxTemporarySuffixLength fail with ENAMETOOLONG.
  bool Begin(std::string_view path, FileError* failure);

  // Appends data to the new version (buffered). A write beyond the
  // process's file-size limit fails with EFBIG instead of ending the
  // process: SIGXFSZ is ignored while the object lives.
  bool Append(std::string_view data, FileError* failure);

  // Writes out what is buffered, sets the mode, flushes the file to disk,
  // closes it, renames it over path and flushes the folder. On failure the
  // file at path is as it was and the temporary file is gone.
  bool Commit(FileError* failure);

  // The first part of Commit, for a change of several files: writes out
  // what is buffered, sets the mode, flushes the file to disk and closes
  // it, but leaves it under its temporary name. On failure the temporary
  // file is gone. Until Release(), the object still removes the temporary
  // file when it goes.
  bool Prepare(FileError* failure);

  // Hands a prepared temporary file over to the change that renames it
  // (CommitChange, common/change_record.h): the object forgets it.
  void Release();

  std::string_view temporaryPath() const { return temporary_.view(); }

 private:
  bool Flush(FileError* failure);
  void Abandon();

  ReplaceOptions options_;
  // At its default disposition, a write beyond the file-size limit ends the
  // process half-way through a replacement; ignored, the write fails with
  // EFBIG and the replacement can clean up and report it.
  ScopedSignalDisposition ignoreFileSize_{SIGXFSZ, SIG_IGN};
  PathText path_;
  // The path, the suffix and six random characters.
  PathBuffer<PATH_MAX + kMaxTemporarySuffixLength + 6> temporary_;
  int fd_ = -1;
  bool prepared_ = false;  // written and closed, still under its temporary name
  size_t used_ = 0;
  char buffer_[64 * 1024];
};

// Writes all size bytes of data to fd, going on after partial writes and
// interruptions. Returns 0, or the error number of the failed write (EIO
// when the system accepted nothing without saying why).
int WriteFully(int fd, const char* data, size_t size);

#endif  // KX_COMMON_FILE_REPLACE_H_
