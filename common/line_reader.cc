// Buffered, bounded line reading by either rule.
#include "common/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/hooks.h"

// Cuts a file into lines or pieces inside one buffer and hands out views into it. Next looks for a
// line feed among the unread bytes from next_ to end_ and calls Fill for more until it finds one,
// has limit bytes or meets the end. Fill moves the unread bytes to the front of the buffer or into
// a larger one, so earlier views end there. A failure is kept in error_, and once stopped_ is set
// later calls deliver nothing.
LineReader::LineReader(int fd, LineRule rule, size_t pieceSize)
    : fd_(fd), rule_(rule), pieceSize_(pieceSize) {
  assert(rule != LineRule::kPieces || (pieceSize >= 1 && pieceSize < kLineBufferSize));
}

LineReader::~LineReader() { free(buffer_); }

bool LineReader::Next(std::string_view* line) {
  KX_TRACE("common", "LineReader::Next");
  if (stopped_) return false;
  const bool whole = rule_ == LineRule::kWholeLines;
  // One byte past the longest line tells a line that reaches the limit
  // from one that passes it.
  const size_t limit = whole ? kMaxLineLength + 1 : pieceSize_;
  size_t available = static_cast<size_t>(end_ - next_);
  const char* lineFeed =
      available > 0 ? static_cast<const char*>(memchr(next_, '\n', std::min(available, limit)))
                    : nullptr;
  // A last line without a line feed leaves this loop through atEnd_. A failed read under kPieces
  // does too, so the bytes read before it still go out below.
  while (lineFeed == nullptr && available < limit && !atEnd_) {
    if (!Fill()) return false;
    available = static_cast<size_t>(end_ - next_);
    lineFeed = available > 0
                   ? static_cast<const char*>(memchr(next_, '\n', std::min(available, limit)))
                   : nullptr;
  }
  if (stopped_ || available == 0) return false;
  const char* start = next_;
  size_t size = 0;
  bool lineGoesOn = false;
  if (lineFeed != nullptr) {
    size = static_cast<size_t>(lineFeed - start) + 1;
  } else {
    // With pieceSize 4, "abcdef\n" gives "abcd" with lineLength_ 4, then "ef" with length 6 and
    // lineLength_ back at 0. "abcd\n" gives "abcd" and then an empty piece.
    lineGoesOn = available >= limit;
    size = std::min(available, limit);
  }
  if (whole) {
    if (size > kMaxLineLength) {
      error_ = kLineTooLongError;
      stopped_ = true;
      return false;
    }
    next_ += size;
    *line = std::string_view(start, size);
    return true;
  }
  next_ += size;
  const size_t textSize = lineFeed != nullptr ? size - 1 : size;
  *line = std::string_view(start, std::min(textSize, static_cast<size_t>(nul_ - start)));
  // The NUL lay in the bytes just passed, so the next one is looked up before another piece is cut
  // against nul_.
  if (nul_ < next_) FindNul();
  const size_t length = lineLength_ + (lineGoesOn ? pieceSize_ : line->size());
  if (length > kMaxLineLength) {
    error_ = kLineTooLongError;
    stopped_ = true;
    return false;
  }
  lineLength_ = lineGoesOn ? length : 0;
  return true;
}

bool LineReader::Fill() {
  const size_t kept = static_cast<size_t>(end_ - next_);
  if (kept == capacity_) {
    // Whole lines need room for the longest line and one byte more; pieces
    // never more than a block and the unread bytes of one piece.
    const size_t capacity =
        capacity_ == 0 ? kReadBlockSize + (rule_ == LineRule::kPieces ? kLineBufferSize : 0)
                       : std::min(capacity_ * 2, kMaxLineLength + 1);
    // When realloc fails, the old block stays in buffer_ for the destructor to free. When it
    // succeeds the block may have moved, so next_ and end_ are set again from their offsets.
    char* grown = static_cast<char*>(realloc(buffer_, capacity));
    if (grown == nullptr) {
      error_ = ENOMEM;
      stopped_ = true;
      return false;
    }
    next_ = grown + (next_ - buffer_);
    end_ = grown + (end_ - buffer_);
    buffer_ = grown;
    capacity_ = capacity;
  }
  if (next_ != buffer_) {
    memmove(buffer_, next_, kept);
    next_ = buffer_;
    end_ = buffer_ + kept;
  }
  for (;;) {
    const ssize_t n = read(fd_, end_, capacity_ - kept);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      end_ += n;
      readBytes_ += static_cast<size_t>(n);
      if (readBytes_ > static_cast<size_t>(kMaxTreeFileSize)) {
        error_ = EFBIG;
        stopped_ = true;
        return false;
      }
    }
    if (n < 0) {
      error_ = errno;
      // A line cut short by a failed read is no whole line.
      stopped_ = rule_ == LineRule::kWholeLines;
    }
    atEnd_ = n <= 0;
    break;
  }
  if (rule_ == LineRule::kPieces) FindNul();
  return true;
}

void LineReader::FindNul() {
  const void* nul = memchr(next_, '\0', static_cast<size_t>(end_ - next_));
  nul_ = nul != nullptr ? static_cast<const char*>(nul) : end_;
}
