// Line reading for optconf's function and settings
// files: lines in pieces of at most 1023 characters, and removal of the
// blanks and tabs that carry no meaning in them.
#ifndef KX_OPTCONF_LINE_READER_H_
#define KX_OPTCONF_LINE_READER_H_

#include <cstddef>
#include <string_view>

#include "common/regular_file.h"  // kLineTooLongError

// The line buffer of both files: lines of at most 1023 characters.
inline constexpr int kLineBufferSize = 1024;

// The lines of a file in pieces: a line of at most pieceSize bytes, its
// line end included, is one piece; a longer one comes in pieces of
// pieceSize bytes, each a line of its own, and the piece after them holds
// the rest. The whole line is bounded as well: a line with more than
// kMaxLineLength bytes (common/regular_file.h) before its line end marks a
// damaged file and ends the reading, so that a file that is one huge line
// is not walked to its end. The file is read in large blocks and a piece is
// looked at where it lies, so that many short lines are neither copied nor
// read a byte at a time.
class LinePieces {
 public:
  // Reads from fd, which the reader neither owns nor closes; pieceSize is 1
  // to kLineBufferSize - 1.
  explicit LinePieces(int fd, size_t pieceSize = kLineBufferSize - 1);
  LinePieces(const LinePieces&) = delete;
  LinePieces& operator=(const LinePieces&) = delete;

  // Sets *text to the text of the next piece: its bytes up to its line feed
  // or up to the first NUL before it, as a C text in the piece would end (a
  // carriage return is kept). The text stays in place until the next call.
  // Returns false at the end of the file, on a read error and once a line
  // has passed kMaxLineLength.
  bool Next(std::string_view* text);

  // True when reading stopped on a read error or on a line too long.
  bool failed() const { return tooLong_ || readError_; }

  // Why reading stopped when failed(): kLineTooLongError for a line too
  // long, otherwise the error number of the failed read; 0 when it did not.
  int error() const { return tooLong_ ? kLineTooLongError : readError_ ? readErrno_ : 0; }

 private:
  // Keeps the unread bytes, fewer than pieceSize_, at the start of the
  // buffer and reads the next block behind them.
  void Fill();
  // Sets nul_ to the first NUL from next_ on, or to end_.
  void FindNul();

  // The file is read in blocks of this size.
  static constexpr size_t kReadBlockSize = 64 * 1024;

  int fd_;
  size_t pieceSize_;
  char* next_;
  char* end_;
  // The first NUL of the bytes from next_ on, or end_: a text ends there, and
  // a file without NULs is searched for them once per block, not per line.
  const char* nul_;
  size_t lineLength_ = 0;  // bytes of the current line in earlier pieces
  bool atEnd_ = false;
  bool readError_ = false;
  int readErrno_ = 0;
  bool tooLong_ = false;
  // A block and the unread bytes before it, fewer than a piece.
  char buffer_[kReadBlockSize + kLineBufferSize];
};

// Removes every blank and tab from line in place, keeping the order of
// the other characters (carriage returns stay). Returns line.
char* RemoveBlanks(char* line);

#endif  // KX_OPTCONF_LINE_READER_H_
