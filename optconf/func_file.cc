// Reading of the function file into the option table and the list of
// user-defined label formats.
#include "optconf/func_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/regular_file.h"
#include "optconf/error_report.h"
#include "optconf/line_reader.h"

namespace {

// An open file descriptor, closed when it goes.
class InputFile {
 public:
  explicit InputFile(int fd) : fd_(fd) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(fd_); }

 private:
  int fd_;
};

constexpr char kSelectionHeader[] = "[SelectionItem]";
// The shortest line that holds a label entry: the identifier, "/" and the
// line end. A file of n bytes holds at most n / kMinEntryLine entries.
constexpr size_t kMinEntryLine = kLabelIdLength + 2;
// The most entries the list is sized for in advance: the size of a file
// says how many entries it can hold, not how many it holds (a file of holes
// costs a user a few KiB of disk), so beyond this the list grows as the
// entries come.
constexpr size_t kMaxReservedEntries = size_t{1} << 18;
// The file is read in blocks of this size.
constexpr size_t kReadBlockSize = 64 * 1024;
// The longest piece of a line, as LinePieces gives it to a buffer of
// kLineBufferSize bytes.
constexpr size_t kMaxPiece = kLineBufferSize - 1;

// The function file cut into the pieces LinePieces would read from it into
// a buffer of kLineBufferSize bytes (lines of at most kMaxPiece bytes, line
// end included, longer lines in pieces of kMaxPiece bytes), the whole line
// bounded by kMaxLineLength in the same way. The file is read in large
// blocks and the pieces are looked at where they lie, so that the many
// label lines are neither copied nor read a byte at a time.
class PieceScanner {
 public:
  explicit PieceScanner(int fd)
      : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kReadBlockSize + kMaxPiece)) {}

  // The text of the next piece: its bytes up to its line feed or up to the
  // first NUL before it, as a C text in the piece would end. False at the
  // end of the file, on a read error and once a line has passed
  // kMaxLineLength.
  bool Next(std::string_view* text) {
    if (tooLong_) return false;
    size_t available = static_cast<size_t>(end_ - next_);
    const char* lineFeed =
        static_cast<const char*>(memchr(next_, '\n', std::min(available, kMaxPiece)));
    while (lineFeed == nullptr && available < kMaxPiece && !atEnd_) {
      Fill();
      available = static_cast<size_t>(end_ - next_);
      lineFeed = static_cast<const char*>(memchr(next_, '\n', std::min(available, kMaxPiece)));
    }
    if (available == 0) return false;
    const char* piece = next_;
    size_t size = 0;
    bool lineGoesOn = false;
    if (lineFeed != nullptr) {
      size = static_cast<size_t>(lineFeed - piece) + 1;
    } else {
      lineGoesOn = available >= kMaxPiece;
      size = std::min(available, kMaxPiece);
    }
    next_ += size;
    const size_t textSize = lineFeed != nullptr ? size - 1 : size;
    const char* nul = static_cast<const char*>(memchr(piece, '\0', textSize));
    *text = std::string_view(piece, nul != nullptr ? static_cast<size_t>(nul - piece) : textSize);
    const size_t length = lineLength_ + (lineGoesOn ? kMaxPiece : text->size());
    if (length > kMaxLineLength) {
      tooLong_ = true;
      return false;
    }
    lineLength_ = lineGoesOn ? length : 0;
    return true;
  }

  // The bytes read ahead and not yet given as pieces, after reading the
  // first block when none are.
  std::string_view Peek() {
    if (next_ == end_ && !atEnd_) Fill();
    return std::string_view(next_, static_cast<size_t>(end_ - next_));
  }

  // True when reading stopped on a read error or on a line too long.
  bool failed() const { return tooLong_ || readError_; }
  // True when the next Next() may read on and so move the bytes of the
  // pieces it has given: before it, their texts are still in place.
  bool MayMove() const { return static_cast<size_t>(end_ - next_) < kMaxPiece; }

 private:
  // Keeps the unread bytes, fewer than kMaxPiece, at the start of the
  // buffer and reads the next block behind them.
  void Fill() {
    const size_t kept = static_cast<size_t>(end_ - next_);
    memmove(buffer_.get(), next_, kept);
    next_ = buffer_.get();
    end_ = next_ + kept;
    for (;;) {
      const ssize_t n = read(fd_, end_, kReadBlockSize);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) end_ += n;
      if (n < 0) readError_ = true;
      atEnd_ = n <= 0;
      return;
    }
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  char* next_ = buffer_.get();
  char* end_ = buffer_.get();
  size_t lineLength_ = 0;  // bytes of the current line in earlier pieces
  bool atEnd_ = false;
  bool readError_ = false;
  bool tooLong_ = false;
};

void AllowItem(RcParam* pParam, std::string_view item) {
  for (int i = 0; i < pParam->choiceCount && i < kMaxChoices; ++i) {
    if (item == pParam->choiceNames[i]) {
      pParam->allowed[i] = 1;
      return;
    }
  }
}

