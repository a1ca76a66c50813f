// posix_spawn of the companion program and the wait for its exit status.
#include "mediactl/companion.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/hooks.h"
#include "common/scoped_signal.h"

extern char** environ;

namespace {

// Sends the child's descriptor target to the descriptor of stream, when the
// stream has one that differs.
int RedirectTo(posix_spawn_file_actions_t* actions, FILE* stream, int target) {
  if (stream == nullptr) return 0;
  int fd = fileno(stream);
  if (fd < 0 || fd == target) return 0;
  return posix_spawn_file_actions_adddup2(actions, fd, target);
}

}  // namespace

bool RunCompanion(const std::vector<std::string>& args, FILE* out, FILE* err,
                  CompanionFailure* failure) {
  KX_TRACE("mediactl", "RunCompanion");
  if (failure != nullptr) *failure = CompanionFailure();
  FileError* file = failure != nullptr ? &failure->file : nullptr;
  if (args.empty()) return Fail(file, "", EINVAL, nullptr, kActionStart);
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
  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return Fail(file, args[0], rc, nullptr, kActionStart);
  rc = RedirectTo(&actions, out, STDOUT_FILENO);
  if (rc == 0) rc = RedirectTo(&actions, err, STDERR_FILENO);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(file, args[0], rc, nullptr, kActionStart);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // The exit status is lost, so it is no success.
    const int error = errno;
    if (error != EINTR) return Fail(file, args[0], error, nullptr, kActionWait);
  }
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

bool CompanionTrusted(ModelFolders* folders, FileError* failure) {
  const TreeFolder* lpd = folders->Get(TreeFileFolder(TreeFile::kCompanion), failure);
  if (lpd == nullptr) return false;
  const TreeFileName name = folders->NameOf(TreeFile::kCompanion);
  const PathText path = lpd->PathOf(name.view());
  struct stat st {};
  if (const int error = lpd->Stat(name.view(), &st)) {
    return error == ENOENT || Fail(failure, path.view(), error);
  }
  if (S_ISLNK(st.st_mode)) return Fail(failure, path.view(), ELOOP, kReasonLinkInTree);
  const char* reason = nullptr;
  if (const int error = CheckProgramTrust(st, &reason)) {
    return Fail(failure, path.view(), error, reason);
  }
  return true;
}
