// The fuzz targets' scratch folder and file helpers.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Set once by ScratchDir and not deleted, so that RemoveScratch can still read the path while the
// process exits.
std::string* scratch = nullptr;

// remove takes files and empty folders alike; a result other than 0 makes nftw stop its walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path) == 0 ? 0 : -1;
}

void RemoveScratch() {
  // FTW_DEPTH visits a folder after its contents, when remove can delete it; FTW_PHYS keeps the
  // walk from following symbolic links out of the folder.
  if (scratch != nullptr) nftw(scratch->c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void Die(const char* what, const std::string& path) {
  // Saved first, since later library calls may change errno.
  const int error = errno;
  fprintf(stderr, "fuzz support: %s %s: %s\n", what, path.c_str(), strerror(error));
  abort();
}

void PrintEscaped(const char* label, std::string_view text) {
  fprintf(stderr, "%s (%zu bytes): \"", label, text.size());
  for (const char c : text) {
    // Without the cast, a signed char of 0x80 would widen to a negative int and print as
    // \xFFFFFF80.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      fputs("\\n", stderr);
    } else if (byte == '\\' || byte == '"') {
      fprintf(stderr, "\\%c", c);
    } else if (byte < 0x20 || byte >= 0x7F) {
      fprintf(stderr, "\\x%02X", byte);
    } else {
      fputc(c, stderr);
    }
  }
  fputs("\"\n", stderr);
}

// Comment lines of 64 bytes and one shorter one, size bytes in all.
std::string Filler(size_t size) {
  std::string filler;
  filler.reserve(size);
  while (size - filler.size() >= 64) filler.append("#").append(62, '-').append("\n");
  // The rest is 1 to 63 bytes: for size 65436, 1022 full lines take 65408 and the last is 27 "#"
  // and a line feed. A rest of 1 gives the line feed alone.
  if (filler.size() < size) filler.append(size - filler.size() - 1, '#').append("\n");
  return filler;
}

}  // namespace

const std::string& ScratchDir() {
  if (scratch != nullptr) return *scratch;
  struct stat st {};
  const char* base = "/dev/shm";
  if (stat(base, &st) != 0 || !S_ISDIR(st.st_mode) || access(base, W_OK) != 0) {
    base = getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
  }
  std::string pattern = std::string(base) + "/kx-fuzz-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so pattern is the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) Die("cannot make a folder like", pattern);
  scratch = new std::string(pattern);
  // Registered once, as later calls return early. abort runs no exit handlers, so the folder stays
  // behind after Die or FuzzFail.
  atexit(RemoveScratch);
  return *scratch;
}

std::string ScratchPath(std::string_view name) {
  std::string path = ScratchDir();
  path += '/';
  path += name;
  return path;
}

const TreeFolder& ScratchFolder() {
  static const TreeFolder* folder = [] {
    auto* opened = new TreeFolder;
    FileError failure;
    if (!opened->OpenPath(ScratchDir(), &failure)) Die("cannot open", ScratchDir());
    return opened;
  }();
  return *folder;
}

void WriteWholeFile(const std::string& path, std::string_view contents) {
  // An existing file is emptied and keeps its mode; 0644, less the umask, applies only to a new
  // one. O_NOFOLLOW makes a symbolic link at the path an error.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) Die("cannot create", path);
  size_t done = 0;
  // write may take fewer bytes than asked, so each round goes on from done. Empty contents skip
  // the loop and leave an empty file.
  while (done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die("cannot write", path);
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) Die("cannot close", path);
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) Die("cannot open", path);
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Die("cannot read", path);
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return contents;
}

void MakeFolders(const std::string& path) {
  // The search starts at 1 to pass over a leading "/": "/a/b" makes "/a", then "/a/b". Folders
  // already there are accepted.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) Die("cannot make", part);
    if (slash == std::string::npos) return;
  }
}

void FuzzFail(const char* what, std::string_view expected, std::string_view actual) {
  fprintf(stderr, "\n== property broken: %s\n", what);
  if (!expected.empty() || !actual.empty()) {
    PrintEscaped("expected", expected);
    PrintEscaped("actual  ", actual);
  }
  abort();
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into text, whose bytes must outlive them. "a\nb" gives "a\n" and "b"; empty
  // text gives no lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

std::string_view TakeLine(std::string_view* input) {
  const size_t end = input->find('\n');
  // An empty result can also mean an empty line, so callers that loop test *input instead.
  if (end == std::string_view::npos) return std::exchange(*input, std::string_view());
  const std::string_view head = input->substr(0, end);
  input->remove_prefix(end + 1);
  return head;
}

std::string FileFromInput(std::string_view input) {
  constexpr size_t kReadBlock = 64 * 1024;
  if (input.size() < 3 || static_cast<uint8_t>(input[0]) != 0xFB) return std::string(input);
  // Bytes 0x04 0x64 make 1124, so before is 100 and the filler 65436 bytes long. The remainder
  // stays below 1024, so the subtraction from kReadBlock cannot wrap.
  const size_t before =
      (static_cast<uint8_t>(input[1]) << 8 | static_cast<uint8_t>(input[2])) % 1024;
  return Filler(kReadBlock - before).append(input.substr(3));
}
