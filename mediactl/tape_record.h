// The custom tape record: a 132-byte binary description of a label format's
// geometry in printer dots, written to inf/customtape/<label>.bin of the
// model's tree when a label format is added. Nothing in this system reads it
// back; the spooler side does.
//
// Layout (offsets into the file; 16-bit fields little-endian, each holding
// the low 16 bits of its value; every byte not listed is 0):
//   0   6  header 1B 69 55 77 01 3F
//   6   1  tapeClass          4 continuous tape, 5 any other kind
//   7   1  widthMm            low 8 bits
//   8   2  lengthMm
//   11  2  leftOffsetDots     first dot of the printable area on the head
//   13  2  printWidthDots
//   15  2  printLengthDots    0 for continuous tape
//   82  16 sizeTextMm         NUL-terminated
//   98  18 sizeTextInch       NUL-terminated
//   116 2  pitchDots          0 for continuous tape
//   120 2  topMarginDots
//   122 2  markOffsetDots     media with marks only
//   124 2  markDots           media with marks only
//   126 1  mediaKindCode      0 tape, 1 die-cut, 2 marks; 0 for other kinds
//   127 2  bottomMarginDots
#ifndef KX_MEDIACTL_TAPE_RECORD_H_
#define KX_MEDIACTL_TAPE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_error.h"
#include "common/tree_folder.h"
#include "mediactl/label_geometry.h"

inline constexpr size_t kTapeHeaderSize = 6;
inline constexpr size_t kTapeBodySize = 126;
inline constexpr uint8_t kTapeHeader[kTapeHeaderSize] = {0x1B, 0x69, 0x55, 0x77, 0x01, 0x3F};

// value / 10^digits, rounded half away from zero; value itself for 0 digits.
int64_t RoundOff(int64_t value, uint64_t digits);

// Fills the fields of body (kTapeBodySize bytes, all 0 on entry) from the
// numeric fields of geometry; bytes no field covers stay 0.
void FillTapeRecord(const LabelGeometry& geometry, uint8_t* body);

// What of a label its record cannot hold: one of its values, or a sum or
// difference of values that the record keeps in one field.
enum class RecordOverflow {
  kNone,
  kWidth,
  kLength,
  kGap,
  kTopMargin,
  kBottomMargin,
  kLeftMargin,
  kRightMargin,
  kMark,
  kMarkOffset,
  kLengthWithGap,      // the pitch of a label: its length and the gap
  kLengthLessMargins,  // the printable length: less the top and bottom margins
  kLeftMarginOffHead,  // the printable area's first dot on the head
  kWidthLessMargins,   // the printable width: less the left and right margins
};

// kNone when every field that FillTapeRecord fills for geometry keeps its
// value whole, and so does every length of the label counted in dots, as
// the record counts them in 16-bit fields whatever the media kind. A field
// of n bits keeps a value from -2^(n-1) to 2^n - 1: its bits read as
// unsigned for a value of 0 or more, as two's complement below 0. At 300
// dots per inch a length's dots thus end at 5548.6 mm; the 8-bit width
// field ends at 255 mm. Otherwise the first overflow found, the values
// themselves (infinite, not a number, too large) in the order of the enum
// before the fields that combine them.
RecordOverflow FindRecordOverflow(const LabelGeometry& geometry);

// Writes header and body to the record file of geometry.labelName in the
// records' folder of folders' tree (common/tree_folder.h), replacing a
// record of that name by renaming the complete new file over it. Returns
// true; or false with *failure (when not null) naming the record, with the
// error of the failing step and the action kActionWrite, when the folder is
// refused, as a record with a second hard link is, or the file cannot be
// created, written or put in place: an earlier record is then left as it
// was and no temporary file remains. *path receives the record's path
// either way.
bool SaveTapeRecord(const LabelGeometry& geometry, const uint8_t* body, ModelFolders* folders,
                    std::string* path, FileError* failure);

#endif  // KX_MEDIACTL_TAPE_RECORD_H_
