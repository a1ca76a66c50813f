// Rewriting a text file of a model's tree line by line. The new contents
// replace the file only once they are complete on disk
// (common/file_replace.h); until then the file stays as it was.
#ifndef KX_MEDIACTL_FILE_REWRITE_H_
#define KX_MEDIACTL_FILE_REWRITE_H_

#include <functional>
#include <string>
#include <string_view>

#include "common/file_replace.h"
#include "common/tree_folder.h"

// Decides what takes the place of one line of the file: it receives the
// whole line (its line end included, absent only on an unterminated last
// line) and appends to *output what is to be written for it: the line itself
// to keep it, nothing to drop it, or other or further text.
using LineEdit = std::function<void(std::string_view line, std::string* output)>;

// Rewrites the file at path: every line passes through edit, then trailer is
// appended; when trailer is not empty and what was written before it ends
// in a line without a line end, a line end is written first so that the
// trailer starts a line of its own. The result replaces the file with the
// permissions 0666, through the temporary file path followed by ".$$$",
// which every run that rewrites a model's files may use because it holds
// that model's lock (common/model_lock.h).
//
// The file is opened without following a symbolic link and must be a
// regular file (common/regular_file.h); a line longer than kMaxLineLength
// makes it a damaged file, which fails with kLineTooLongError.
//
// Returns 0 when the file was replaced. Returns -1 when the file cannot be
// opened or read, or the new version cannot be created, written, flushed to
// disk or closed, or the rename fails; the file is then left as it was, no
// temporary file remains, errno is that of the failing call, and *failure
// (when not null) holds the path and that error number.
int RewriteFile(const std::string& path, const LineEdit& edit, std::string_view trailer = {},
                FileError* failure = nullptr);

// RewriteFile for the file name in folder (common/tree_folder.h): read,
// replaced and synced relative to the folder's descriptor, never through a
// path again. A file with a second hard link (EPERM) or larger than
// kMaxTreeFileSize (EFBIG) is refused as one that cannot be opened.
// RewriteFile walks to the folder of path first (OpenFolderOf), and fails
// the same way when a folder on the way cannot be opened or trusted.
int RewriteFileAt(const TreeFolder& folder, std::string_view name, const LineEdit& edit,
                  std::string_view trailer = {}, FileError* failure = nullptr);

#endif  // KX_MEDIACTL_FILE_REWRITE_H_
