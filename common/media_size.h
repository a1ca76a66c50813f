// The media size setting of a model's settings file as both tools use it:
// its key, its standard choices, and the standard media size that optconf
// falls back to and that takes the place of a removed label format.
#ifndef KX_COMMON_MEDIA_SIZE_H_
#define KX_COMMON_MEDIA_SIZE_H_

inline constexpr char kMediaSizeKey[] = "MediaSize";
inline constexpr char kStandardMediaSize[] = "50x30";

// The standard media sizes, in the order of optconf's choices; "57X1" and
// "58X1" carry a capital X.
inline constexpr const char* kStandardMediaSizes[] = {
    "30x30", "40x40", "40x50", "40x60", kStandardMediaSize, "51x26", "60x60", "57X1", "58X1"};

#endif  // KX_COMMON_MEDIA_SIZE_H_
