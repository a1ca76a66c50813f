// The media size setting of a model's settings file as both tools use it:
// its key, and the standard media size that optconf
// falls back to and that takes the place of a removed label format.
#ifndef KX_COMMON_MEDIA_SIZE_H_
#define KX_COMMON_MEDIA_SIZE_H_

inline constexpr char kMediaSizeKey[] = "MediaSize";
inline constexpr char kStandardMediaSize[] = "50x30";

#endif  // KX_COMMON_MEDIA_SIZE_H_
