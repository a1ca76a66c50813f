// Rewriting a text file of a model's tree so that it is never lost: the new
// contents go to "<path>.$$$", which is flushed to disk and then renamed
// over the file in one step. Until that rename the file stays as it was.
#ifndef KX_MEDIACTL_FILE_REWRITE_H_
#define KX_MEDIACTL_FILE_REWRITE_H_

#include <functional>
#include <string>
#include <string_view>

// Decides what takes the place of one line of the file: it receives the
// whole line (its line end included, absent only on an unterminated last
// line) and appends to *output what is to be written for it: the line itself
// to keep it, nothing to drop it, or other or further text.
using LineEdit = std::function<void(std::string_view line, std::string* output)>;

// The temporary file of a rewrite of path: path followed by ".$$$".
std::string RewriteTemporaryPath(const std::string& path);

// Rewrites the file at path: every line passes through edit, then trailer is
// appended; when trailer is not empty and what was written before it ends
// in a line without a line end, a line end is written first so that the
// trailer starts a line of its own. The result replaces the file with the permissions 0666.
//
// The temporary file is created exclusively; one left behind by an earlier
// run that died is removed first, which is safe because every run that
// rewrites a model's files holds that model's lock (common/model_lock.h).
// A file-size limit makes a write fail with EFBIG instead of ending the
// process: SIGXFSZ is ignored while the rewrite runs.
//
// Returns 0 when the file was replaced. Returns -1 when the file cannot be
// opened or read, or the temporary file cannot be created, written, flushed
// to disk or closed, or the rename fails; the file is then left as it was,
// no temporary file remains, and errno is that of the failing call.
int RewriteFile(const std::string& path, const LineEdit& edit, std::string_view trailer = {});

#endif  // KX_MEDIACTL_FILE_REWRITE_H_
