// Rewriting a text file of a model's tree line by line into a new version
// beside it (common/file_replace.h), which replaces the file only when the
// change it belongs to is committed (mediactl/label_change.h); until then
// the file stays as it was.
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

// Writes the new version of the file name in folder (common/tree_folder.h)
// through replacement, begun here with its own options, and prepares it
// (FileReplacement::Prepare): every line passes through edit, then trailer
// is appended; when trailer is not empty and what was written before it
// ends in a line without a line end, a line end is written first so that
// the trailer starts a line of its own. Everything is read and written
// relative to the folder's descriptor.
//
// The file is opened without following a symbolic link and must be a
// regular file (common/regular_file.h) with one link and at most
// kMaxTreeFileSize bytes (EPERM, EFBIG otherwise); a line longer than
// kMaxLineLength makes it a damaged file, which fails with
// kLineTooLongError.
//
// Returns true with the new version complete on disk under its temporary
// name. Returns false with *failure set (the path and the error number of
// the failing call) when the file cannot be opened or read, or the new
// version cannot be created, written, flushed to disk or closed; the file
// is then as it was, and no temporary file remains once the replacement
// goes.
bool PrepareRewrite(const TreeFolder& folder, std::string_view name, const LineEdit& edit,
                    std::string_view trailer, FileReplacement* replacement, FileError* failure);

#endif  // KX_MEDIACTL_FILE_REWRITE_H_
