// Scratch folders, file helpers, captured streams and the process runner of
// the test suites.
#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// Gives tests scratch folders, whole-file access, captured streams, regex checks, child processes
// and files of special kinds. Process starts a program in its constructor, Wait() empties its
// pipes and then reaps it, and RunProcess() joins the two; RunInChild() reaps a forked function
// through the same WaitFor(). File and process helpers mostly report trouble with ADD_FAILURE and
// carry on, so callers may get empty or partial results. The two limit functions instead end the
// calling process with status 126, and the makers of special files and access lists return their
// failure to the caller.
std::string Slurp(FILE* file) {
  std::string text;
  fflush(file);
  rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  fseek(file, 0, SEEK_END);
  return text;
}

}  // namespace

// Uses lstat, so a symbolic link is removed itself and its target is left untouched. A missing
// path is no error, and failed removals are not reported.
void RemoveAll(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);  // tests take rights away from folders
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        RemoveAll(path + "/" + name);
      }
      closedir(dir);
    }
    // rmdir takes only an empty folder, so it has to follow the loop over the entries.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kxtest.XXXXXX";
  // mkdtemp replaces the X characters in the buffer it is given, so it needs a writable,
  // null-terminated copy of the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
  }
  path_ = buffer.data();
}

TempDir::~TempDir() { RemoveAll(path_); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream text;
  // For an empty file this inserts nothing and sets the fail bit of text, which is harmless: the
  // result is an empty string and the test does not fail.
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& contents, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create " << path << ": " << strerror(errno);
    return;
  }
  size_t done = 0;
  // write() may take only part of the data, so the loop goes on from what is done. Empty contents
  // skip it and leave an empty file.
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "cannot write " << path << ": " << strerror(errno);
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  // The mode given to open() counts only for a new file and is cut by the umask: 0666 under umask
  // 022 would become 0644. This sets the exact bits, also on a file that existed before.
  chmod(path.c_str(), mode);
}

// Because of lstat, a symbolic link counts as existing even when its target does not.
bool FileExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Follows a symbolic link to its target, unlike FileType(). The mask keeps the set-ID and sticky
// bits along with the permissions.
mode_t FileMode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot stat " << path;
    return 0;
  }
  return st.st_mode & 07777;
}

void MakeDirs(const std::string& path) {
  for (size_t slash = 1; slash != std::string::npos;) {
    // Creates one level per turn. For "/a/b" the slash at 2 gives "/a", then npos gives the whole
    // path and ends the loop. A folder that already exists is accepted and keeps its mode.
    slash = path.find('/', slash + 1);
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) == 0) {
      // 0755 whatever the umask: the tools refuse a folder others can write.
      chmod(part.c_str(), 0755);
    } else if (errno != EEXIST) {
      ADD_FAILURE() << "mkdir " << part << ": " << strerror(errno);
      return;
    }
  }
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order, so sorting is what makes results comparable between runs. A folder
  // that cannot be opened gives an empty list, not a test failure.
  std::sort(names.begin(), names.end());
  return names;
}

// open_memstream keeps the addresses of buffer_ and size_ and updates them later, so this object
// must stay where it is while the stream is open.
CapturedStream::CapturedStream(Kind kind)
    : kind_(kind), file_(kind == kInMemory ? open_memstream(&buffer_, &size_) : tmpfile()) {
  if (file_ == nullptr) ADD_FAILURE() << "cannot open a captured stream: " << strerror(errno);
}

CapturedStream::~CapturedStream() {
  // The stream must be closed before the buffer is freed, since fclose may still write to it. The
  // buffer of a memory stream belongs to the caller.
  if (file_ != nullptr) fclose(file_);
  free(buffer_);
}

std::string CapturedStream::Text() {
  if (file_ == nullptr) return {};
  // Slurp() reads from the start and then seeks back to the end, so Text() can be called between
  // writes and returns everything written so far.
  if (kind_ == kInFile) return Slurp(file_);
  // buffer_ and size_ are valid only after a flush.
  fflush(file_);
  return std::string(buffer_, size_);
}

namespace {

// Group 0 is the whole match, and a group that took no part becomes an empty string. A failed
// match leaves the vector empty, so no groups of an earlier call survive.
void KeepGroups(const std::smatch& match, std::vector<std::string>* groups) {
  if (groups == nullptr) return;
  groups->clear();
  for (const auto& group : match) groups->push_back(group.str());
}

}  // namespace

