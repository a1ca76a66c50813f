// Piecewise line reading and blank removal.
#include "optconf/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/regular_file.h"

namespace {

// The file is read in blocks of this size.
constexpr size_t kReadBlockSize = 64 * 1024;

}  // namespace

LinePieces::LinePieces(int fd, size_t pieceSize)
    : fd_(fd),
      pieceSize_(pieceSize),
      buffer_(std::make_unique_for_overwrite<char[]>(kReadBlockSize + pieceSize)),
      next_(buffer_.get()),
      end_(buffer_.get()) {}

bool LinePieces::Next(std::string_view* text) {
  if (tooLong_) return false;
  size_t available = static_cast<size_t>(end_ - next_);
  const char* lineFeed =
      static_cast<const char*>(memchr(next_, '\n', std::min(available, pieceSize_)));
  while (lineFeed == nullptr && available < pieceSize_ && !atEnd_) {
    Fill();
    available = static_cast<size_t>(end_ - next_);
    lineFeed = static_cast<const char*>(memchr(next_, '\n', std::min(available, pieceSize_)));
  }
  if (available == 0) return false;
  const char* piece = next_;
  size_t size = 0;
  bool lineGoesOn = false;
  if (lineFeed != nullptr) {
    size = static_cast<size_t>(lineFeed - piece) + 1;
  } else {
    lineGoesOn = available >= pieceSize_;
    size = std::min(available, pieceSize_);
  }
  next_ += size;
  const size_t textSize = lineFeed != nullptr ? size - 1 : size;
  const char* nul = static_cast<const char*>(memchr(piece, '\0', textSize));
  *text = std::string_view(piece, nul != nullptr ? static_cast<size_t>(nul - piece) : textSize);
  const size_t length = lineLength_ + (lineGoesOn ? pieceSize_ : text->size());
  if (length > kMaxLineLength) {
    tooLong_ = true;
    return false;
  }
  lineLength_ = lineGoesOn ? length : 0;
  return true;
}

std::string_view LinePieces::Peek() {
  if (next_ == end_ && !atEnd_) Fill();
  return std::string_view(next_, static_cast<size_t>(end_ - next_));
}

void LinePieces::Fill() {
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

char* RemoveBlanks(char* pszLine) {
  char* to = pszLine;
  for (const char* from = pszLine; *from != '\0'; ++from) {
    if (*from != ' ' && *from != '\t') *to++ = *from;
  }
  *to = '\0';
  return pszLine;
}
