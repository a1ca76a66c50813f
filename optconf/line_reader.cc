// Piecewise line reading and blank removal.
#include "optconf/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "common/regular_file.h"

// Cuts a descriptor's text into lines, or into pieces of pieceSize_ bytes where a line is longer,
// all from one buffer. Next takes each piece from between next_ and end_ and calls Fill while it
// lacks both a line feed and a full piece. Each text points into that buffer, so it must be used
// before Next is called again.
LinePieces::LinePieces(int fd, size_t pieceSize)
    : fd_(fd), pieceSize_(pieceSize), next_(buffer_), end_(buffer_), nul_(buffer_) {
  assert(pieceSize >= 1 && pieceSize < kLineBufferSize);
}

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
    // With pieceSize_ 4, "abcd\n" comes out as "abcd" and then an empty text, since the line feed
    // lies beyond the first piece.
    lineGoesOn = available >= pieceSize_;
    size = std::min(available, pieceSize_);
  }
  next_ += size;
  const size_t textSize = lineFeed != nullptr ? size - 1 : size;
  *text = std::string_view(piece, std::min(textSize, static_cast<size_t>(nul_ - piece)));
  if (nul_ < next_) FindNul();
  const size_t length = lineLength_ + (lineGoesOn ? pieceSize_ : text->size());
  if (length > kMaxLineLength) {
    tooLong_ = true;
    return false;
  }
  lineLength_ = lineGoesOn ? length : 0;
  return true;
}

void LinePieces::Fill() {
  const size_t kept = static_cast<size_t>(end_ - next_);
  // Fewer than pieceSize_ bytes are left here; moving them to the front makes room for a whole
  // block behind them.
  memmove(buffer_, next_, kept);
  next_ = buffer_;
  end_ = next_ + kept;
  for (;;) {
    const ssize_t n = read(fd_, end_, kReadBlockSize);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) end_ += n;
    if (n < 0) {
      readErrno_ = errno;
      readError_ = true;
    }
    // A read error ends the input as end of file does: bytes already buffered are still handed
    // out, and only readError_ tells the two apart.
    atEnd_ = n <= 0;
    FindNul();
    return;
  }
}

void LinePieces::FindNul() {
  const void* nul = memchr(next_, '\0', static_cast<size_t>(end_ - next_));
  nul_ = nul != nullptr ? static_cast<const char*>(nul) : end_;
}

// Works in place, as to never overtakes from.
char* RemoveBlanks(char* line) {
  char* to = line;
  for (const char* from = line; *from != '\0'; ++from) {
    if (*from != ' ' && *from != '\t') *to++ = *from;
  }
  *to = '\0';
  return line;
}