// The pattern must cover the whole text: "[0-9]+" does not match "ab12" here, while RegexSearch()
// finds "12". An invalid pattern throws std::regex_error in both.
bool RegexMatch(const std::string& text, const std::string& pattern,
                std::vector<std::string>* groups) {
  std::smatch match;
  const bool found = std::regex_match(text, match, std::regex(pattern));
  KeepGroups(match, groups);
  return found;
}

bool RegexSearch(const std::string& text, const std::string& pattern,
                 std::vector<std::string>* groups) {
  std::smatch match;
  const bool found = std::regex_search(text, match, std::regex(pattern));
  KeepGroups(match, groups);
  return found;
}

Argv::Argv(std::initializer_list<std::string> args) : args_(args) { Point(); }
Argv::Argv(std::vector<std::string> args) : args_(std::move(args)) { Point(); }

// The pointers lead into the strings of args_, so args_ must not change afterwards. The closing
// null pointer ends the list as in a C argv, which makes pointers_ one longer than the argument
// count.
void Argv::Point() {
  for (std::string& arg : args_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

// With the default action restored, a write beyond the limit kills the process with SIGXFSZ; were
// the signal ignored, the write would fail with EFBIG. The hard limit is lowered too, so an
// unprivileged process cannot raise it again: call this in a child, not in the test process.
void LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_DFL);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
}

void LimitMemoryGrowth(size_t bytes) {
  size_t pages = 0;
  if (FILE* statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%zu", &pages) != 1) pages = 0;
    fclose(statm);
  }
  // The first field of statm is the virtual size in pages, the quantity RLIMIT_AS limits. With
  // 1000 pages of 4096 bytes and 1048576 bytes of growth the limit is 5144576. If statm cannot be
  // read, pages is 0 and the limit is bytes alone.
  const rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + bytes;
  rlimit memory{limit, limit};
  if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(126);
}

namespace {

// How the child pid ended, as a ProcessResult's status and killedBy.
void WaitFor(pid_t pid, ProcessResult* result) {
  int wstatus = 0;
  pid_t done;
  while ((done = waitpid(pid, &wstatus, 0)) < 0 && errno == EINTR) {
  }
  if (done < 0) {
    ADD_FAILURE() << "waitpid: " << strerror(errno);
  } else if (WIFEXITED(wstatus)) {
    result->status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result->killedBy = WTERMSIG(wstatus);
  }
}

}  // namespace

ProcessResult RunInChild(const std::function<int()>& body) {
  ProcessResult result;
  fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = fork();
  // _exit keeps the child from running the test program's exit handlers, but it also flushes no
  // stdio buffers, so body must flush what it prints. Only the low 8 bits of its result arrive:
  // 256 is seen as 0.
  if (pid == 0) _exit(body());
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
  } else {
    WaitFor(pid, &result);
  }
  return result;
}

Process::Process(const std::string& path, const std::string& argv0,
                 const std::vector<std::string>& args, const ProcessOptions& options) {
  // The argument strings are built before the fork and must outlive execv, because argv only
  // points into them.
  std::vector<std::string> all{argv0};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Every descriptor is closed on exec, so that a program started beside
  // this one holds none of its pipes; the exec pipe tells a program that
  // could not be started from one that failed.
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int execPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0 ||
      (!options.errorIntoOutput && pipe2(errPipe, O_CLOEXEC) != 0) ||
      pipe2(execPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], execPipe[0], execPipe[1]}) {
      if (fd >= 0) close(fd);
    }
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 clears close-on-exec on the copies, so descriptors 0, 1 and 2 survive the exec while
    // the pipe ends they came from are closed by it.
    if (in < 0 || dup2(in, 0) < 0 || dup2(outPipe[1], 1) < 0 ||
        dup2(options.errorIntoOutput ? outPipe[1] : errPipe[1], 2) < 0) {
      _exit(126);
    }
    // Runs in the child after the redirection, so limits set here touch only the program, and
    // output written here lands in the captured pipes.
    if (options.beforeStart) options.beforeStart();
    execv(path.c_str(), argv.data());
    int error = errno;
    (void)!write(execPipe[1], &error, sizeof error);
    _exit(127);
  }
  // Saved at once, because the close calls below may overwrite errno before it is reported.
  const int forkError = errno;
  // The parent has to give up its write ends, or the reads here and in Wait() would never see end
  // of file.
  close(outPipe[1]);
  if (errPipe[1] >= 0) close(errPipe[1]);
  close(execPipe[1]);
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << strerror(forkError);
  } else {
    int error = 0;
    ssize_t n;
    // Waits until the exec has happened or failed. A successful exec closes the write end and the
    // read returns 0; a failed one delivers the child's errno. A child that stops with 126 before
    // the exec also gives 0 and shows only in its status.
    while ((n = read(execPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof error)) {
      ADD_FAILURE() << "cannot start " << path << ": " << strerror(error);
    }
  }
  close(execPipe[0]);
}

