// Geometry of a label format in printer dots, and the record file that
// carries it.
#include "mediactl/tape_record.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/file_replace.h"
#include "common/hooks.h"
#include "common/model_table.h"
#include "mediactl/numeric.h"

namespace {

// Body offsets of the fields.
constexpr size_t kTapeClass = 0;
constexpr size_t kWidthMm = 1;
constexpr size_t kLengthMm = 2;
constexpr size_t kLeftOffsetDots = 5;
constexpr size_t kPrintWidthDots = 7;
constexpr size_t kPrintLengthDots = 9;
constexpr size_t kSizeTextMm = 76;
constexpr size_t kSizeTextMmSize = 16;
constexpr size_t kSizeTextInch = 92;
constexpr size_t kSizeTextInchSize = 18;
constexpr size_t kPitchDots = 110;
constexpr size_t kTopMarginDots = 114;
constexpr size_t kMarkOffsetDots = 116;
constexpr size_t kMarkDots = 118;
constexpr size_t kMediaKindCode = 120;
constexpr size_t kBottomMarginDots = 121;  // odd offset: the record is packed

// Stores the low 16 bits of value, little-endian.
void Put16(uint8_t* body, size_t offset, int64_t value) {
  uint64_t bits = static_cast<uint64_t>(value);
  body[offset] = static_cast<uint8_t>(bits & 0xFF);
  body[offset + 1] = static_cast<uint8_t>((bits >> 8) & 0xFF);
}

// Two's-complement arithmetic on dot values, which may be far out of range
// for nonsense input and must wrap, not overflow.
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Millimetres to dots through whole tenths of a millimetre (width, length).
int64_t TenthsRule(int64_t tenths, int32_t r10) {
  int64_t product =
      static_cast<int64_t>(static_cast<uint64_t>(tenths) * static_cast<uint64_t>(r10));
  return RoundOff(product / 254, 1);
}

// Millimetres to dots through thousandths of a dot (gap, margins, marks).
int64_t ThousandthsRule(double millimetres, double r) {
  return RoundOff(TruncToInt64OrMin(1000.0 * millimetres * r / 254.0), 3);
}

}  // namespace

int64_t RoundOff(int64_t value, uint64_t digits) {
  if (digits == 0) return value;
  const int64_t half = static_cast<int64_t>(std::pow(10.0, static_cast<double>(digits - 1)));
  const int64_t unit = static_cast<int64_t>(std::pow(10.0, static_cast<double>(digits)));
  if (value >= 0) return WrapAdd(value, 5 * half) / unit;
  return WrapSub(value, 5 * half) / unit;
}

