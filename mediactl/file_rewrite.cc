// The line-by-line rewrite of a model's text file.
#include "mediactl/file_rewrite.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/hooks.h"
#include "mediactl/line_io.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

// errno of a failed stream operation; a stream may fail without a system
// call having set it.
int StreamError() { return errno != 0 ? errno : EIO; }

// Rewrites through replacement; false with *failure set on any failure.
bool Rewrite(const std::string& path, const LineEdit& edit, std::string_view trailer,
             FileError* failure) {
  std::unique_ptr<FILE, FileCloser> in(fopen(path.c_str(), "r"));
  if (!in) return Fail(failure, path, errno);
  FileReplacement replacement;
  if (!replacement.Begin(path, failure)) return false;

  bool writtenEndsLine = true;  // nothing written yet
  std::string line;
  std::string output;
  errno = 0;
  while (fread_line_string(&line, in.get()) > 0) {
    output.clear();
    edit(line, &output);
    if (!output.empty()) writtenEndsLine = output.back() == '\n';
    if (!replacement.Append(output, failure)) return false;
  }
  // A read error ends the loop like the end of the file; copying on would
  // replace the file by a truncated one.
  if (ferror(in.get())) return Fail(failure, path, StreamError());
  if (!trailer.empty()) {
    if (!writtenEndsLine && !replacement.Append("\n", failure)) return false;
    if (!replacement.Append(trailer, failure)) return false;
  }
  return replacement.Commit(failure);
}

}  // namespace

std::string RewriteTemporaryPath(const std::string& path) {
  return path + ReplaceOptions().temporarySuffix;
}

int RewriteFile(const std::string& path, const LineEdit& edit, std::string_view trailer,
                FileError* failure) {
  KX_TRACE("paper_size_tool", "RewriteFile");
  FileError error;
  if (Rewrite(path, edit, trailer, &error)) return 0;
  if (failure != nullptr) *failure = error;
  errno = error.error;
  return -1;
}
