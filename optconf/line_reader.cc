// Piecewise line reading and blank removal.
#include "optconf/line_reader.h"

#include <cstring>

#include "common/regular_file.h"

char* ReadLine(char* pszBuf, int nSize, FILE* stream) {
  if (fgets(pszBuf, nSize, stream) == nullptr) return nullptr;
  if (char* lineFeed = strchr(pszBuf, '\n')) *lineFeed = '\0';
  return pszBuf;
}

char* LinePieces::Next(char* pszBuf, int nSize) {
  if (tooLong_) return nullptr;
  // fgets puts its terminator in the last byte only when the piece fills
  // the buffer; with a line feed as the byte before it, the line ends there.
  const size_t last = static_cast<size_t>(nSize) - 1;
  pszBuf[last] = '\1';
  if (fgets(pszBuf, nSize, stream_) == nullptr) return nullptr;
  const bool lineGoesOn = pszBuf[last] == '\0' && pszBuf[last - 1] != '\n';
  // The last piece of a line is measured up to its line end or first NUL.
  const size_t length = lineLength_ + (lineGoesOn ? last : strcspn(pszBuf, "\n"));
  if (length > kMaxLineLength) {
    tooLong_ = true;
    return nullptr;
  }
  lineLength_ = lineGoesOn ? length : 0;
  if (char* lineFeed = strchr(pszBuf, '\n')) *lineFeed = '\0';
  return pszBuf;
}

char* RemoveBlanks(char* pszLine) {
  char* to = pszLine;
  for (const char* from = pszLine; *from != '\0'; ++from) {
    if (*from != ' ' && *from != '\t') *to++ = *from;
  }
  *to = '\0';
  return pszLine;
}
