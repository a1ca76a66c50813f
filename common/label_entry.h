// The label entry: how a user-defined label format is known in a model's
// files. Its identifier is 15 characters, the tag "KxL" and twelve
// upper-case hexadecimal digits, made once when the label is registered;
// where the label's name goes with it (the function file, the paper
// information file), "/" and the name follow. Both programs read entries
// through ParseLabelEntry, so that every label optconf
// offers is one mediactl can find again by its name.
#ifndef KX_COMMON_LABEL_ENTRY_H_
#define KX_COMMON_LABEL_ENTRY_H_

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr char kLabelIdTag[] = "KxL";
inline constexpr size_t kLabelIdLength = 15;
// The function file lists the labels after a line that holds this section
// header, anywhere in the line.
inline constexpr char kLabelSection[] = "[CustomTape]";

// A label name has 1 to 99 bytes; its length takes two hexadecimal digits.
inline constexpr size_t kLabelNameMax = 99;
// The name starts after the identifier and the character that separates
// them.
inline constexpr size_t kLabelNameOffset = kLabelIdLength + 1;

// A label identifier as made for a new label: 15 characters and the end.
struct LabelId {
  char text[kLabelIdLength + 1];
  const char* c_str() const { return text; }
  std::string_view view() const { return {text, kLabelIdLength}; }
};

// Makes the identifier of a label named labelName (1 to 99 bytes) of
// widthWhole by lengthWhole whole millimetres, registered at the moment now:
// "KxL", the name length, the width, the length's low 12 bits, the low 4 bits
// of now's seconds and the low 16 bits of now's microseconds, in hexadecimal
// fields of 2, 2, 3, 1 and 4 digits. The width field holds the width's low 8
// bits, so that the identifier keeps its 15 characters for labels of 256 mm
// and wider.
LabelId CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole,
                      const timeval& now);

// The same with one reading of the wall clock for now.
LabelId CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole);

// Reads digits, at most 16 upper-case hexadecimal digits as identifiers
// have them, as a number. Returns true with *value set; false, *value
// unchanged, when one of them is any other byte.
bool ReadUpperHexDigits(std::string_view digits, uint64_t* value);

// Reads text as a whole identifier, as CustomLabelId makes one: the tag and
// twelve upper-case hexadecimal digits, kLabelIdLength characters and no
// more. Returns true with *number set to the value of the digits.
bool ParseLabelId(std::string_view text, uint64_t* number);

// The identifier whose twelve digits give number (its low 48 bits), as
// ParseLabelId reads it.
LabelId LabelIdOf(uint64_t number);

// Room for the longest function-file line of a label, with a C text's end.
inline constexpr size_t kLabelEntryLineSize = kLabelIdLength + 1 + kLabelNameMax + 2;

// Writes the function-file line of a label into line: identifier, "/",
// name, line end, and a C text's end after it. Returns the line (without
// that end), or an empty one, line left empty, when the identifier is not
// kLabelIdLength characters or the name is longer than kLabelNameMax.
std::string_view LabelEntryLine(std::string_view id, std::string_view labelName,
                                char (&line)[kLabelEntryLineSize]);

// The lines a registration appends for the label id (kLabelIdLength
// characters) named labelName, one to each of the other three label files:
//   paper information: "<id>/<name>:\t<width>\t<length>\n", the printable
//     size in dots;
//   imaging area:      "<id>\t:\t<left>\t<top>\t<right>\t<bottom>\n", the
//     printable area in points with two decimals;
//   paper dimension:   "<id>\t:\t<width>\t<length>\n", the label size in
//     points with two decimals.
// Each is written as snprintf writes: at most size bytes, a C text's end
// included, to out (which may be null when size is 0). Returns the length
// of the whole line, or a negative number when it cannot be formatted. The
// paper information line is read by ParseLabelEntry with Separator::kAny;
// in the other two only the identifier at the line's start is looked at.
int FormatPaperInfLine(char* out, size_t size, std::string_view id, std::string_view labelName,
                       int32_t printWidth, int32_t printLength);
int FormatImagingAreaLine(char* out, size_t size, std::string_view id, double left, double top,
                          double right, double bottom);
int FormatPaperDimensionLine(char* out, size_t size, std::string_view id, double width,
                             double length);

// How the character between the identifier and the name is read. The
// function file loader takes only entries with "/" there; the lookup by
// name does not look at it, since the length field alone says where the
// name is.
enum class Separator { kSlash, kAny };

struct LabelEntry {
  size_t tag = 0;         // offset of the tag in the text
  std::string_view id;    // the 15 characters from the tag on
  std::string_view name;  // as many bytes as the length field gives, or fewer
  size_t nameLength = 0;  // what the length field gives
};

// The offset of the first tag in text, std::string_view::npos when there is
// none.
size_t FindLabelTag(std::string_view text);

// Parses the entry that starts at the first "KxL" of text, one line's text;
// a line end at its end is not part of it. The entry needs the tag's 15
// characters and the separator (checked as separator says), and a length
// field of two hexadecimal digits (either case) of at most 99; the name is
// that many bytes from offset 16, or fewer when the text ends first. Returns
// false, *entry unchanged, for a text without a tag or whose first tag does
// not start such an entry.
bool ParseLabelEntry(std::string_view text, Separator separator, LabelEntry* entry);

// The lookup's reading of a line (Separator::kAny): returns the offset of
// the tag when the line holds an entry whose name equals labelName byte for
// byte, std::string_view::npos otherwise.
size_t MatchNamedEntry(std::string_view line, std::string_view labelName);

#endif  // KX_COMMON_LABEL_ENTRY_H_
