// A signal disposition that holds for one scope and is put back after.
#ifndef KX_COMMON_SCOPED_SIGNAL_H_
#define KX_COMMON_SCOPED_SIGNAL_H_

#include <signal.h>

#include <cerrno>

// Sets the disposition of signal to handler (SIG_IGN, SIG_DFL) until the
// object goes, then restores the earlier one, with errno kept. Two uses:
//  - SIGXFSZ ignored while a file is replaced (common/file_replace.h).
//  - SIGCHLD at its default around a companion program: a parent may leave
//    it ignored across exec, and the kernel would then reap the program
//    itself, so that its exit status could not be waited for.
class ScopedSignalDisposition {
 public:
  ScopedSignalDisposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    saved_ok_ = sigaction(signal_, &action, &saved_) == 0;
  }
  ~ScopedSignalDisposition() {
    if (saved_ok_) {
      int error = errno;
      sigaction(signal_, &saved_, nullptr);
      errno = error;
    }
  }
  ScopedSignalDisposition(const ScopedSignalDisposition&) = delete;
  ScopedSignalDisposition& operator=(const ScopedSignalDisposition&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
  bool saved_ok_ = false;
};

#endif  // KX_COMMON_SCOPED_SIGNAL_H_
