// The line reader of mediactl and optconf, through which both read every
// text file of a model's tree. The file is read in large blocks and a line
// is looked at where it lies, so that many short lines are neither copied
// nor read a byte at a time. A line longer than kMaxLineLength
// (common/regular_file.h) ends the reading as a damaged file, so that
// memory stays bounded and a file that is one huge line is not walked to
// its end; so does a file that grows past kMaxTreeFileSize while it is
// read (the tree's files are others' to write). Built without the C++
// runtime: optconf links it.
#ifndef KX_COMMON_LINE_READER_H_
#define KX_COMMON_LINE_READER_H_

#include <cstddef>
#include <string_view>

#include "common/regular_file.h"  // kMaxLineLength, kLineTooLongError, kMaxTreeFileSize

// optconf's line buffer: lines, or pieces of them, of at most 1023
// characters and a C text's end.
inline constexpr int kLineBufferSize = 1024;

// How a reader cuts the file.
enum class LineRule {
  // mediactl's: each line whole, its line end "\n" included (a last line
  // without one comes as it is), so that it is copied unchanged and
  // matched as one.
  kWholeLines,
  // optconf's: a line of at most pieceSize bytes, its line end included,
  // is one piece; a longer one comes in pieces of pieceSize bytes, each a
  // line of its own, and the piece after them holds the rest. A piece's
  // text is its bytes up to its line feed or up to the first NUL before
  // it, as a C text in the piece would end (a carriage return is kept).
  kPieces,
};

class LineReader {
 public:
  // Reads from fd, which the reader neither owns nor closes, by rule;
  // pieceSize (kPieces only) is 1 to kLineBufferSize - 1.
  LineReader(int fd, LineRule rule, size_t pieceSize = kLineBufferSize - 1);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Sets *line to the next line or piece, as the rule cuts it. The view
  // stays valid until the next call. Returns false at the end of the file
  // and on failure, which error() tells apart; after a failure every call
  // returns false, except that kPieces still delivers what was read before
  // a failed read.
  bool Next(std::string_view* line);

  // 0 while reading and at the end; kLineTooLongError for a line longer
  // than kMaxLineLength, EFBIG once more than kMaxTreeFileSize bytes were
  // read, ENOMEM when the buffer for a line cannot be had, or the error
  // number of a failed read.
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }

 private:
  // Keeps the unread bytes at the start of the buffer, growing it when they
  // fill it, and reads behind them once; false when the buffer cannot grow.
  bool Fill();
  // Sets nul_ to the first NUL from next_ on, or to end_.
  void FindNul();

  // The file is read in blocks of this size.
  static constexpr size_t kReadBlockSize = 64 * 1024;

  int fd_;
  LineRule rule_;
  size_t pieceSize_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  char* next_ = nullptr;  // the first byte not yet delivered
  char* end_ = nullptr;   // the end of what has been read
  // kPieces: the first NUL of the bytes from next_ on, or end_; a file
  // without NULs is searched for them once per block, not per line.
  const char* nul_ = nullptr;
  size_t lineLength_ = 0;  // kPieces: bytes of the current line in earlier pieces
  size_t readBytes_ = 0;   // of the file, in all
  bool atEnd_ = false;
  bool stopped_ = false;  // nothing more is delivered
  int error_ = 0;
};

#endif  // KX_COMMON_LINE_READER_H_
