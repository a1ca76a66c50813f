// The page-size helper: takes the page size that a job requests from the
// leading "PageSize" lines of a file and answers the filter script with the
// pstops command that fits that page onto the label, or with a plain copy.
#include "pagefit/pagefit.h"

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int kArgumentCount = 10;

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr std::string_view kPageSizeTag = "PageSize";

// The room kept for the text between the brackets; two page dimensions take
// a few bytes, and a line of any length must not take memory of its length.
constexpr size_t kMaxBracketText = 64 * 1024;

// What the scan keeps of one line: whether it holds "PageSize", and the
// text between its first "[" and the first "]" after that, from which alone
// the page size is read (at most kMaxBracketText bytes of it).
struct LineFacts {
  bool hasPageSize = false;
  bool opened = false;  // a "[" was seen
  bool closed = false;  // and a "]" after it
  std::string bracketText;
};

enum class ReadResult { kLine, kEnd, kError };

// Reads one line, however long it is, up to and including its line feed:
// reading a long line in pieces would make each piece count as a line of
// its own and change which lines form the leading run. Only its facts are
// kept. kEnd means no byte was left; kError means the stream failed, even
// after part of a line.
ReadResult ReadLine(FILE* file, LineFacts* facts) {
  *facts = LineFacts();
  size_t matched = 0;  // bytes of kPageSizeTag matched so far
  bool any = false;
  int c;
  while ((c = getc(file)) != EOF) {
    any = true;
    if (c == '\n') return ReadResult::kLine;
    const char byte = static_cast<char>(c);
    if (!facts->hasPageSize) {
      // The tag's first letter occurs in it only once, so a mismatch can
      // restart the match only at that letter.
      matched = byte == kPageSizeTag[matched] ? matched + 1 : (byte == kPageSizeTag[0] ? 1 : 0);
      facts->hasPageSize = matched == kPageSizeTag.size();
    }
    if (!facts->opened) {
      facts->opened = byte == '[';
    } else if (!facts->closed) {
      if (byte == ']') {
        facts->closed = true;
      } else if (facts->bracketText.size() < kMaxBracketText) {
        facts->bracketText.push_back(byte);
      }
    }
  }
  if (ferror(file)) return ReadResult::kError;
  return any ? ReadResult::kLine : ReadResult::kEnd;
}

// Sets *found to the facts of the last line of the run of lines at the start
// of the file at path that all contain "PageSize" (no page size when the
// first line lacks it). Returns 0, -1 when the file cannot be opened, or -2
// when reading fails: a size taken from half a file could be the wrong one.
int FindPageSizeLine(const char* path, LineFacts* found) {
  *found = LineFacts();
  File file(fopen(path, "rb"));
  if (!file) return -1;
  LineFacts line;
  for (;;) {
    ReadResult result = ReadLine(file.get(), &line);
    if (result == ReadResult::kError) return -2;
    if (result == ReadResult::kEnd) return 0;
    if (!line.hasPageSize) return 0;
    std::swap(*found, line);
  }
}

// Reads width and height from the bracketed text of the line. A number that
// cannot be read leaves its variable as it was.
void ParsePageSize(const LineFacts& line, float* w, float* h) {
  if (!line.closed) return;
  // The count of numbers read is not needed: a missing one keeps its value.
  (void)sscanf(line.bracketText.c_str(), "%f %f", w, h);
}

// printf into a string of whatever length the result needs. Returns false
// when the text cannot be formatted.
[[gnu::format(printf, 2, 3)]] bool FormatText(std::string* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  bool ok = length >= 0;
  if (ok) {
    text->resize(static_cast<size_t>(length));
    ok = vsnprintf(text->data(), text->size() + 1, format, args) == length;
  }
  va_end(args);
  return ok;
}

}  // namespace

int RunPagefit(int argc, char* const argv[], FILE* out, FILE* err) {
  if (argc != kArgumentCount + 1) return 0;
  double x = strtod(argv[6], nullptr);

  LineFacts line;
  if (FindPageSizeLine(argv[10], &line) != 0) {
    fprintf(err, "ERROR:pagefit terminates.\n");
    return 0;
  }
  float w = 0;
  float h = 0;
  ParsePageSize(line, &w, &h);

  // The answer is built whole before anything is written, so that the
  // filter script never reads a cut command line.
  std::string text;
  bool formatted;
  if (w == 0 && h == 0) {
    formatted = FormatText(&text, "PSCOMMAND=cp\nCMDARGV=-f %s %s", argv[8], argv[9]);
  } else {
    double shift = (x / 300 + static_cast<double>(h) / -72) + 0.11811023622047245;
    formatted =
        FormatText(&text, "PSCOMMAND=%s\nCMDARGV=-w%f -h%f 1:0@1.0(%fin,%fin) %s %s", argv[7],
                   static_cast<double>(w), static_cast<double>(h), -0.06, shift, argv[8], argv[9]);
  }
  std::string answer;
  if (formatted) formatted = FormatText(&answer, "%s\n", text.c_str());
  if (!formatted || fwrite(answer.data(), 1, answer.size(), out) != answer.size() ||
      fflush(out) != 0) {
    fprintf(err, "ERROR:pagefit terminates.\n");
  }
  return 0;
}
