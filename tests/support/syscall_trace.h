// Running a built program under ptrace(2), stopped at the entry of each of
// its system calls, so that a test can kill it at exactly one call, or make
// exactly one call fail with an error number of its choosing, and so go
// through every point at which a run can die or a file operation fail. Only
// the program's own process is traced, not the programs it starts.
#ifndef KX_TESTS_SUPPORT_SYSCALL_TRACE_H_
#define KX_TESTS_SUPPORT_SYSCALL_TRACE_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Whether this machine lets a test trace its child processes (it may be
// refused in a container); the reason when it does not.
bool SyscallTracingWorks(std::string* reason);

// One system call of the traced program, seen at its entry.
class TracedCall {
 public:
  TracedCall(pid_t pid, long index, long number, const uint64_t* args);

  // 1 for the first call the program makes after its exec, and so on.
  long index() const { return index_; }
  long number() const { return number_; }
  // The call's name ("openat", "renameat"...), or its number as text.
  std::string Name() const;
  // The file the call works on, as an absolute path: the path argument of
  // a call that takes one (the first: the old path of a rename), resolved
  // against its folder descriptor, or the file of its descriptor argument
  // (write, fsync, close...). Empty for other calls.
  std::string Path() const;
  // The second path of a call that takes two (the new path of a rename).
  std::string SecondPath() const;
  // "index name path [-> second path]", for messages.
  std::string Describe() const;

 private:
  std::string PathAt(int folderArg, int pathArg) const;
  std::string DescriptorPath(long fd) const;
  pid_t pid_;
  long index_;
  long number_;
  uint64_t args_[6];
};

// What the tracer does at a call.
struct TraceAction {
  enum Kind {
    kGoOn,
    kKill,  // the program is killed (SIGKILL) before the call is made
    kFail,  // the call is not made and fails with error
    kSkip,  // the call is not made and returns 0, as if it had succeeded
  };
  Kind kind = kGoOn;
  int error = 0;  // kFail
};

// kSkip for the calls that flush files to disk (fsync, fdatasync), kGoOn
// for every other: for a test that kills a program, which loses nothing
// the page cache holds, and need not wait for the disk.
TraceAction SkipFlushes(const TracedCall& call);

struct TracedRun {
  ProcessResult result;  // out and err captured in files
  long calls = 0;        // the calls entered up to the end or the kill
  long failed = 0;       // the calls made to fail
  bool killed = false;   // killed at a call
};

// Runs the program as RunProcess does (argv0 its program name, no shell,
// standard input /dev/null; LeakSanitizer, which cannot work in a traced
// process, turned off), calling decide at the entry of each system
// call after the exec and doing what it answers. A call that is failed or
// skipped is not made by the kernel, so nothing of it happens.
TracedRun RunTraced(const std::string& path, const std::string& argv0,
                    const std::vector<std::string>& args,
                    const std::function<TraceAction(const TracedCall&)>& decide);

// The index of the call with which a run of the program first goes into a
// driver tree: the open of "/" that starts every walk of the tools
// (common/tree_folder.h); 0 when the run makes none. The calls before it
// are the loader's and the C library's start (and a sanitizer's), which
// reach no file of a tree: a kill there is a run that never started.
long FirstCallIntoTheTree(const std::string& path, const std::string& argv0,
                          const std::vector<std::string>& args);

#endif  // KX_TESTS_SUPPORT_SYSCALL_TRACE_H_
