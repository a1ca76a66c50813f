// Keeps a file-size limit from killing a rewrite half-way.
#ifndef KX_COMMON_FILE_SIZE_SIGNAL_H_
#define KX_COMMON_FILE_SIZE_SIGNAL_H_

#include <signal.h>

#include <cerrno>

// With SIGXFSZ at its default, a write beyond the process's file-size limit
// ends the process in the middle of a rewrite; ignored, the write fails with
// EFBIG and the rewrite can clean up and report it. The earlier disposition
// comes back when the guard goes, with errno kept.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ok_ = sigaction(SIGXFSZ, &ignore, &saved_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (saved_ok_) {
      int error = errno;
      sigaction(SIGXFSZ, &saved_, nullptr);
      errno = error;
    }
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
  bool saved_ok_ = false;
};

#endif  // KX_COMMON_FILE_SIZE_SIGNAL_H_
