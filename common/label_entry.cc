// Making label identifiers, and reading label entries.
#include "common/label_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/hooks.h"

namespace {

// Takes either case, as the length field may have; ReadUpperHexDigits refuses lower case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr size_t kTagLength = sizeof kLabelIdTag - 1;

// The value of each upper-case hexadecimal digit, -1 for any other byte: an
// identifier's twelve digits are read without a branch each, since a check
// of a tree reads hundreds of thousands of them.
struct UpperHexTable {
  int8_t values[256];
};
// Filled at compile time. The -1 goes in first, so a byte that neither digit loop reaches stays
// marked as invalid.
constexpr UpperHexTable kUpperHex = [] {
  UpperHexTable table{};
  for (int8_t& value : table.values) value = -1;
  for (int c = '0'; c <= '9'; ++c) table.values[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table.values[c] = static_cast<int8_t>(c - 'A' + 10);
  return table;
}();

}  // namespace

LabelId CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole,
                      const timeval& now) {
  KX_TRACE("mediactl", "CustomLabelId");
  // Every field is masked to its digits, so the identifier has its 15
  // characters whatever the values.
  LabelId id;
  // A 10-byte name, 62 by 100 mm, at 1000 s and 500000 us gives 0A, 3E, 064, 8 and A120:
  // "KxL0A3E0648A120". The name length must stay first, since ParseLabelEntry reads it at offsets
  // 3 and 4.
  snprintf(id.text, sizeof id.text, "%s%02X%02X%03X%01X%04X", kLabelIdTag,
           static_cast<unsigned>(labelName.size() & 0xFF), static_cast<unsigned>(widthWhole & 0xFF),
           static_cast<unsigned>(lengthWhole & 0xFFF), static_cast<unsigned>(now.tv_sec & 0xF),
           static_cast<unsigned>(now.tv_usec & 0xFFFF));
  return id;
}

LabelId CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole) {
  timeval now{};
  gettimeofday(&now, nullptr);
  return CustomLabelId(labelName, widthWhole, lengthWhole, now);
}

std::string_view LabelEntryLine(std::string_view id, std::string_view labelName,
                                char (&line)[kLabelEntryLineSize]) {
  line[0] = '\0';
  // Checked before any copying: the buffer holds exactly 15 + 1 + 99 bytes, the line end and the
  // terminator, 117 in all.
  if (id.size() != kLabelIdLength || labelName.size() > kLabelNameMax) return {};
  char* end = line;
  memcpy(end, id.data(), id.size());
  end += id.size();
  *end++ = '/';
  memcpy(end, labelName.data(), labelName.size());
  end += labelName.size();
  *end++ = '\n';
  *end = '\0';
  return {line, static_cast<size_t>(end - line)};
}

int FormatPaperInfLine(char* out, size_t size, std::string_view id, std::string_view labelName,
                       int32_t printWidth, int32_t printLength) {
  // The views need not end in a null byte, so each is printed with its length as the precision.
  return snprintf(out, size, "%.*s/%.*s:\t%d\t%d\n", static_cast<int>(id.size()), id.data(),
                  static_cast<int>(labelName.size()), labelName.data(), printWidth, printLength);
}

int FormatImagingAreaLine(char* out, size_t size, std::string_view id, double left, double top,
                          double right, double bottom) {
  return snprintf(out, size, "%.*s\t:\t%.2f\t%.2f\t%.2f\t%.2f\n", static_cast<int>(id.size()),
                  id.data(), left, top, right, bottom);
}

int FormatPaperDimensionLine(char* out, size_t size, std::string_view id, double width,
                             double length) {
  return snprintf(out, size, "%.*s\t:\t%.2f\t%.2f\n", static_cast<int>(id.size()), id.data(), width,
                  length);
}

bool ReadUpperHexDigits(std::string_view digits, uint64_t* value) {
  uint64_t number = 0;
  // Gathers the sign of every digit: -1 has all bits set, so one bad byte makes it negative for
  // good, while values 0 to 15 never do. "1F" gives 31; "1f" fails after the loop. Empty input
  // succeeds with 0.
  int invalid = 0;
  for (char c : digits) {
    const int digit = kUpperHex.values[static_cast<unsigned char>(c)];
    invalid |= digit;
    number = number << 4 | static_cast<uint64_t>(digit & 0xF);
  }
  if (invalid < 0) return false;
  *value = number;
  return true;
}

bool ParseLabelId(std::string_view text, uint64_t* number) {
  // The size is compared first, so that memcmp never reads beyond a short text.
  if (text.size() != kLabelIdLength || memcmp(text.data(), kLabelIdTag, kTagLength) != 0) {
    return false;
  }
  return ReadUpperHexDigits({text.data() + kTagLength, kLabelIdLength - kTagLength}, number);
}

LabelId LabelIdOf(uint64_t number) {
  LabelId id;
  // Zero padding keeps twelve digits for small numbers: 31 becomes "KxL00000000001F". Without the
  // mask a larger number would need more digits, and snprintf would cut off the last ones.
  snprintf(id.text, sizeof id.text, "%s%012llX", kLabelIdTag,
           static_cast<unsigned long long>(number & 0xFFFFFFFFFFFFu));
  return id;
}

size_t FindLabelTag(std::string_view text) {
  // An entry line starts with its tag, and then there is nothing to search
  // (compared by hand: starts_with() is made of substr(), see below).
  if (text.size() >= kTagLength && memcmp(text.data(), kLabelIdTag, kTagLength) == 0) return 0;
  return text.find(kLabelIdTag);
}

bool ParseLabelEntry(std::string_view text, Separator separator, LabelEntry* entry) {
  // Otherwise a name shorter than its length field would take in the line end.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const size_t tag = FindLabelTag(text);
  if (tag == std::string_view::npos) return false;
  // Cut by hand: substr() would throw out_of_range from the C++ runtime
  // library, which optconf does not load.
  const std::string_view fields(text.data() + tag, text.size() - tag);
  // This also covers the fixed offsets 3, 4 and 15 read below. A text that ends right after the
  // separator passes, with an empty name.
  if (fields.size() < kLabelNameOffset) return false;
  if (separator == Separator::kSlash && fields[kLabelIdLength] != '/') return false;
  const int high = HexDigit(fields[3]);
  const int low = HexDigit(fields[4]);
  if (high < 0 || low < 0) return false;
  // "0A" gives 10 and "63" gives 99, the longest accepted; "64" gives 100 and is refused.
  const size_t nameLength = static_cast<size_t>(high * 16 + low);
  if (nameLength > kLabelNameMax) return false;
  // Nothing is stored until every check has passed, which keeps *entry unchanged on failure.
  entry->tag = tag;
  entry->id = std::string_view(fields.data(), kLabelIdLength);
  // The name may be cut short by the end of the text; nameLength keeps the stated length, so a
  // caller can compare the two.
  entry->name = std::string_view(fields.data() + kLabelNameOffset,
                                 std::min(nameLength, fields.size() - kLabelNameOffset));
  entry->nameLength = nameLength;
  return true;
}

size_t MatchNamedEntry(std::string_view line, std::string_view labelName) {
  KX_TRACE("mediactl", "MatchNamedEntry");
  LabelEntry entry;
  // What follows the name, such as the sizes in a paper information line, plays no part, as the
  // length field ends the name.
  if (!ParseLabelEntry(line, Separator::kAny, &entry) || entry.name != labelName) {
    return std::string_view::npos;
  }
  return entry.tag;
}
