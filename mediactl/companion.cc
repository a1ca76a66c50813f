// The start of the companion program from the descriptor it was checked on,
// and the wait for its exit status.
#include "mediactl/companion.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/hooks.h"
#include "common/scoped_signal.h"

extern char** environ;

namespace {

// The descriptor of stream, or -1 when it has none.
int DescriptorOf(FILE* stream) { return stream != nullptr ? fileno(stream) : -1; }

// In the child: sends standard output and standard error to outFd and
// errFd (each when it is one and differs), then runs program with argv and
// the caller's environment. On failure writes the error number to report
// and ends. Only calls that are safe after fork are made here.
[[noreturn]] void StartInChild(int program, char* const argv[], int outFd, int errFd, int report) {
  int error = 0;
  // A file being replaced holds SIGXFSZ ignored, so that a write past the
  // size limit fails instead of killing the run; an ignored signal would
  // stay ignored across the exec, and the companion program gets the
  // disposition every program starts with.
  signal(SIGXFSZ, SIG_DFL);
  // Moved above the standard descriptors, so that no redirection below
  // takes their place.
  if (report <= STDERR_FILENO) report = fcntl(report, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (program <= STDERR_FILENO) program = fcntl(program, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (program < 0) error = errno;
  if (error == 0 && outFd >= 0 && outFd != STDOUT_FILENO && dup2(outFd, STDOUT_FILENO) < 0) {
    error = errno;
  }
  if (error == 0 && errFd >= 0 && errFd != STDERR_FILENO && dup2(errFd, STDERR_FILENO) < 0) {
    error = errno;
  }
  if (error == 0) {
    fexecve(program, argv, environ);
    error = errno;
    // A "#!" script is read by its interpreter through /dev/fd/N, which a
    // descriptor closed on exec does not outlive: the kernel says ENOENT.
    // A copy that stays open serves it; a compiled program never gets it.
    if (error == ENOENT) {
      const int kept = fcntl(program, F_DUPFD, STDERR_FILENO + 1);
      if (kept >= 0) {
        fexecve(kept, argv, environ);
        error = errno;
      }
    }
  }
  if (report >= 0) {
    ssize_t written;
    do {
      written = write(report, &error, sizeof error);
    } while (written < 0 && errno == EINTR);
  }
  _exit(127);
}

}  // namespace

bool RunCompanion(int program, const std::vector<std::string>& args, FILE* out, FILE* err,
                  CompanionFailure* failure) {
  KX_TRACE("mediactl", "RunCompanion");
  if (failure != nullptr) *failure = CompanionFailure();
  FileError* file = failure != nullptr ? &failure->file : nullptr;
  if (args.empty()) return Fail(file, "", EINVAL, nullptr, kActionStart);
  if (program < 0) return Fail(file, args[0], EBADF, nullptr, kActionStart);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The program writes to the same files; what the tool printed before must
  // come out before what the program prints.
  if (out != nullptr) fflush(out);
  if (err != nullptr) fflush(err);

  // A parent that ignores SIGCHLD would have the kernel reap the program
  // and its exit status lost: a success would count as a failure.
  const ScopedSignalDisposition childSignalDefault(SIGCHLD, SIG_DFL);
  // The child tells through this pipe why the program could not be
  // started; a start closes it on exec, and the parent reads nothing.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Fail(file, args[0], errno, nullptr, kActionStart);
  const int outFd = DescriptorOf(out);
  const int errFd = DescriptorOf(err);
  const pid_t pid = fork();
  if (pid == 0) StartInChild(program, argv.data(), outFd, errFd, report[1]);
  const int forkError = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return Fail(file, args[0], forkError, nullptr, kActionStart);
  }
  int startError = 0;
  ssize_t got;
  do {
    got = read(report[0], &startError, sizeof startError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  int waitError = 0;
  while (waitpid(pid, &status, 0) < 0) {
    waitError = errno;
    if (waitError != EINTR) break;
    waitError = 0;
  }
  if (got == static_cast<ssize_t>(sizeof startError)) {
    return Fail(file, args[0], startError, nullptr, kActionStart);
  }
  // The exit status is lost, so it is no success.
  if (waitError != 0) return Fail(file, args[0], waitError, nullptr, kActionWait);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (failure != nullptr) {
    failure->file.path.AssignCut(args[0]);
    if (WIFSIGNALED(status)) {
      failure->signal = WTERMSIG(status);
    } else {
      failure->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : status;
    }
  }
  return false;
}

bool RunCompanion(ModelFolders* folders, const std::vector<std::string>& args, FILE* out, FILE* err,
                  CompanionFailure* failure) {
  FileError error;
  const int program = folders->Companion(&error);
  if (program < 0) {
    if (failure != nullptr) {
      *failure = CompanionFailure();
      failure->file = error;
      failure->file.action = kActionStart;
    }
    return false;
  }
  return RunCompanion(program, args, out, err, failure);
}

bool CompanionTrusted(ModelFolders* folders, FileError* failure) {
  FileError error;
  if (folders->Companion(&error) >= 0 || error.error == ENOENT) return true;
  if (failure != nullptr) *failure = error;
  return false;
}

void ReportCompanionFailure(FILE* err, std::string_view program, const CompanionFailure& failure) {
  if (failure.file.action != nullptr) {
    ReportFileError(err, program, failure.file);
    return;
  }
  PutShown(err, program);
  fputs(": ", err);
  PutShown(err, failure.file.path.view());
  if (failure.signal != 0) {
    fprintf(err, ": killed by signal %d", failure.signal);
    if (const char* name = sigabbrev_np(failure.signal)) fprintf(err, " (SIG%s)", name);
    fputc('\n', err);
  } else {
    fprintf(err, ": exited with status %d\n", failure.exitStatus);
  }
}
