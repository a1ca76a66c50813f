// The parts of the full usage listing that no function file changes: the
// choice settings with their fixed choices and the standard media sizes.
// Tests that compare a whole listing put them between the lines they vary
// (ranges, label formats).
#ifndef KX_TESTS_OPTCONF_USAGE_LISTING_H_
#define KX_TESTS_OPTCONF_USAGE_LISTING_H_

// From "-cutend" to "-compress", the settings listed before Brightness.
inline constexpr char kListingCutendToCompress[] =
    " -cutend : CutAtEnd\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -trimtape : Trimtape\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -compress : Compress\n"
    "   OFF       : Immediately after starting to receive data.\n"
    "   ON        : After one page of data is received\n";

// From "-half" to the last standard MediaSize choice; Feed is listed with
// the range 0 to 0 that a function file without a Feed line leaves.
inline constexpr char kListingHalftoneToStandardMedia[] =
    " -half  : Halftone\n"
    "   ERROR     : Error Diffusion\n"
    "   BINARY    : Binary\n"
    "   DITHER    : Dither\n"
    " -mirro : MirrorPrinting\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -rotate : RotatePrinting\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -peeler : Peeler\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -quality : Quality\n"
    "   SPEED     : Give priority to print speed\n"
    "   QUALITY   : Give priority to print quality\n"
    " -reso  : Resolution\n"
    "   300       : Normal(300 x 300 dpi)\n"
    " -feed  : Feed\n"
    "   (0 ~ 0) :   numerical value\n"
    " -media : MediaSize\n"
    "   30x30     : 30mm x 30mm\n"
    "   40x40     : 40mm x 40mm\n"
    "   40x50     : 40mm x 50mm\n"
    "   40x60     : 40mm x 60mm\n"
    "   50x30     : 50mm x 30mm\n"
    "   51x26     : 51mm x 26mm\n"
    "   60x60     : 60mm x 60mm\n"
    "   57X1      : 57mm\n"
    "   58X1      : 58mm\n";

#endif  // KX_TESTS_OPTCONF_USAGE_LISTING_H_
