// Parsing of the custom media lines of the function file.
#include "common/custom_media.h"

#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int ParseCustomMedia(const char* pszText, char* pszName, size_t nNameSize, char* pszId) {
  if (*pszText == '\0') return -1;
  const char* tag = strstr(pszText, kCustomLabelTag);
  if (tag == nullptr) return 0;
  // The fields are read only as far as the text goes: a short line ends
  // before position 15 and so has no "/" there.
  const size_t available = strnlen(tag, kCustomLabelIdLength + 1);
  if (available <= kCustomLabelIdLength || tag[kCustomLabelIdLength] != '/') return 0;
  const int high = HexDigit(tag[3]);
  const int low = HexDigit(tag[4]);
  if (high < 0 || low < 0) return 0;
  const size_t length = static_cast<size_t>(high * 16 + low);
  if (length >= nNameSize) return 0;

  const char* name = tag + kCustomLabelIdLength + 1;
  const size_t nameLength = strnlen(name, length);
  memcpy(pszName, name, nameLength);
  pszName[nameLength] = '\0';
  memcpy(pszId, tag, kCustomLabelIdLength);
  pszId[kCustomLabelIdLength] = '\0';
  return 1;
}
