// The label entry parser (common/label_entry.h) on any text, with both
// separators: what it accepts must be what its contract describes, the two
// separators and the lookup's reading must agree with it, and an
// entry line made for a name must read back as that name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/label_entry.h"
#include "fuzz/fuzz_support.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The contract of ParseLabelEntry for an accepted text.
void CheckAccepted(std::string_view text, Separator separator, const LabelEntry& entry) {
  std::string_view body = text;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (entry.tag != body.find(kLabelIdTag)) FuzzFail("the entry is not at the first tag");
  if (entry.id.data() != body.data() + entry.tag || entry.id.size() != kLabelIdLength) {
    FuzzFail("the identifier is not the 15 characters from the tag on");
  }
  if (body.size() < entry.tag + kLabelNameOffset) FuzzFail("accepted an entry cut short");
  if (separator == Separator::kSlash && body[entry.tag + kLabelIdLength] != '/') {
    FuzzFail("accepted another separator than \"/\"");
  }
  if (!IsHexDigit(entry.id[3]) || !IsHexDigit(entry.id[4])) FuzzFail("length field not hex");
  const size_t length = std::stoul(std::string(entry.id.substr(3, 2)), nullptr, 16);
  if (length > kLabelNameMax) FuzzFail("accepted a name length above 99");
  const std::string_view expectedName = body.substr(entry.tag + kLabelNameOffset, length);
  if (entry.name.data() != expectedName.data() || entry.name.size() != expectedName.size()) {
    FuzzFail("the name is not the bytes the length field gives", expectedName, entry.name);
  }
  if (entry.nameLength != length) FuzzFail("the name length is not the length field's");
}

// An identifier read as a number is made again from it, byte for byte; one
// made from a number reads back as that number.
void CheckIdentifier(std::string_view text) {
  uint64_t number = 0;
  if (ParseLabelId(text.substr(0, kLabelIdLength), &number) &&
      LabelIdOf(number).view() != text.substr(0, kLabelIdLength)) {
    FuzzFail("an identifier does not read back", text.substr(0, kLabelIdLength),
             LabelIdOf(number).view());
  }
  uint64_t made = 0;
  for (size_t i = 0; i < 6 && i < text.size(); ++i)
    made = made << 8 | static_cast<uint8_t>(text[i]);
  uint64_t read = 0;
  if (!ParseLabelId(LabelIdOf(made).view(), &read) || read != made) {
    FuzzFail("an identifier made from a number does not read back");
  }
}

void CheckText(std::string_view text) {
  LabelEntry slash;
  LabelEntry any;
  const bool bySlash = ParseLabelEntry(text, Separator::kSlash, &slash);
  const bool byAny = ParseLabelEntry(text, Separator::kAny, &any);
  if (bySlash) CheckAccepted(text, Separator::kSlash, slash);
  if (byAny) CheckAccepted(text, Separator::kAny, any);
  if (bySlash && (!byAny || any.tag != slash.tag || any.name != slash.name)) {
    FuzzFail("an entry with \"/\" reads differently with any separator");
  }
  if (!bySlash && byAny && text.substr(any.tag)[kLabelIdLength] == '/') {
    FuzzFail("an entry with \"/\" was refused with that separator");
  }
  if (byAny && MatchNamedEntry(text, any.name) != any.tag) {
    FuzzFail("the lookup does not find the entry by its own name");
  }
  CheckIdentifier(text);
}

// A name made from the input: an entry line made for it must read back.
void CheckRoundTrip(std::string_view input) {
  if (input.size() < 4) return;
  const auto width = static_cast<uint8_t>(input[0]);
  const auto length =
      static_cast<uint16_t>(static_cast<uint8_t>(input[1]) << 8 | static_cast<uint8_t>(input[2]));
  std::string_view labelName = input.substr(3, kLabelNameMax);
  const timeval now{static_cast<time_t>(width), static_cast<suseconds_t>(length)};
  const LabelId made = CustomLabelId(labelName, width, length, now);
  const std::string_view id = made.view();
  if (strlen(made.c_str()) != kLabelIdLength) {
    FuzzFail("an identifier not of 15 characters", "", made.c_str());
  }
  char lineBuffer[kLabelEntryLineSize];
  const std::string_view line = LabelEntryLine(id, labelName, lineBuffer);
  LabelEntry entry;
  // The name's own "KxL" would not come first: the identifier does.
  if (!ParseLabelEntry(line, Separator::kSlash, &entry)) {
    FuzzFail("an entry line made for a name does not read", "", line);
  }
  if (entry.tag != 0 || entry.id != id || entry.name != labelName) {
    FuzzFail("an entry line made for a name reads back otherwise", labelName, entry.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = AsText(data, size);
  CheckText(input);
  // Each line on its own too, as the readers hand lines over.
  for (std::string_view line : SplitLines(input)) CheckText(line);
  CheckRoundTrip(input);
  return 0;
}