int FillTapeRecord(const LabelGeometry& geometry, uint8_t* body) {
  const int32_t r10 = TruncToInt32OrMin(geometry.resolution) * 10;
  const double r = static_cast<double>(r10);

  const int64_t widthTenths = TruncToInt64OrMin(geometry.width * 10.0);
  const int64_t widthDots = TenthsRule(widthTenths, r10);
  const int16_t lengthDots =
      static_cast<int16_t>(TenthsRule(TruncToInt64OrMin(geometry.length * 10.0), r10));

  const int64_t leftDots = ThousandthsRule(geometry.leftMargin, r);
  const int64_t rightDots = ThousandthsRule(geometry.rightMargin, r);
  const int64_t topDots = ThousandthsRule(geometry.topMargin, r);
  const int64_t bottomDots = ThousandthsRule(geometry.bottomMargin, r);

  // The label less twice the left margin, centred on the head.
  const double span =
      (static_cast<double>(widthTenths) + 10.0 * geometry.leftMargin * -2.0) * r / 254.0;
  const int64_t spanDots = RoundOff(TruncToInt64OrMin(span), 1);

  const int16_t gapDots = static_cast<int16_t>(ThousandthsRule(geometry.gap, r));
  const int64_t markOffsetDots = ThousandthsRule(geometry.markOffset, r);
  const int64_t markDots = ThousandthsRule(geometry.mark, r);

  const int32_t widthMm = TruncToInt32OrMin(geometry.width);
  const int32_t lengthMm = TruncToInt32OrMin(geometry.length);
  const int64_t printLength = WrapSub(WrapSub(lengthDots, topDots), bottomDots);

  bool lengthInTexts = true;
  switch (geometry.mediaKind) {
    case 0:  // continuous length tape: no pitch, no printable length
      body[kTapeClass] = 4;
      body[kMediaKindCode] = 0;
      lengthInTexts = false;
      break;
    case 2:  // media with marks: the gap is not part of the pitch
      body[kTapeClass] = 5;
      body[kMediaKindCode] = 2;
      Put16(body, kPitchDots, lengthDots);
      Put16(body, kPrintLengthDots, printLength);
      Put16(body, kMarkOffsetDots, markOffsetDots);
      Put16(body, kMarkDots, markDots);
      break;
    default:  // 1 die-cut label; higher kinds are laid out alike with code 0
      body[kTapeClass] = 5;
      body[kMediaKindCode] = geometry.mediaKind == 1 ? 1 : 0;
      Put16(body, kPitchDots, lengthDots + gapDots);
      Put16(body, kPrintLengthDots, printLength);
      break;
  }

  body[kWidthMm] = static_cast<uint8_t>(static_cast<uint32_t>(widthMm) & 0xFF);
  Put16(body, kLengthMm, lengthMm);
  Put16(body, kTopMarginDots, topDots);
  Put16(body, kBottomMarginDots, bottomDots);
  Put16(body, kPrintWidthDots,
        static_cast<int16_t>(widthDots) - static_cast<int16_t>(leftDots) -
            static_cast<int16_t>(rightDots));
  Put16(body, kLeftOffsetDots, WrapSub(TruncToInt64OrMin(geometry.headDots), spanDots) / 2);

  char* textMm = reinterpret_cast<char*>(body + kSizeTextMm);
  char* textInch = reinterpret_cast<char*>(body + kSizeTextInch);
  if (lengthInTexts) {
    snprintf(textMm, kSizeTextMmSize, "%dmm x %dmm", widthMm, lengthMm);
    snprintf(textInch, kSizeTextInchSize, "%.1f\" x %.1f\"", geometry.width / kMmPerInch,
             geometry.length / kMmPerInch);
  } else {
    snprintf(textMm, kSizeTextMmSize, "%dmm", widthMm);
    snprintf(textInch, kSizeTextInchSize, "%.1f\"", geometry.width / kMmPerInch);
  }
  return 0;
}

int SaveTapeRecord(const LabelGeometry& geometry, const uint8_t* body,
                   const std::string& driverRoot, std::string* path) {
  KX_TRACE("paper_size_tool", "SaveTapeRecord");
  *path = CustomTapeRecordPath(driverRoot, geometry.model, geometry.labelName);

  uint8_t record[kTapeHeaderSize + kTapeBodySize];
  memcpy(record, kTapeHeader, kTapeHeaderSize);
  memcpy(record + kTapeHeaderSize, body, kTapeBodySize);

  // A record of the same name may belong to a registered label; it is
  // replaced in one step only once the new one is complete on disk, so a
  // failed write leaves it as it was. The temporary name ends in ".$$$" and
  // so never names a record. The new record keeps the mode its creation
  // gives it, 0666 less the umask, as any newly created file of the process.
  ReplaceOptions options;
  options.mode = kCreationMode;
  FileReplacement replacement(options);
  FileError failure;
  if (!replacement.Begin(*path, &failure) ||
      !replacement.Append(std::string_view(reinterpret_cast<const char*>(record), sizeof record),
                          &failure) ||
      !replacement.Commit(&failure)) {
    errno = failure.error;
    return -1;
  }
  return 0;
}
