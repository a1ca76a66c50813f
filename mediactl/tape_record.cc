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

namespace {

// The value of every numeric field of the record as the arithmetic gives
// it, before the field keeps its low bits, and the dots of each length of
// the label that goes into one of them. Fields the media kind leaves out
// are 0.
struct TapeFields {
  int64_t widthMm = 0;
  int64_t lengthMm = 0;
  int64_t leftOffsetDots = 0;
  int64_t printWidthDots = 0;
  int64_t printLengthDots = 0;
  int64_t pitchDots = 0;
  int64_t topMarginDots = 0;
  int64_t markOffsetDots = 0;
  int64_t markDots = 0;
  int64_t bottomMarginDots = 0;
  int64_t widthDots = 0;
  int64_t lengthDots = 0;
  int64_t gapDots = 0;
  int64_t leftDots = 0;
  int64_t rightDots = 0;
  int64_t givenMarkOffsetDots = 0;
  int64_t givenMarkDots = 0;
};

// Sums and differences wrap, so that every field's low bits are what
// 16-bit arithmetic on the terms gives, whatever the input.
TapeFields ComputeTapeFields(const LabelGeometry& geometry) {
  TapeFields f;
  const int32_t r10 = TruncToInt32OrMin(geometry.resolution) * 10;
  const double r = static_cast<double>(r10);

  const int64_t widthTenths = TruncToInt64OrMin(geometry.width * 10.0);
  f.widthDots = TenthsRule(widthTenths, r10);
  f.lengthDots = TenthsRule(TruncToInt64OrMin(geometry.length * 10.0), r10);

  f.leftDots = ThousandthsRule(geometry.leftMargin, r);
  f.rightDots = ThousandthsRule(geometry.rightMargin, r);
  f.topMarginDots = ThousandthsRule(geometry.topMargin, r);
  f.bottomMarginDots = ThousandthsRule(geometry.bottomMargin, r);

  // The label less twice the left margin, centred on the head.
  const double span =
      (static_cast<double>(widthTenths) + 10.0 * geometry.leftMargin * -2.0) * r / 254.0;
  const int64_t spanDots = RoundOff(TruncToInt64OrMin(span), 1);

  f.gapDots = ThousandthsRule(geometry.gap, r);
  f.givenMarkOffsetDots = ThousandthsRule(geometry.markOffset, r);
  f.givenMarkDots = ThousandthsRule(geometry.mark, r);

  f.widthMm = TruncToInt32OrMin(geometry.width);
  f.lengthMm = TruncToInt32OrMin(geometry.length);
  const int64_t printLength = WrapSub(WrapSub(f.lengthDots, f.topMarginDots), f.bottomMarginDots);

  switch (geometry.mediaKind) {
    case 0:  // continuous length tape: no pitch, no printable length
      break;
    case 2:  // media with marks: the gap is not part of the pitch
      f.pitchDots = f.lengthDots;
      f.printLengthDots = printLength;
      f.markOffsetDots = f.givenMarkOffsetDots;
      f.markDots = f.givenMarkDots;
      break;
    default:  // 1 die-cut label; higher kinds are laid out alike
      f.pitchDots = WrapAdd(f.lengthDots, f.gapDots);
      f.printLengthDots = printLength;
      break;
  }
  f.printWidthDots = WrapSub(WrapSub(f.widthDots, f.leftDots), f.rightDots);
  f.leftOffsetDots = WrapSub(TruncToInt64OrMin(geometry.headDots), spanDots) / 2;
  return f;
}

// True when a field of the given bits keeps value whole: its bits read as
// unsigned for a value of 0 or more, as two's complement below 0.
bool FitsBits(int64_t value, int bits) {
  return value >= -(int64_t{1} << (bits - 1)) && value < (int64_t{1} << bits);
}

}  // namespace

void FillTapeRecord(const LabelGeometry& geometry, uint8_t* body) {
  const TapeFields f = ComputeTapeFields(geometry);

  bool lengthInTexts = true;
  switch (geometry.mediaKind) {
    case 0:
      body[kTapeClass] = 4;
      body[kMediaKindCode] = 0;
      lengthInTexts = false;
      break;
    case 2:
      body[kTapeClass] = 5;
      body[kMediaKindCode] = 2;
      Put16(body, kPitchDots, f.pitchDots);
      Put16(body, kPrintLengthDots, f.printLengthDots);
      Put16(body, kMarkOffsetDots, f.markOffsetDots);
      Put16(body, kMarkDots, f.markDots);
      break;
    default:
      body[kTapeClass] = 5;
      body[kMediaKindCode] = geometry.mediaKind == 1 ? 1 : 0;
      Put16(body, kPitchDots, f.pitchDots);
      Put16(body, kPrintLengthDots, f.printLengthDots);
      break;
  }

  body[kWidthMm] = static_cast<uint8_t>(static_cast<uint64_t>(f.widthMm) & 0xFF);
  Put16(body, kLengthMm, f.lengthMm);
  Put16(body, kTopMarginDots, f.topMarginDots);
  Put16(body, kBottomMarginDots, f.bottomMarginDots);
  Put16(body, kPrintWidthDots, f.printWidthDots);
  Put16(body, kLeftOffsetDots, f.leftOffsetDots);

  const int32_t widthMm = static_cast<int32_t>(f.widthMm);
  const int32_t lengthMm = static_cast<int32_t>(f.lengthMm);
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
}

