// The custom media lines of a model's function file: the identifier of a
// user-defined label format, "/", and the label's name, as the paper size
// tool registers them.
#ifndef KX_COMMON_CUSTOM_MEDIA_H_
#define KX_COMMON_CUSTOM_MEDIA_H_

#include <cstddef>

// The tag that starts a label identifier, and the identifier's length.
inline constexpr char kCustomLabelTag[] = "KxL";
inline constexpr size_t kCustomLabelIdLength = 15;
// The name buffer of the function file loader.
inline constexpr size_t kCustomNameBufferSize = 100;

// Parses the first label identifier in pszText: the tag "KxL", two
// hexadecimal digits giving the name length L, the rest of the 15-character
// identifier, "/" at position 15, and the name from position 16. Returns -1
// when pszText is empty; 0 when it holds no tag, the character at position
// 15 is not "/", the length field is not two hexadecimal digits, or L does
// not fit pszName with its end (nNameSize, 100 for the loader); otherwise 1,
// with the name (L characters, fewer when the text ends first) in pszName
// and the 15-character identifier in pszId, which must have room for 16.
int ParseCustomMedia(const char* pszText, char* pszName, size_t nNameSize, char* pszId);

#endif  // KX_COMMON_CUSTOM_MEDIA_H_
