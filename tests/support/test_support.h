// Helpers shared by the test suites: scratch folders, whole-file reads and
// writes, captured output streams, and running a built program.
#ifndef KX_TESTS_SUPPORT_TEST_SUPPORT_H_
#define KX_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <sys/types.h>

#include <cstdio>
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
void MakeDirs(const std::string& path);    // like mkdir -p
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);

// A real file that stands in for an output stream, so that what a child
// process writes to the same descriptor lands in it too, in order.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  FILE* file() const { return file_; }
  std::string Text();  // everything written so far

 private:
  FILE* file_;
};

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
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the executable at path with argv0 as its program name and the given
// arguments, stdin from /dev/null, no shell in between.
ProcessResult RunProcess(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args);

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

#endif  // KX_TESTS_SUPPORT_TEST_SUPPORT_H_
