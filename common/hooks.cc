// The debug log of diagnostic builds. Its name is fixed and lies in a
// folder that every user can write to, so it is created with mode 0600 and
// opened as common/regular_file.h opens files: a link planted under that
// name must not make a privileged run append to another file, nor a FIFO or
// device make it block or write elsewhere.
#include "common/hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/regular_file.h"

int DebugLogTo(const char* path, FILE** stream, const char* format, va_list args) {
  if (*stream == nullptr) {
    int fd = OpenRegularFile(path, O_RDWR | O_APPEND | O_CREAT, 0600);
    FILE* opened = fd >= 0 ? fdopen(fd, "a+") : nullptr;
    if (opened == nullptr) {
      if (fd >= 0) close(fd);
      printf("\n!!! log file open error.!!! [%s]\n", path);
      fflush(stdout);
      exit(1);
    }
    *stream = opened;
  }
  int written = vfprintf(*stream, format, args);
  if (written < 0 || fflush(*stream) != 0) {
    printf("\n!!! log file write error.!!! [%s]\n", path);
    fflush(stdout);
    exit(1);
  }
  return written;
}

int DebugLog(const char* format, ...) {
  static FILE* log = nullptr;
  va_list args;
  va_start(args, format);
  int written = DebugLogTo(kDebugLogPath, &log, format, args);
  va_end(args);
  return written;
}

#ifdef KX_DIAGNOSTICS
void TraceHook(const char* sourceFile, const char* function) {
  DebugLog("%s: %s\n", sourceFile, function);
}
#endif