// Reads a range bound as strtol does; false when it does not fit the
// 16-bit field, which would otherwise hold a different number.
bool ReadBound(const char* pszText, int16_t* bound) {
  long number = strtol(pszText, nullptr, 10);
  if (number < INT16_MIN || number > INT16_MAX) return false;
  *bound = static_cast<int16_t>(number);
  return true;
}

}  // namespace

void EntrySelectRange(int index, const char* pszValue, RcInfo* pRcInfo) {
  if (pszValue[0] == '\0' || pszValue[1] != '"') return;
  const char* tilde = strchr(pszValue + 1, '~');
  if (tilde == nullptr || strchr(tilde + 1, '"') == nullptr) return;
  // strtol stops at the "~" and at the closing quote, neither being a digit.
  int16_t first = 0;
  int16_t second = 0;
  if (!ReadBound(pszValue + 2, &first) || !ReadBound(tilde + 1, &second)) return;
  RcParam& param = pRcInfo->params[index];
  param.min = first < second ? first : second;
  param.max = first < second ? second : first;
}

void EntrySelectList(int index, const char* pszValue, RcInfo* pRcInfo) {
  RcParam* param = &pRcInfo->params[index];
  const char* item = pszValue + 1;
  for (;;) {
    if (const char* comma = strchr(item, ',')) {
      AllowItem(param, std::string_view(item, static_cast<size_t>(comma - item)));
      item = comma + 1;
      continue;
    }
    if (const char* brace = strchr(item, '}')) {
      AllowItem(param, std::string_view(item, static_cast<size_t>(brace - item)));
    }
    return;
  }
}

int LoadFuncFile(const char* pszPath, RcInfo* pRcInfo, CustomMediaList* pList, FILE* err) {
  const int fd = OpenRegularFile(pszPath, O_RDONLY);
  if (fd < 0) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  const InputFile file(fd);
  (void)KX_DEBUG_PRINT("LoadFuncFile: %s\n", pszPath);
  PieceScanner pieces(fd);
  // Sizing the list once spares it from growing its indices step by step,
  // and sizing it no larger than needed spares memory: as many entries as
  // the first block of the file has lines, in proportion to the file's
  // size and with some to spare, and no more than the file can hold.
  // Neither changes what is read.
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    const size_t size = static_cast<size_t>(st.st_size);
    const std::string_view first = pieces.Peek();
    size_t estimate = size / kMinEntryLine;
    if (!first.empty()) {
      const auto lines = static_cast<double>(std::count(first.begin(), first.end(), '\n'));
      const double proportion =
          lines * static_cast<double>(size) / static_cast<double>(first.size());
      estimate = std::min(estimate, static_cast<size_t>(proportion * 1.125) + 16);
    }
    pList->Reserve(pList->entries().size() + std::min(estimate, kMaxReservedEntries));
  }

  bool inSelection = false;
  char line[kLineBufferSize];
  char value[kLineBufferSize];
  // The label formats are added a few at a time, in their order; their
  // texts stay in the scanner's buffer until it moves them.
  CustomMediaPair pairs[kMaxCustomMediaPairs];
  size_t pairCount = 0;
  auto addPairs = [pList, &pairs, &pairCount] {
    AddCustomMediaPairs(pList, pairs, pairCount);
    pairCount = 0;
  };
  std::string_view text;
  for (;;) {
    if (pieces.MayMove()) addPairs();
    if (!pieces.Next(&text)) break;
    // Label formats count wherever they stand, comments included, and their
    // names keep their blanks: look for them before anything else.
    // ParseLabelEntry reads the entry at the first tag of the text.
    LabelEntry entry;
    if (ParseLabelEntry(text, Separator::kSlash, &entry)) {
      pairs[pairCount++] = CustomMediaPair{entry.name, entry.id};
      if (pairCount == kMaxCustomMediaPairs) addPairs();
    }
    // Outside the selection section only its header counts, and a line
    // that does not start with "[", blanks aside, cannot be the header.
    if (!inSelection) {
      const size_t start = text.find_first_not_of(" \t");
      if (start == std::string_view::npos || text[start] != '[') continue;
    }
    memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
    RemoveBlanks(line);
    if (line[0] == '\0' || line[0] == '#') continue;
    if (line[0] == '[' || !inSelection) {
      inSelection = strcmp(line, kSelectionHeader) == 0;
      continue;
    }
    const int index = GetParamIndexByKey(pRcInfo, line, value, sizeof value);
    if (index < 0 || value[0] != '{') continue;
    const ParamType type = GetParamType(index, pRcInfo);
    if (type == PARAM_CHOICE) {
      EntrySelectList(index, value, pRcInfo);
    } else if (type == PARAM_NUMERIC) {
      EntrySelectRange(index, value, pRcInfo);
    }
  }
  addPairs();
  if (pieces.failed()) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  return ERR_NONE;
}