Process::~Process() {
  // Blocks until the program ends unless Wait() was already called, so no child is left unreaped.
  if (pid_ > 0 || out_ >= 0 || err_ >= 0) Wait();
}

// Polls both pipes together, because a program that fills one pipe while only the other is read
// would block forever. Reaping comes last for the same reason. A second call finds nothing open
// and no pid, and returns a fresh result.
ProcessResult Process::Wait() {
  ProcessResult result;
  for (;;) {
    std::vector<pollfd> open;
    for (int fd : {out_, err_}) {
      if (fd >= 0) open.push_back({fd, POLLIN, 0});
    }
    if (open.empty()) break;
    if (poll(open.data(), open.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << strerror(errno);
      break;
    }
    for (const pollfd& ready : open) {
      if (ready.revents == 0) continue;
      int* fd = ready.fd == out_ ? &out_ : &err_;
      std::string* text = ready.fd == out_ ? &result.out : &result.err;
      char buffer[4096];
      ssize_t n = read(*fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // At end of file, or on an error other than EINTR, the pipe is closed and its member set
        // to -1, which leaves it out of the next poll.
        close(*fd);
        *fd = -1;
      }
    }
  }
  for (int* fd : {&out_, &err_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (pid_ > 0) {
    WaitFor(pid_, &result);
    pid_ = -1;
  }
  return result;
}

ProcessResult RunProcess(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args, const ProcessOptions& options) {
  return Process(path, argv0, args, options).Wait();
}

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kFifo:
      return "FIFO";
    case FileKind::kSocket:
      return "socket";
    case FileKind::kFolder:
      return "folder";
    case FileKind::kLink:
      return "symbolic link";
    case FileKind::kDevice:
      return "device";
  }
  return "?";
}

bool MakeFileOfKind(FileKind kind, const std::string& path, const std::string& linkTarget) {
  // Clears an old file or link out of the way. unlink does not remove a folder, so one at this
  // path makes the creation below fail and the result false.
  unlink(path.c_str());
  switch (kind) {
    case FileKind::kFifo:
      return mkfifo(path.c_str(), 0666) == 0;
    case FileKind::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The path must fit together with its terminating null, which the memcpy below copies too.
      if (path.size() >= sizeof address.sun_path) return false;
      memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      // bind is what creates the socket file.
      const bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);  // the socket file stays
      return made;
    }
    case FileKind::kFolder:
      return mkdir(path.c_str(), 0777) == 0;
    case FileKind::kLink:
      return symlink(linkTarget.c_str(), path.c_str()) == 0;
    case FileKind::kDevice:
      // Making a device node takes privileges, so a user other than root gets false without an
      // attempt.
      return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  }
  return false;
}

// Reports a symbolic link as a link, not as its target's type. A missing path gives 0 and does not
// fail the test.
mode_t FileType(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

std::string AccessListAttribute(const std::vector<AccessEntry>& entries) {
  std::string attr;
  auto put = [&attr](uint32_t value, int bytes) {
    // Writes the lowest byte first whatever the machine's byte order. The entry {0x02, 7, 65534}
    // becomes 02 00 07 00 fe ff 00 00, so five entries after the 4-byte header make 44 bytes.
    for (int i = 0; i < bytes; ++i) attr.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(2, 4);
  for (const AccessEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.perm, 2);
    put(entry.id, 4);
  }
  return attr;
}

std::vector<AccessEntry> AccessListGrantingNobody() {
  // Marks entries that name no particular id. Keep the entries in this order: Linux rejects an
  // access list whose entries are out of sequence.
  constexpr uint32_t kUndefinedId = 0xFFFFFFFF;
  return {{0x01, 7, kUndefinedId},
          {0x02, 7, 65534},
          {0x04, 5, kUndefinedId},
          {0x10, 7, kUndefinedId},
          {0x20, 5, kUndefinedId}};
}

// Returns the errno value itself, so a caller can tell a file system without access lists from
// another failure. Flags of 0 create the attribute or replace an existing one.
int SetAccessList(const std::string& path, const std::vector<AccessEntry>& entries) {
  const std::string attr = AccessListAttribute(entries);
  return setxattr(path.c_str(), "system.posix_acl_access", attr.data(), attr.size(), 0) == 0
             ? 0
             : errno;
}
