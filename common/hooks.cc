// The debug log of diagnostic builds. Its name is fixed and lies in a
// folder that every user can write to, so it is created with mode 0600 and
// opened as common/regular_file.h opens files, and then used only when the
// running user owns it and it has no second name: a link, FIFO, device or
// another user's file planted under that name must not make a privileged
// run append to another file, block, or fail.
#include "common/hooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/file_error.h"
#include "common/regular_file.h"

namespace {

// Opens the log at path for appending; -1 with errno set when it cannot be
// opened, or -2 when something is there that may not be written.
int OpenLog(const char* path) {
  const int fd = OpenRegularFile(path, O_RDWR | O_APPEND | O_CREAT, 0600);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    // Something under the name, which the open refused or could not use.
    if (lstat(path, &st) == 0) return -2;
    errno = error;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || st.st_nlink != 1) {
    close(fd);
    return -2;
  }
  return fd;
}

}  // namespace

int DebugLogTo(const char* path, DebugLogState* state, FILE* notices, const char* program,
               const char* format, va_list args) {
  if (state->refused) return 0;
  if (state->stream == nullptr) {
    const int fd = OpenLog(path);
    if (fd == -2) {
      state->refused = true;
      FileError failure;
      Fail(&failure, path, EPERM, kReasonDebugLogRefused);
      ReportFileError(notices, program, failure);
      fflush(notices);
      return 0;
    }
    FILE* opened = fd >= 0 ? fdopen(fd, "a+") : nullptr;
    if (opened == nullptr) {
      if (fd >= 0) close(fd);
      printf("\n!!! log file open error.!!! [%s]\n", path);
      fflush(stdout);
      exit(1);
    }
    state->stream = opened;
  }
  int written = vfprintf(state->stream, format, args);
  if (written < 0 || fflush(state->stream) != 0) {
    printf("\n!!! log file write error.!!! [%s]\n", path);
    fflush(stdout);
    exit(1);
  }
  return written;
}

int DebugLog(const char* format, ...) {
  static DebugLogState log;
  va_list args;
  va_start(args, format);
  int written =
      DebugLogTo(kDebugLogPath, &log, stderr, program_invocation_short_name, format, args);
  va_end(args);
  return written;
}

#ifdef KX_DIAGNOSTICS
void TraceHook(const char* sourceFile, const char* function) {
  DebugLog("%s: %s\n", sourceFile, function);
}
#endif
