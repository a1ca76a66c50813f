// Piecewise line reading and blank removal.
#include "optconf/line_reader.h"

#include <cstring>

char* ReadLine(char* pszBuf, int nSize, FILE* stream) {
  if (fgets(pszBuf, nSize, stream) == nullptr) return nullptr;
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
