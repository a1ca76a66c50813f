// Buffered, bounded line reader of mediactl.
#include "mediactl/line_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/hooks.h"
#include "common/regular_file.h"

namespace {

constexpr size_t kFirstBufferSize = 64 * 1024;
// Room for the longest line and one byte more, which tells a line that
// reaches the limit from one that passes it.
constexpr size_t kLargestBufferSize = kMaxLineLength + 1;

}  // namespace

bool LineReader::Next(std::string_view* line) {
  KX_TRACE("mediactl", "LineReader::Next");
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const size_t available = end_ - begin_;
    const void* lineEnd = available > 0 ? memchr(start, '\n', available) : nullptr;
    if (lineEnd != nullptr || (atEnd_ && available > 0)) {
      const size_t length = lineEnd != nullptr
                                ? static_cast<size_t>(static_cast<const char*>(lineEnd) - start) + 1
                                : available;
      if (length > kMaxLineLength) {
        error_ = kLineTooLongError;
        return false;
      }
      *line = std::string_view(start, length);
      begin_ += length;
      return true;
    }
    if (error_ != 0 || atEnd_) return false;
    // The line goes on past what has been read: keep its start and read on.
    if (begin_ > 0) {
      memmove(buffer_.data(), start, available);
      begin_ = 0;
      end_ = available;
    }
    if (end_ == buffer_.size()) {
      if (buffer_.size() >= kLargestBufferSize) {
        error_ = kLineTooLongError;
        return false;
      }
      buffer_.resize(std::clamp(buffer_.size() * 2, kFirstBufferSize, kLargestBufferSize));
    }
    const ssize_t count = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (count < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (count == 0) {
      atEnd_ = true;
    } else {
      end_ += static_cast<size_t>(count);
    }
  }
}
