// The tracer: one child, stopped at each system call by PTRACE_SYSCALL.
#include "tests/support/syscall_trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// Runs a program under ptrace and lets a callback rule on each system call as it is entered.
// RunTraced forks a child that asks to be traced, stops itself and then execs; the parent goes
// from stop to stop, wraps each entry after the exec in a TracedCall and carries out the returned
// TraceAction with SIGKILL or by rewriting registers. TracedCall finds out from a table of call
// shapes which arguments are descriptors or paths, and reads them from the child's memory and from
// /proc, so its paths must be asked for while the child is stopped at that call.
extern char** environ;

namespace {

#if defined(__x86_64__)
constexpr bool kTracerSupported = true;
#else
constexpr bool kTracerSupported = false;
#endif

// How a call takes the file it works on: the argument positions of its
// folder descriptor and path (-1: none), or of its file descriptor.
struct CallShape {
  long number;
  const char* name;
  int folderArg;  // a folder descriptor (AT_FDCWD included), or -1
  int pathArg;    // a path, or -1
  int secondFolderArg;
  int secondPathArg;
  int fdArg;  // a file descriptor, or -1
};

// The number and the text come from one name, so they cannot disagree. The five values after it
// fill folderArg to fdArg in order: renameat with 0, 1, 2, 3, -1 has its old path in argument 1,
// relative to the descriptor in argument 0, and its new path in argument 3, relative to argument
// 2.
#define KX_CALL(name, ...) \
  { SYS_##name, #name, __VA_ARGS__ }
constexpr CallShape kShapes[] = {
    KX_CALL(read, -1, -1, -1, -1, 0),      KX_CALL(write, -1, -1, -1, -1, 0),
    KX_CALL(pread64, -1, -1, -1, -1, 0),   KX_CALL(pwrite64, -1, -1, -1, -1, 0),
    KX_CALL(writev, -1, -1, -1, -1, 0),    KX_CALL(close, -1, -1, -1, -1, 0),
    KX_CALL(fstat, -1, -1, -1, -1, 0),     KX_CALL(lseek, -1, -1, -1, -1, 0),
    KX_CALL(fsync, -1, -1, -1, -1, 0),     KX_CALL(fdatasync, -1, -1, -1, -1, 0),
    KX_CALL(ftruncate, -1, -1, -1, -1, 0), KX_CALL(fchmod, -1, -1, -1, -1, 0),
    KX_CALL(fchown, -1, -1, -1, -1, 0),    KX_CALL(flock, -1, -1, -1, -1, 0),
    KX_CALL(fcntl, -1, -1, -1, -1, 0),     KX_CALL(getdents64, -1, -1, -1, -1, 0),
    KX_CALL(open, -1, 0, -1, -1, -1),      KX_CALL(stat, -1, 0, -1, -1, -1),
    KX_CALL(lstat, -1, 0, -1, -1, -1),     KX_CALL(access, -1, 0, -1, -1, -1),
    KX_CALL(unlink, -1, 0, -1, -1, -1),    KX_CALL(rmdir, -1, 0, -1, -1, -1),
    KX_CALL(mkdir, -1, 0, -1, -1, -1),     KX_CALL(chmod, -1, 0, -1, -1, -1),
    KX_CALL(rename, -1, 0, -1, 1, -1),     KX_CALL(link, -1, 0, -1, 1, -1),
    KX_CALL(openat, 0, 1, -1, -1, -1),     KX_CALL(openat2, 0, 1, -1, -1, -1),
    KX_CALL(newfstatat, 0, 1, -1, -1, -1), KX_CALL(statx, 0, 1, -1, -1, -1),
    KX_CALL(faccessat, 0, 1, -1, -1, -1),  KX_CALL(faccessat2, 0, 1, -1, -1, -1),
    KX_CALL(unlinkat, 0, 1, -1, -1, -1),   KX_CALL(mkdirat, 0, 1, -1, -1, -1),
    KX_CALL(fchmodat, 0, 1, -1, -1, -1),   KX_CALL(fchownat, 0, 1, -1, -1, -1),
    KX_CALL(readlinkat, 0, 1, -1, -1, -1), KX_CALL(renameat, 0, 1, 2, 3, -1),
    KX_CALL(renameat2, 0, 1, 2, 3, -1),    KX_CALL(linkat, 0, 1, 2, 3, -1),
    KX_CALL(execve, -1, 0, -1, -1, -1),
};
#undef KX_CALL

// The result is nullptr for a call outside the table. Such a call is still counted and shown to
// the callback, but it has no path and goes by its number.
const CallShape* ShapeOf(long number) {
  for (const CallShape& shape : kShapes) {
    if (shape.number == number) return &shape;
  }
  return nullptr;
}

std::string ReadLink(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  // readlink writes no terminating NUL, so the length it returns bounds the text. A failure, such
  // as a descriptor that is not open, gives an empty string.
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// A NUL-terminated text at address in the traced process.
std::string ReadText(pid_t pid, uint64_t address) {
  std::string text;
  char chunk[256];
  // text.size() is also the offset of the next read. A path of 300 bytes takes two rounds: the
  // first 256 bytes hold no NUL and are kept whole, then the NUL turns up at offset 44 of the
  // second chunk.
  while (text.size() < PATH_MAX) {
    iovec local{chunk, sizeof chunk};
    iovec remote{reinterpret_cast<void*>(address + text.size()), sizeof chunk};
    const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n <= 0) break;
    const void* end = memchr(chunk, '\0', static_cast<size_t>(n));
    if (end != nullptr) {
      text.append(chunk, static_cast<size_t>(static_cast<const char*>(end) - chunk));
      break;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

// Waits for the child, going on after interruptions.
int WaitChild(pid_t pid, int* status) {
  for (;;) {
    // __WALL waits for children of every kind, cloned ones included. An error other than EINTR is
    // returned as -1 with errno left for the caller.
    const pid_t got = waitpid(pid, status, __WALL);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::string ReadAllOf(FILE* file) {
  std::string text;
  // The child writes through a duplicate of this file's descriptor and so moves the same file
  // offset; without the rewind, reading would start at the end of its output.
  fflush(file);
  rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

TracedCall::TracedCall(pid_t pid, long index, long number, const uint64_t* args)
    : pid_(pid), index_(index), number_(number) {
  // The size of the member decides the copy, so args must point to at least six values.
  memcpy(args_, args, sizeof args_);
}

std::string TracedCall::Name() const {
  const CallShape* shape = ShapeOf(number_);
  return shape != nullptr ? shape->name : "syscall " + std::to_string(number_);
}

std::string TracedCall::DescriptorPath(long fd) const {
  // AT_FDCWD is a marker and not an open descriptor, so it has no entry under fd. Both links are
  // looked up under the child's pid, because descriptor numbers and the working folder belong to a
  // process.
  if (fd == AT_FDCWD) return ReadLink("/proc/" + std::to_string(pid_) + "/cwd");
  return ReadLink("/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd));
}

std::string TracedCall::PathAt(int folderArg, int pathArg) const {
  std::string path = ReadText(pid_, args_[pathArg]);
  // An absolute path makes the kernel ignore the folder descriptor, so it is not looked up here
  // either.
  if (!path.empty() && path[0] == '/') return path;
  // The register is 64 bits wide but a descriptor is an int. Narrowing first makes 0xFFFFFF9C come
  // out as -100, which is AT_FDCWD, whether or not the upper half was sign-extended.
  const long folder = folderArg >= 0 ? static_cast<int>(args_[folderArg]) : AT_FDCWD;
  const std::string base = DescriptorPath(folder);
  // With an empty path a call can work on the descriptor itself (AT_EMPTY_PATH), so the
  // descriptor's own file is the answer. Other relative paths are joined as text: ".." and
  // symbolic links in them stay unresolved.
  if (path.empty() || path == ".") return base;
  return base + "/" + path;
}

std::string TracedCall::Path() const {
  const CallShape* shape = ShapeOf(number_);
  if (shape == nullptr) return "";
  if (shape->pathArg >= 0) return PathAt(shape->folderArg, shape->pathArg);
  if (shape->fdArg >= 0) return DescriptorPath(static_cast<int>(args_[shape->fdArg]));
  return "";
}

std::string TracedCall::SecondPath() const {
  const CallShape* shape = ShapeOf(number_);
  if (shape == nullptr || shape->secondPathArg < 0) return "";
  return PathAt(shape->secondFolderArg, shape->secondPathArg);
}

std::string TracedCall::Describe() const {
  std::string text = std::to_string(index_) + " " + Name();
  const std::string path = Path();
  if (!path.empty()) text += " " + path;
  const std::string second = SecondPath();
  if (!second.empty()) text += " -> " + second;
  return text;
}

TraceAction SkipFlushes(const TracedCall& call) {
  const bool flush = call.number() == SYS_fsync || call.number() == SYS_fdatasync;
  return {flush ? TraceAction::kSkip : TraceAction::kGoOn, 0};
}

bool SyscallTracingWorks(std::string* reason) {
  if (!kTracerSupported) {
    *reason = "the system call tracer of the tests knows only x86-64";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // A refused request ends the child with an exit instead of a stop, which the WIFSTOPPED test
    // in the parent tells apart.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || WaitChild(pid, &status) < 0) {
    *reason = std::string("cannot start a child: ") + strerror(errno);
    return false;
  }
  bool works = WIFSTOPPED(status);
  if (works) {
    __ptrace_syscall_info info{};
    // Tries what RunTraced relies on: resuming to the next system call and asking the kernel about
    // it. The order matters, since each step needs the child stopped by the one before.
    works = ptrace(PTRACE_SYSCALL, pid, nullptr, 0) == 0 && WaitChild(pid, &status) == pid &&
            WIFSTOPPED(status) && ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0;
    kill(pid, SIGKILL);
    // Waits until the death itself is reported, passing over a stop that may come first, so that
    // no zombie is left behind.
    while (WaitChild(pid, &status) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    }
  }
  if (!works) *reason = "this machine does not let a test trace its child processes";
  return works;
}

TracedRun RunTraced(const std::string& path, const std::string& argv0,
                    const std::vector<std::string>& args,
                    const std::function<TraceAction(const TracedCall&)>& decide) {
  TracedRun run;
  std::vector<std::string> all{argv0};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change or grow before the exec.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // LeakSanitizer cannot look at a process that is traced, and fails the
  // run at its end when it tries: a sanitizer build is traced without it.
  std::vector<std::string> variables;
  std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (strncmp(*variable, "ASAN_OPTIONS=", 13) == 0) {
      // Options are separated by colons and a later one wins, so the caller's settings survive and
      // just leak detection is overridden: "ASAN_OPTIONS=a=1" becomes
      // "ASAN_OPTIONS=a=1:detect_leaks=0".
      sanitizer = std::string(*variable) + ":detect_leaks=0";
    } else {
      variables.emplace_back(*variable);
    }
  }
  variables.push_back(sanitizer);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // Files need no reader while the child runs. The parent is busy with the trace loop, and a full
  // pipe would block the child for good.
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "tmpfile: " << strerror(errno);
    if (out != nullptr) fclose(out);
    if (err != nullptr) fclose(err);
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || dup2(in, 0) < 0 || dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0) {
      _exit(126);
    }
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    // Holds the child until the parent has set its options; otherwise the exec could pass before
    // PTRACE_O_TRACEEXEC is on, and counting would not start.
    raise(SIGSTOP);
    execve(path.c_str(), argv.data(), envp.data());
    // A failed exec raises no exec event, so decide is not called and run.calls stays 0.
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    fclose(out);
    fclose(err);
    return run;
  }

  int status = 0;
  WaitChild(pid, &status);
  // TRACESYSGOOD marks system call stops with 0x80 in the signal number, EXITKILL ends the child
  // if the test process dies, and TRACEEXEC reports the exec as an event of its own.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  bool counting = false;  // from the exec on
  bool skipping = false;  // the call now stopped at is not made
  int failWith = 0;       // and returns this error, or 0
  int signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) !=
        0) {
      break;
    }
    signal = 0;
    if (WaitChild(pid, &status) < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    const int stop = WSTOPSIG(status);
    // The event number sits above the low 16 bits of the status. The exit stop of execve is still
    // to come, but it is no entry, so call 1 is the new program's first.
    if (status >> 16 == PTRACE_EVENT_EXEC) {
      counting = true;
      continue;
    }
    if (stop != (SIGTRAP | 0x80)) {
      // A real signal is held here and delivered by the next PTRACE_SYSCALL, so the program still
      // receives it; a plain SIGTRAP is dropped.
      if (stop != SIGTRAP) signal = stop;
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
    if (info.op == PTRACE_SYSCALL_INFO_EXIT && skipping) {
      user_regs_struct regs{};
      ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
      // The kernel returns errors as negative numbers: failWith 5 puts -5 in rax, which the C
      // library turns into -1 and errno 5, while 0 reads as success. This must wait for the exit
      // stop, since the kernel sets rax itself in between.
      regs.rax = static_cast<unsigned long long>(-static_cast<long long>(failWith));
      ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
      skipping = false;
      continue;
    }
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !counting || run.killed) continue;
    // Counted before decide is asked, so indexes start at 1 and the call at which the program is
    // killed is included.
    ++run.calls;
    const TracedCall call(pid, run.calls, static_cast<long>(info.entry.nr), info.entry.args);
    const TraceAction action = decide(call);
    if (action.kind == TraceAction::kKill) {
      run.killed = true;
      kill(pid, SIGKILL);
      continue;
    }
    if (action.kind == TraceAction::kFail || action.kind == TraceAction::kSkip) {
      if (action.kind == TraceAction::kFail) ++run.failed;
      user_regs_struct regs{};
      // All registers are read first because PTRACE_SETREGS writes the whole set back; the call's
      // arguments must stay as they were.
      ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
      regs.orig_rax = static_cast<unsigned long long>(-1);  // no such call: not made
      ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
      skipping = true;
      failWith = action.kind == TraceAction::kFail ? action.error : 0;
    }
  }
  // Killed at a stop, the child reports its death at the next wait.
  while (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    if (WaitChild(pid, &status) < 0) break;
  }
  // The fields not assigned here keep their defaults: a normal exit leaves killedBy at 0, and a
  // death by signal leaves status at -1.
  if (WIFEXITED(status)) run.result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.result.killedBy = WTERMSIG(status);
  run.result.out = ReadAllOf(out);
  run.result.err = ReadAllOf(err);
  fclose(out);
  fclose(err);
  return run;
}

long FirstCallIntoTheTree(const std::string& path, const std::string& argv0,
                          const std::vector<std::string>& args) {
  long first = 0;
  RunTraced(path, argv0, args, [&first](const TracedCall& call) {
    // Indexes start at 1, so 0 can mean "not found yet". The path is read last, for openat calls
    // alone, as each reading costs system calls of the tracer. Skipped flushes are still counted,
    // so they do not shift the index.
    if (first == 0 && call.number() == SYS_openat && call.Path() == "/") first = call.index();
    return SkipFlushes(call);
  });
  return first;
}
