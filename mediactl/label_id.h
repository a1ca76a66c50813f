// The custom label identifier: the 15-character text ("KxL" and twelve
// upper-case hexadecimal digits) under which a user-defined label format is
// registered in a model's files, and the lookup of a label's identifier by
// the label's name.
#ifndef KX_MEDIACTL_LABEL_ID_H_
#define KX_MEDIACTL_LABEL_ID_H_

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kLabelIdLength = 15;
inline constexpr char kLabelIdTag[] = "KxL";

// Makes the identifier of a label named labelName (1 to 99 bytes) of
// widthWhole by lengthWhole whole millimetres, registered at the moment now:
// "KxL", the name length, the width, the length's low 12 bits, the low 4 bits
// of now's seconds and the low 16 bits of now's microseconds, in hexadecimal
// fields of 2, 2, 3, 1 and 4 digits. The width field holds the width's low 8
// bits, so that the identifier keeps its 15 characters for labels of 256 mm
// and wider.
std::string CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole,
                          const timeval& now);

// The same with one reading of the wall clock for now.
std::string CustomLabelId(std::string_view labelName, int64_t widthWhole, int64_t lengthWhole);

// Matches one line (its line end may be included) against labelName: the
// line's first "KxL" must be followed by a two-digit hexadecimal name length
// n of at most 99, and the n bytes from 16 bytes after the tag on must lie in
// the line and equal labelName. Returns the offset of the tag when the line
// matches, std::string_view::npos otherwise (also for a damaged line).
size_t MatchNamedEntry(std::string_view line, std::string_view labelName);

// Finds the identifier of labelName in the text file at path: every line
// takes part, whatever it is, and the first that matches (MatchNamedEntry)
// wins. Returns 1 and stores the 15 characters of the identifier in *id;
// returns 0 when the file cannot be opened or read or no line matches, *id
// then unchanged.
int Lookup_Label(const std::string& path, std::string_view labelName, std::string* id);

#endif  // KX_MEDIACTL_LABEL_ID_H_
