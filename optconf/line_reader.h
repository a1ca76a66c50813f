// Line reading for the print configuration tool's function and settings
// files: lines in pieces of at most size - 1 characters, and removal of the
// blanks and tabs that carry no meaning in them.
#ifndef KX_OPTCONF_LINE_READER_H_
#define KX_OPTCONF_LINE_READER_H_

#include <cstddef>
#include <cstdio>

// The line buffer of both files: lines of at most 1023 characters.
inline constexpr int kLineBufferSize = 1024;

// Reads the next line of stream, or at most nSize - 1 characters of it, into
// pszBuf and ends the text at the first line feed. A longer line comes in
// several pieces, each a line of its own; a carriage return is kept. Returns
// pszBuf, or nullptr at the end of the file or on a read error (the caller
// tells them apart with ferror).
char* ReadLine(char* pszBuf, int nSize, FILE* stream);

// ReadLine over one stream, bounding the whole line as well as its pieces:
// a line with more than kMaxLineLength bytes (common/regular_file.h) before
// its line end marks a damaged file and ends the reading, so that a file
// that is one huge line is not walked to its end.
class LinePieces {
 public:
  explicit LinePieces(FILE* stream) : stream_(stream) {}

  // ReadLine(pszBuf, nSize, stream), nSize at least 2; nullptr also once a
  // line has passed kMaxLineLength.
  char* Next(char* pszBuf, int nSize);
  // True when reading stopped on a read error or on a line too long.
  bool failed() const { return tooLong_ || ferror(stream_) != 0; }

 private:
  FILE* stream_;
  size_t lineLength_ = 0;  // bytes of the current line in earlier pieces
  bool tooLong_ = false;
};

// Removes every blank and tab from pszLine in place, keeping the order of
// the other characters (carriage returns stay). Returns pszLine.
char* RemoveBlanks(char* pszLine);

#endif  // KX_OPTCONF_LINE_READER_H_