RecordOverflow FindRecordOverflow(const LabelGeometry& geometry) {
  const struct {
    double mm;
    RecordOverflow overflow;
  } kValues[] = {
      {geometry.width, RecordOverflow::kWidth},
      {geometry.length, RecordOverflow::kLength},
      {geometry.gap, RecordOverflow::kGap},
      {geometry.topMargin, RecordOverflow::kTopMargin},
      {geometry.bottomMargin, RecordOverflow::kBottomMargin},
      {geometry.leftMargin, RecordOverflow::kLeftMargin},
      {geometry.rightMargin, RecordOverflow::kRightMargin},
      {geometry.mark, RecordOverflow::kMark},
      {geometry.markOffset, RecordOverflow::kMarkOffset},
  };
  for (const auto& value : kValues) {
    if (!std::isfinite(value.mm)) return value.overflow;
  }
  const TapeFields f = ComputeTapeFields(geometry);
  // Each length of the label first, in dots: once each fits 16 bits, the
  // sums and differences below are exact.
  const struct {
    int64_t value;
    int bits;
    RecordOverflow overflow;
  } kFields[] = {
      {f.widthDots, 16, RecordOverflow::kWidth},
      {f.widthMm, 8, RecordOverflow::kWidth},
      {f.lengthDots, 16, RecordOverflow::kLength},
      {f.lengthMm, 16, RecordOverflow::kLength},
      {f.gapDots, 16, RecordOverflow::kGap},
      {f.topMarginDots, 16, RecordOverflow::kTopMargin},
      {f.bottomMarginDots, 16, RecordOverflow::kBottomMargin},
      {f.leftDots, 16, RecordOverflow::kLeftMargin},
      {f.rightDots, 16, RecordOverflow::kRightMargin},
      {f.givenMarkDots, 16, RecordOverflow::kMark},
      {f.givenMarkOffsetDots, 16, RecordOverflow::kMarkOffset},
      {f.markDots, 16, RecordOverflow::kMark},
      {f.markOffsetDots, 16, RecordOverflow::kMarkOffset},
      {f.pitchDots, 16, RecordOverflow::kLengthWithGap},
      {f.printLengthDots, 16, RecordOverflow::kLengthLessMargins},
      {f.leftOffsetDots, 16, RecordOverflow::kLeftMarginOffHead},
      {f.printWidthDots, 16, RecordOverflow::kWidthLessMargins},
  };
  for (const auto& field : kFields) {
    if (!FitsBits(field.value, field.bits)) return field.overflow;
  }
  return RecordOverflow::kNone;
}

bool SaveTapeRecord(const LabelGeometry& geometry, const uint8_t* body, ModelFolders* folders,
                    std::string* path, FileError* failure) {
  KX_TRACE("mediactl", "SaveTapeRecord");
  const std::string name = geometry.labelName + kTapeRecordSuffix;
  *path = folders->PathOf(ModelFolder::kCustomTape, name).c_str();

  uint8_t record[kTapeHeaderSize + kTapeBodySize];
  memcpy(record, kTapeHeader, kTapeHeaderSize);
  memcpy(record + kTapeHeaderSize, body, kTapeBodySize);

  // A record of the same name may belong to a registered label; it is
  // replaced in one step only once the new one is complete on disk, so a
  // failed write leaves it as it was. The record is written while the
  // model's lock is held, through the one temporary name of the folder,
  // which does not end in ".bin" and so never names a record; one that a
  // killed run left goes with the next run that takes the lock, by its
  // name. The new record keeps the mode its creation gives it, 0666 less
  // the umask, as any newly created file of the process.
  ReplaceOptions options;
  options.mode = kCreationMode;
  options.temporaryName = kTapeRecordTemporary;
  FileReplacement replacement(options);
  FileError error;
  const TreeFolder* folder = folders->Get(ModelFolder::kCustomTape, &error);
  if (folder != nullptr && replacement.Begin(*folder, name, &error) &&
      replacement.Append(std::string_view(reinterpret_cast<const char*>(record), sizeof record),
                         &error) &&
      replacement.Commit(&error)) {
    return true;
  }
  // The record is named, whichever step of its save failed, with the
  // reason of a refusal.
  return Fail(failure, *path, error.error, error.reason, kActionWrite);
}
