// Line reading for the print configuration tool's function and settings
// files: lines in pieces of at most 1023 characters, and removal of the
// blanks and tabs that carry no meaning in them.
#ifndef KX_OPTCONF_LINE_READER_H_
#define KX_OPTCONF_LINE_READER_H_

#include <cstddef>
#include <memory>
#include <string_view>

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
  // Reads from fd, which the reader neither owns nor closes; pieceSize is at
  // least 1.
  explicit LinePieces(int fd, size_t pieceSize = kLineBufferSize - 1);
  LinePieces(const LinePieces&) = delete;
  LinePieces& operator=(const LinePieces&) = delete;

  // Sets *text to the text of the next piece: its bytes up to its line feed
  // or up to the first NUL before it, as a C text in the piece would end (a
  // carriage return is kept). The text stays in place until the next call
  // when MayMove() is false before it. Returns false at the end of the file,
  // on a read error and once a line has passed kMaxLineLength.
  bool Next(std::string_view* text);

  // The bytes read ahead and not yet given as pieces, after reading the
  // first block when none are.
  std::string_view Peek();

  // True when reading stopped on a read error or on a line too long.
  bool failed() const { return tooLong_ || readError_; }

  // True when the next Next() may read on and so move the bytes of the
  // pieces it has given: before it, their texts are still in place.
  bool MayMove() const { return static_cast<size_t>(end_ - next_) < pieceSize_; }

 private:
  // Keeps the unread bytes, fewer than pieceSize_, at the start of the
  // buffer and reads the next block behind them.
  void Fill();

  int fd_;
  size_t pieceSize_;
  std::unique_ptr<char[]> buffer_;
  char* next_;
  char* end_;
  size_t lineLength_ = 0;  // bytes of the current line in earlier pieces
  bool atEnd_ = false;
  bool readError_ = false;
  bool tooLong_ = false;
};

// Removes every blank and tab from pszLine in place, keeping the order of
// the other characters (carriage returns stay). Returns pszLine.
char* RemoveBlanks(char* pszLine);

#endif  // KX_OPTCONF_LINE_READER_H_
