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
  // The text ends at the first line feed, and the last piece of a line is
  // measured up to it (or up to a NUL before it).
  const size_t text = strcspn(pszBuf, "\n");
  const size_t length = lineLength_ + (lineGoesOn ? last : text);
  if (length > kMaxLineLength) {
    tooLong_ = true;
    return nullptr;
  }
  lineLength_ = lineGoesOn ? length : 0;
  pszBuf[text] = '\0';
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
