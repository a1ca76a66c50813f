// Making a custom label identifier and finding one by the label's name.
#include "mediactl/label_id.h"

#include <cstdio>

#include "common/hooks.h"
#include "mediactl/line_io.h"

namespace {

// The name of a named entry starts after the identifier and its "/".
constexpr size_t kNameOffset = kLabelIdLength + 1;
constexpr unsigned kMaxNameLength = 99;

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which MatchNamedEntry takes
// as a damaged entry. Lower case is read too, though CustomLabelId writes upper case.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole,
                          const timeval& now) {
  KX_TRACE("paper_size_tool", "CustomLabelId");
  char id[100] = {};
  // The widths are minimums, so the masks keep each field from growing. The name length has no
  // mask and relies on the 99-byte limit. A 5-byte name, 300 by 50 mm, at seconds ending in hex 7
  // and 1000 microseconds gives KxL 05 2C 032 7 03E8, written without spaces.
  snprintf(id, sizeof id, "%s%02X%02X%03X%01X%04X", kLabelIdTag,
           static_cast<unsigned>(labelName.size()), static_cast<unsigned>(widthWhole & 0xFF),
           static_cast<unsigned>(lengthWhole & 0xFFF), static_cast<unsigned>(now.tv_sec & 0xF),
           static_cast<unsigned>(now.tv_usec & 0xFFFF));
  return id;
}

std::string CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole) {
  timeval now{};
  gettimeofday(&now, nullptr);
  return CustomLabelId(labelName, widthWhole, lengthWhole, now);
}

size_t MatchNamedEntry(std::string_view line, std::string_view labelName) {
  KX_TRACE("paper_size_tool", "MatchNamedEntry");
  size_t tag = line.find(kLabelIdTag);
  if (tag == std::string_view::npos) return tag;
  std::string_view entry = line.substr(tag);
  // Must come before the digits are read and before the subtraction below, which would wrap around
  // on a shorter entry.
  if (entry.size() < kNameOffset) return std::string_view::npos;
  int high = HexValue(entry[3]);
  int low = HexValue(entry[4]);
  if (high < 0 || low < 0) return std::string_view::npos;
  unsigned nameLength = static_cast<unsigned>(high * 16 + low);
  // With a length field of 05 the entry needs at least 21 bytes: 16 before the name and 5 for it.
  if (nameLength > kMaxNameLength || entry.size() - kNameOffset < nameLength) {
    return std::string_view::npos;
  }
  // The character between identifier and name is not looked at: the length
  // field alone says where the name is.
  if (entry.substr(kNameOffset, nameLength) != labelName) return std::string_view::npos;
  return tag;
}

int Lookup_Label(const std::string& path, std::string_view labelName, std::string* id) {
  KX_TRACE("paper_size_tool", "Lookup_Label");
  FILE* in = fopen(path.c_str(), "r");
  if (in == nullptr) return 0;
  int found = 0;
  std::string line;
  while (fread_line_string(&line, in) > 0) {
    size_t tag = MatchNamedEntry(line, labelName);
    if (tag != std::string_view::npos) {
      // The match guarantees at least 16 bytes from the tag on, so the full identifier is there to
      // copy.
      id->assign(line, tag, kLabelIdLength);
      found = 1;
      break;
    }
  }
  fclose(in);
  return found;
}
