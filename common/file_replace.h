// Replacing a file of a model's tree so that it is never lost: the new
// contents go to a temporary file beside it, which is written whole, given
// its permissions, flushed to disk and then renamed over the file in one
// step; the folder is flushed after the rename. Until that rename the file
// stays as it was, and a replacement that fails or is abandoned leaves no
// temporary file behind. A replacement that belongs to a change of several
// files stops short of the rename, which the change makes for all of them
// at once (common/change_record.h).
//
// The temporary file is "<name>.kxnew-<token>" (TemporaryNameOf), a name no
// other file has, created exclusively: the token is the change's, or a
// fresh random one. A run that dies leaves it behind; the next run that
// takes the model's lock removes it (RemoveLeftoverTemporaries, or
// FinishPendingChange for the temporaries a change record names). A file
// that only the lock's holder replaces, in a folder of files that one
// fixed name can never stand for, may use that name instead
// (ReplaceOptions::temporaryName): the next run then removes a leftover by
// its name, without listing the folder.
//
// Every rewrite, the tape record and the settings save go through here;
// this is where the tools guard against the file-size limit signal. The
// flushes are SyncFile's and SyncFolder's (common/regular_file.h).
// Everything happens relative to the descriptor of the file's folder
// (common/tree_folder.h), never through the path again.
#ifndef KX_COMMON_FILE_REPLACE_H_
#define KX_COMMON_FILE_REPLACE_H_

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "common/change_record.h"
#include "common/file_error.h"
#include "common/path_buffer.h"
#include "common/scoped_signal.h"
#include "common/tree_folder.h"

// Permissions that ReplaceOptions::mode leaves as the creation gave them:
// 0666 less the umask.
inline constexpr int kCreationMode = -1;

struct ReplaceOptions {
  // Permission bits the new file gets before it is put in place, or
  // kCreationMode.
  int mode = 0666;
  // The token of the change the replacement belongs to, which names its
  // temporary file; nullptr for a fresh token of its own.
  const ChangeToken* token = nullptr;
  // Whether the new file and then its folder are flushed to disk. Only a
  // file that no crash needs goes without: the settings backup lives only
  // as long as its run, beside a settings file that one rename replaces
  // whole, and the next run removes one a crash left.
  bool durable = true;
  // A fixed name for the temporary file, used instead of
  // "<name>.kxnew-<token>" (and of the token): only for a file that no run
  // replaces but the holder of the model's lock, one at a time, in a folder
  // where the name is no other file's (kTapeRecordTemporary,
  // common/model_table.h). It is created exclusively all the same: one a
  // killed run left must have gone with the step after the lock.
  const char* temporaryName = nullptr;
};

class FileReplacement {
 public:
  explicit FileReplacement(const ReplaceOptions& options = {});
  // Abandons a replacement that was not committed: the temporary file goes.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates, in folder, the temporary file for a new version of the file
  // name. The object keeps a descriptor of its own for the folder, so the
  // TreeFolder may go before it. On failure returns false with *failure set
  // (its path is the file to replace, folder.PathOf(name)): a name that
  // stands for something other than a regular file or nothing fails, as
  // replacing a link would leave its target stale and replacing a device or
  // FIFO would swap a system object for a file: ELOOP for a symbolic link,
  // EISDIR for a folder, EINVAL for a device, FIFO or socket; one with a
  // second hard link fails with EPERM (ReplaceableError,
  // common/tree_folder.h). A name too long for its temporary name
  // (kMaxChangeFileName) fails with ENAMETOOLONG, a temporary name that is
  // taken with EEXIST.
  bool Begin(const TreeFolder& folder, std::string_view name, FileError* failure);

  // Appends data to the new version (buffered). A write beyond the
  // process's file-size limit fails with EFBIG instead of ending the
  // process: SIGXFSZ is ignored while the object lives.
  bool Append(std::string_view data, FileError* failure);

  // Writes out what is buffered, sets the mode, flushes the file to disk,
  // closes it, renames it over the file's name and flushes the folder. On
  // failure the temporary file is gone and the file is as it was, but when
  // the folder's flush failed: the file then holds its new version, which
  // a power loss may still undo.
  bool Commit(FileError* failure);

  // The first part of Commit, for a change of several files: writes out
  // what is buffered, sets the mode, flushes the file to disk and closes
  // it, but leaves it under its temporary name. On failure the temporary
  // file is gone. Until Release(), the object still removes the temporary
  // file when it goes or begins anew.
  bool Prepare(FileError* failure);

  // Hands a prepared temporary file over to the change that renames it
  // (CommitChange, common/change_record.h): the object forgets it.
  void Release();

 private:
  bool Flush(FileError* failure);
  void Abandon();

  ReplaceOptions options_;
  // At its default disposition, a write beyond the file-size limit ends the
  // process half-way through a replacement; ignored, the write fails with
  // EFBIG and the replacement can clean up and report it.
  ScopedSignalDisposition ignoreFileSize_{SIGXFSZ, SIG_IGN};
  int folder_ = -1;
  PathBuffer<NAME_MAX + 1> name_;
  TemporaryName temporaryName_;
  PathText path_;
  int fd_ = -1;
  bool prepared_ = false;  // written and closed, still under its temporary name
  size_t used_ = 0;
  char buffer_[64 * 1024];
};

#endif  // KX_COMMON_FILE_REPLACE_H_
