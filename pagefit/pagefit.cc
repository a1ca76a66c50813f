// The page-size helper: takes the page size that a job requests from the
// leading "PageSize" lines of a file and answers the filter script with the
// pstops command that fits that page onto the label, or with a plain copy.
#include "pagefit/pagefit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/file_error.h"
#include "common/regular_file.h"

// The program needs nothing of the C++ runtime library: no containers, no
// exceptions, no streams, so that it starts as fast as a C program (see the
// build file). Its buffers are arrays and the C library's.

namespace {

constexpr int kArgumentCount = 10;

constexpr char kPageSizeTag[] = "PageSize";
constexpr size_t kPageSizeTagLength = sizeof kPageSizeTag - 1;

// The most of the page-size file that is read: the first MiB, the longest
// line the administration tools take. The filter writes one line of at most
// 64 KiB there; a larger file is answered as if it ended here, so a file of
// any size, sparse or not, costs what a small one does.
constexpr long kMaxSizeFileBytes = 1024 * 1024;

// The room kept for the text between the brackets; two page dimensions take
// a few bytes, and a line of any length must not take memory of its length.
constexpr size_t kMaxBracketText = 64 * 1024;

// What the scan keeps of one line: whether it holds "PageSize", and the
// text between its first "[" and the first "]" after that, from which alone
// the page size is read (at most kMaxBracketText bytes of it).
struct LineFacts {
  bool hasPageSize;
  bool opened;  // a "[" was seen
  bool closed;  // and a "]" after it
  size_t bracketLength;
  char bracketText[kMaxBracketText + 1];  // ended after bracketLength bytes
};

enum class ReadResult { kLine, kEnd, kError };

// Reads one line, however long it is, up to and including its line feed:
// reading a long line in pieces would make each piece count as a line of
// its own and change which lines form the leading run. Only its facts are
// kept. At most *budget bytes are read, and those read are taken from it:
// where it runs out, the file counts as ending. kEnd means no byte was
// left; kError means the stream failed, even after part of a line.
ReadResult ReadLine(FILE* file, long* budget, LineFacts* facts) {
  facts->hasPageSize = false;
  facts->opened = false;
  facts->closed = false;
  facts->bracketLength = 0;
  size_t matched = 0;  // bytes of kPageSizeTag matched so far
  bool any = false;
  int c = EOF;
  while (*budget > 0 && (c = getc(file)) != EOF) {
    --*budget;
    any = true;
    if (c == '\n') break;
    const char byte = static_cast<char>(c);
    if (!facts->hasPageSize) {
      // The tag's first letter occurs in it only once, so a mismatch can
      // restart the match only at that letter.
      matched = byte == kPageSizeTag[matched] ? matched + 1 : (byte == kPageSizeTag[0] ? 1 : 0);
      facts->hasPageSize = matched == kPageSizeTagLength;
    }
    if (!facts->opened) {
      facts->opened = byte == '[';
    } else if (!facts->closed) {
      if (byte == ']') {
        facts->closed = true;
      } else if (facts->bracketLength < kMaxBracketText) {
        facts->bracketText[facts->bracketLength++] = byte;
      }
    }
  }
  facts->bracketText[facts->bracketLength] = '\0';
  if (c == '\n') return ReadResult::kLine;
  if (c == EOF && ferror(file)) return ReadResult::kError;
  return any ? ReadResult::kLine : ReadResult::kEnd;
}

// Opens path for reading without blocking, and only when it is a regular
// file: a FIFO would hold the job up for ever, and a device such as
// /dev/zero would answer without end. A symbolic link is not followed: the
// filter writes the file itself, and a link in its place is no file of the
// job's. nullptr with errno set when it cannot: ELOOP for a link, EISDIR for
// a folder, EINVAL for anything else that is no regular file.
FILE* OpenSizeFile(const char* path) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

// The facts of the lines read: the line being read and the last one of the
// leading run, in two slots that trade places instead of being copied.
struct LineScan {
  LineFacts slots[2];
  LineFacts* found;  // nullptr: no line of the run yet
};

// Sets scan->found to the facts of the last line of the run of lines at the
// start of the file at path that all contain "PageSize" (nullptr when the
// first line lacks it). Returns 0, -1 when the file cannot be opened or is
// no regular file, or -2 when reading fails: a size taken from half a file
// could be the wrong one. On failure *failure holds the path and the error.
int FindPageSizeLine(const char* path, LineScan* scan, FileError* failure) {
  scan->found = nullptr;
  FILE* file = OpenSizeFile(path);
  if (file == nullptr) {
    Fail(failure, path, errno);
    return -1;
  }
  int status = 0;
  long budget = kMaxSizeFileBytes;
  for (int next = 0;; next = 1 - next) {
    // The slot not holding the run's last line takes the next line.
    LineFacts* line = &scan->slots[next];
    const ReadResult result = ReadLine(file, &budget, line);
    if (result == ReadResult::kError) {
      Fail(failure, path, errno);
      status = -2;
    }
    if (result != ReadResult::kLine || !line->hasPageSize) break;
    scan->found = line;
  }
  fclose(file);
  return status;
}

// Reads width and height from the bracketed text of the line. A number that
// cannot be read leaves its variable as it was.
void ParsePageSize(const LineFacts& line, float* w, float* h) {
  if (!line.closed) return;
  // The count of numbers read is not needed: a missing one keeps its value.
  (void)sscanf(line.bracketText, "%f %f", w, h);
}

// Formats the answer whole and writes it to out. Returns 0, or the error
// number of what failed when it cannot be formatted or written.
[[gnu::format(printf, 2, 3)]] int WriteAnswer(FILE* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = vsnprintf(nullptr, 0, format, measure);
  int error = length < 0 ? errno : 0;
  va_end(measure);
  char* text = length >= 0 ? static_cast<char*>(malloc(static_cast<size_t>(length) + 1)) : nullptr;
  if (text == nullptr && error == 0) error = ENOMEM;
  if (text != nullptr && vsnprintf(text, static_cast<size_t>(length) + 1, format, args) != length) {
    error = errno != 0 ? errno : EOVERFLOW;
  }
  va_end(args);
  // The answer is built whole before anything is written, so that the
  // filter script never reads a cut command line.
  if (error == 0 &&
      (fwrite(text, 1, static_cast<size_t>(length), out) != static_cast<size_t>(length) ||
       fflush(out) != 0)) {
    error = errno != 0 ? errno : EIO;
  }
  free(text);
  return error;
}

}  // namespace

