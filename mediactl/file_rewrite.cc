// The rewrite of a model's text file through an exclusive temporary file
// that replaces the file by rename only once it is complete on disk.
#include "mediactl/file_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "common/durable_rename.h"
#include "common/scoped_signal.h"
#include "common/hooks.h"
#include "mediactl/line_io.h"

namespace {

// errno of a failed stream operation; a stream may fail without a system
// call having set it.
int StreamError() { return errno != 0 ? errno : EIO; }

bool WriteAll(std::string_view text, FILE* out) {
  return fwrite_line_string(text.data(), text.size(), out) == text.size();
}

}  // namespace

std::string RewriteTemporaryPath(const std::string& path) { return path + ".$$$"; }

int RewriteFile(const std::string& path, const LineEdit& edit, std::string_view trailer) {
  KX_TRACE("paper_size_tool", "RewriteFile");
  FILE* in = fopen(path.c_str(), "r");
  if (in == nullptr) return -1;

  const std::string temporary = RewriteTemporaryPath(path);
  const ScopedSignalDisposition ignoreFileSize(SIGXFSZ, SIG_IGN);
  // Only a run that died can have left the temporary file: live runs of the
  // model are kept apart by the model's lock. If the name is something that
  // cannot be unlinked, the exclusive create below reports it.
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    fclose(in);
    errno = error;
    return -1;
  }
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    int error = errno;
    close(fd);
    unlink(temporary.c_str());
    fclose(in);
    errno = error;
    return -1;
  }

  int error = 0;
  bool writtenEndsLine = true;  // nothing written yet
  std::string line;
  std::string output;
  errno = 0;
  while (fread_line_string(&line, in) > 0) {
    output.clear();
    edit(line, &output);
    if (!output.empty()) writtenEndsLine = output.back() == '\n';
    if (!WriteAll(output, out)) {
      error = StreamError();
      break;
    }
  }
  // A read error ends the loop like the end of the file; copying on would
  // replace the file by a truncated one.
  if (error == 0 && ferror(in)) error = StreamError();
  if (error == 0 && !trailer.empty()) {
    if ((!writtenEndsLine && !WriteAll("\n", out)) || !WriteAll(trailer, out)) {
      error = StreamError();
    }
  }
  // A failed flush may be followed by a close that reports success, so
  // each step is checked on its own.
  if (error == 0 && fflush(out) != 0) error = StreamError();
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (error == 0 && fchmod(fd, 0666) != 0) error = errno;
  if (fclose(out) != 0 && error == 0) error = StreamError();
  fclose(in);
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    errno = error;
    return -1;
  }
  SyncDirectoryOf(path);
  return 0;
}
