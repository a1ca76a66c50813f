// mediactl's line reader, through which it reads every text file
// of a model's tree. A line is delivered whole, with its line end, so that
// it is copied unchanged and matched as one. Lines are read through one
// buffer that the reader keeps from line to line, and a line longer than
// kMaxLineLength (common/regular_file.h) ends the reading as a damaged file:
// memory stays bounded whatever the file holds.
#ifndef KX_MEDIACTL_LINE_IO_H_
#define KX_MEDIACTL_LINE_IO_H_

#include <cstddef>
#include <string_view>
#include <vector>

class LineReader {
 public:
  // Reads from fd, which the reader neither owns nor closes.
  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Sets *line to the next line, its line end "\n" included; a last line
  // without a line end comes as it is. The view stays valid until the next
  // call. Returns false at the end of the file and on failure, which error()
  // tells apart: 0 at the end, kLineTooLongError for a line longer than
  // kMaxLineLength, or the error number of a failed read. After a failure
  // every call returns false.
  bool Next(std::string_view* line);
  int error() const { return error_; }

 private:
  int fd_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the first byte not yet delivered
  size_t end_ = 0;    // the end of what has been read
  bool atEnd_ = false;
  int error_ = 0;
};

#endif  // KX_MEDIACTL_LINE_IO_H_