int RunPagefit(int argc, char* const argv[], FILE* out, FILE* err) {
  if (argc != kArgumentCount + 1) return 0;
  double x = strtod(argv[6], nullptr);
  const char* programName = argv[0];

  // The facts of a line keep up to 64 KiB of it: too much for the stack.
  LineScan* scan = static_cast<LineScan*>(malloc(sizeof(LineScan)));
  FileError failure;
  if (scan == nullptr) Fail(&failure, argv[10], ENOMEM);
  if (scan == nullptr || FindPageSizeLine(argv[10], scan, &failure) != 0) {
    free(scan);
    // The reason first: the spooler keeps a filter's standard error in the
    // job's log.
    ReportFileError(err, ProgramDisplayName(programName), failure);
    fprintf(err, "ERROR:pagefit terminates.\n");
    return 0;
  }
  float w = 0;
  float h = 0;
  if (scan->found != nullptr) ParsePageSize(*scan->found, &w, &h);
  free(scan);

  int error;
  if (w == 0 && h == 0) {
    error = WriteAnswer(out, "PSCOMMAND=cp\nCMDARGV=-f %s %s\n", argv[8], argv[9]);
  } else {
    double shift = (x / 300 + static_cast<double>(h) / -72) + 0.11811023622047245;
    error =
        WriteAnswer(out, "PSCOMMAND=%s\nCMDARGV=-w%f -h%f 1:0@1.0(%fin,%fin) %s %s\n", argv[7],
                    static_cast<double>(w), static_cast<double>(h), -0.06, shift, argv[8], argv[9]);
  }
  if (error != 0) {
    PutShown(err, ProgramDisplayName(programName));
    fprintf(err, ": cannot write the answer: %s\n", strerror(error));
    fprintf(err, "ERROR:pagefit terminates.\n");
  }
  return 0;
}
