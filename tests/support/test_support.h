// Helpers shared by the test suites: scratch folders, whole-file reads and
// writes, captured output streams, and the one runner of a program as its
// own process.
#ifndef KX_TESTS_SUPPORT_TEST_SUPPORT_H_
#define KX_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes. path() has no trailing "/"; root() has one, to serve as a
// driver root.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string root() const { return path_ + "/"; }
  std::string Join(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Whole-file helpers; they fail the running test on an I/O error.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents, mode_t mode = 0644);
bool FileExists(const std::string& path);
mode_t FileMode(const std::string& path);  // permission bits only
void MakeDirs(const std::string& path);    // like mkdir -p, new folders 0755
// Like rm -rf, rights taken away from folders by a test given back first;
// nothing when path does not exist.
void RemoveAll(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);

// An output stream a test reads back. By default a real file stands behind
// it, so that what a child process writes to the same descriptor lands in
// it too, in order; kInMemory keeps it in memory instead, where a file-size
// limit set by a test does not touch it.
class CapturedStream {
 public:
  enum Kind { kInFile, kInMemory };
  explicit CapturedStream(Kind kind = kInFile);
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  FILE* file() const { return file_; }
  std::string Text();  // everything written so far

 private:
  Kind kind_;
  char* buffer_ = nullptr;  // kInMemory
  size_t size_ = 0;         // kInMemory
  FILE* file_;
};

// std::regex_match and std::regex_search (ECMAScript syntax) of text
// against pattern, compiled once here: the regex templates take seconds to
// build in each test file that uses them. groups, when given, receives the
// whole match and then each group ("" for one that took no part).
bool RegexMatch(const std::string& text, const std::string& pattern,
                std::vector<std::string>* groups = nullptr);
bool RegexSearch(const std::string& text, const std::string& pattern,
                 std::vector<std::string>* groups = nullptr);

// argv for an in-process run: keeps the strings alive and hands out char*.
class Argv {
 public:
  Argv(std::initializer_list<std::string> args);
  explicit Argv(std::vector<std::string> args);
  int argc() const { return static_cast<int>(args_.size()); }
  char* const* argv() { return pointers_.data(); }

 private:
  void Point();
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

// The outcome of running a program as its own process.
struct ProcessResult {
  int status = -1;   // exit status, or -1 when it did not exit normally
  int killedBy = 0;  // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// How a program is started. Its standard input is /dev/null; its standard
// output and standard error go through pipes, which no file-size limit of
// the program applies to, and are read while it runs, so any amount fits.
struct ProcessOptions {
  // Standard error goes where standard output goes, into
  // ProcessResult::out, both in the order they were written.
  bool errorIntoOutput = false;
  // Runs in the child just before the program starts, to set a resource
  // limit or a signal disposition; it ends the child with _exit(126) when
  // that fails.
  std::function<void()> beforeStart;
};

// A program started as its own process, without a shell in between: the
// executable at path with argv0 as its program name and the given
// arguments. A program that cannot be started fails the running test.
class Process {
 public:
  Process(const std::string& path, const std::string& argv0, const std::vector<std::string>& args,
          const ProcessOptions& options = {});
  ~Process();  // waits for the program if Wait() was not called
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads all the program writes until it ends and returns how it ended.
  ProcessResult Wait();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// For a child process, before it runs what is under test: files it writes
// may grow to bytes at the most, and SIGXFSZ is at its default, which would
// end it, so that what it runs must cope with the limit itself. Ends the
// child with _exit(126) when the limit cannot be set.
void LimitFileSize(rlim_t bytes);

// For a child process, before it runs what is under test: its address space
// may grow by bytes at the most beyond what it maps now. Ends the child with
// _exit(126) when the limit cannot be set.
void LimitMemoryGrowth(size_t bytes);

// Runs body in a child process of the test, which ends with what body
// returns: for code under test that must run under a limit or a signal
// disposition the test process must not take on. Only status and killedBy
// of the result are set.
ProcessResult RunInChild(const std::function<int()>& body);

// Starts the program as Process does and waits for it.
ProcessResult RunProcess(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args, const ProcessOptions& options = {});

// Kinds of file that a name in a tree others can write may stand for,
// besides a regular file.
enum class FileKind { kFifo, kSocket, kFolder, kLink, kDevice };
inline constexpr FileKind kForeignKinds[] = {FileKind::kFifo, FileKind::kSocket, FileKind::kFolder,
                                             FileKind::kLink, FileKind::kDevice};
const char* KindName(FileKind kind);
// Makes a file of that kind at path, removing a regular file there first: a
// link points at linkTarget, a device is a node like /dev/null's. Returns
// false when it cannot be made: a device node needs root.
bool MakeFileOfKind(FileKind kind, const std::string& path, const std::string& linkTarget = "");
// The type bits of lstat for path (S_IFIFO and so on), 0 when it is missing.
mode_t FileType(const std::string& path);

// One entry of a POSIX access list: a tag (1 the owner, 2 a named user, 4
// the owning group, 8 a named group, 0x10 the mask, 0x20 the others), the
// permissions (4 read, 2 write, 1 search or run) and, for a named entry,
// the user or group id.
struct AccessEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};
// The value of system.posix_acl_access for entries, as the kernel keeps it
// (version 2, then each entry little-endian), in the order given.
std::string AccessListAttribute(const std::vector<AccessEntry>& entries);
// The list of the owner, the owning group and the others with perm (as the
// mode bits give them: rwx, r-x, r-x for 0755), the mask rwx and a named
// user 65534 (nobody) with perm rwx: what `setfacl -m u:nobody:rwx` makes.
std::vector<AccessEntry> AccessListGrantingNobody();
// Sets the access list of path to entries with setxattr (no acl tools
// needed). Returns 0, or the error number: ENOTSUP where the file
// system has no access lists.
int SetAccessList(const std::string& path, const std::vector<AccessEntry>& entries);

#endif  // KX_TESTS_SUPPORT_TEST_SUPPORT_H_
