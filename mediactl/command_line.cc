// Option table and checks of the paper size tool's command line.
#include "mediactl/command_line.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/hooks.h"

namespace {

constexpr const char kVersion[] = "v 0.1";

// Widths of 256 mm or more no longer fit the two hexadecimal digits the
// label identifier gives them, and lengths of 100 m or more no longer fit
// the record's size text.
constexpr double kWidthLimit = 256.0;
constexpr double kLengthLimit = 100000.0;

// The print head: 672 dots at 300 dots per inch, in single precision as the
// printer's tools compute it.
constexpr float kHeadWidthMm = 56.896f;
constexpr float kHalfHeadWidthMm = 28.448f;

enum class Option {
  kQueue,
  kAdd,
  kRemove,
  kWidth,
  kLength,
  kGap,
  kTop,
  kBottom,
  kLeft,
  kRight,
  kMediaKind,
  kMark,
  kMarkOffset
};

struct OptionSpec {
  char letter;  // the option is "-" and this letter
  Option option;
  size_t maxLength;
};

constexpr OptionSpec kOptions[] = {
    {'P', Option::kQueue, kQueueNameMax},        {'n', Option::kAdd, kLabelNameMax},
    {'d', Option::kRemove, kLabelNameMax},       {'w', Option::kWidth, kOptionValueMax},
    {'h', Option::kLength, kOptionValueMax},     {'g', Option::kGap, kOptionValueMax},
    {'t', Option::kTop, kOptionValueMax},        {'b', Option::kBottom, kOptionValueMax},
    {'l', Option::kLeft, kOptionValueMax},       {'r', Option::kRight, kOptionValueMax},
    {'S', Option::kMediaKind, kOptionValueMax},  {'m', Option::kMark, kOptionValueMax},
    {'o', Option::kMarkOffset, kOptionValueMax},
};

// Only the first two characters of an option argument count: "-width" is
// "-w".
const OptionSpec* FindOption(const char* argument) {
  if (argument[0] != '-' || argument[1] == '\0') return nullptr;
  for (const OptionSpec& spec : kOptions) {
    if (argument[1] == spec.letter) return &spec;
  }
  return nullptr;
}

long Integer(const char* text) { return strtol(text, nullptr, 10); }

// The decimal reading of text; false when it is not a finite number (inf,
// nan, or beyond the range of a double, as 1e400 is), which no file or
// record field can hold.
bool ReadDecimal(const char* text, double* decimal) {
  *decimal = strtod(text, nullptr);
  return std::isfinite(*decimal);
}

// A width or a length: the whole millimetres above 0 and below limit, and
// the decimal reading of the same text below limit. The whole millimetres
// go to the identifier and the companion, the decimal to the geometry, so
// readings a millimetre or more apart ("1e2": 1 and 100) would register
// two different sizes for one label; "62.5" is one size.
bool ReadSize(const char* text, double limit, int64_t* whole, double* decimal) {
  const long integer = Integer(text);
  double value = 0;
  if (integer <= 0 || integer >= limit || !ReadDecimal(text, &value) || !(value < limit)) {
    return false;
  }
  if (std::fabs(value - static_cast<double>(integer)) >= 1.0) return false;
  *whole = integer;
  *decimal = value;
  return true;
}

// A new label's name becomes the record's file name, which must stay in its
// folder, and a line of the label files, which a line feed would cut in two
// and leave a label that no removal can find. The other control characters
// would reach the terminal of whoever lists the labels.
bool FitsLabelFiles(const char* name) {
  for (const char* c = name; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Checks one value and stores it. Returns false when the value is refused.
bool StoreValue(Option option, const char* value, LabelGeometry* g, OptionMarks* marks) {
  switch (option) {
    case Option::kQueue:
      g->queueName = value;
      marks->queueGiven = true;
      return true;
    case Option::kAdd:
      if (!FitsLabelFiles(value)) return false;
      g->labelName = value;
      marks->addRequested = true;
      return true;
    case Option::kRemove:
      // Any name, so that a label registered under a name a new one may no
      // longer have can still be removed.
      g->labelName = value;
      marks->removeRequested = true;
      return true;
    case Option::kWidth:
      if (!ReadSize(value, kWidthLimit, &g->widthWhole, &g->width)) return false;
      marks->widthGiven = true;
      return true;
    case Option::kLength:
      if (!ReadSize(value, kLengthLimit, &g->lengthWhole, &g->length)) return false;
      marks->lengthGiven = true;
      return true;
    case Option::kGap: {
      double decimal = 0;
      if (!ReadDecimal(value, &decimal) || decimal < 0) return false;
      g->gap = decimal;
      return true;
    }
    case Option::kTop:
    case Option::kBottom:
    case Option::kLeft:
    case Option::kRight: {
      double decimal = 0;
      if (!ReadDecimal(value, &decimal) || !(decimal > 0)) return false;
      double* field = option == Option::kTop      ? &g->topMargin
                      : option == Option::kBottom ? &g->bottomMargin
                      : option == Option::kLeft   ? &g->leftMargin
                                                  : &g->rightMargin;
      *field = decimal;
      return true;
    }
    case Option::kMediaKind: {
      // Held as a 32-bit value, as the record and the companion take it;
      // the range is checked on the whole reading, before it is narrowed.
      const long kind = Integer(value);
      if (kind < 0 || kind > INT32_MAX) return false;
      g->mediaKind = static_cast<int32_t>(kind);
      return true;
    }
    case Option::kMark:
    case Option::kMarkOffset: {
      double decimal = 0;
      if (!ReadDecimal(value, &decimal) || decimal < 0) return false;
      if (option == Option::kMark) {
        g->mark = decimal;
        marks->markGiven = true;
      } else {
        g->markOffset = decimal;
        marks->markOffsetGiven = true;
      }
      return true;
    }
  }
  return false;
}

bool RequirementsMet(const LabelGeometry& g, const OptionMarks& marks) {
  if (!marks.queueGiven) return false;
  if (marks.addRequested) {
    if (marks.removeRequested || !marks.widthGiven || !marks.lengthGiven) return false;
  } else if (!marks.removeRequested) {
    return false;
  }
  if (g.mediaKind == 2 && !(marks.markGiven && marks.markOffsetGiven)) return false;
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, char* const argv[], LabelGeometry* geometry, OptionMarks* marks) {
  KX_TRACE("paper_size_tool", "ParseCommandLine");
  if (argc < 3 || argc % 2 == 0) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const OptionSpec* spec = FindOption(argv[i]);
    if (spec == nullptr) return false;
    const char* value = argv[i + 1];
    size_t length = strlen(value);
    if (length == 0 || length > spec->maxLength) return false;
    if (!StoreValue(spec->option, value, geometry, marks)) return false;
  }
  return RequirementsMet(*geometry, *marks);
}

MarginRange ComputeMarginRange(double width) {
  MarginRange range;
  if (!(width > static_cast<double>(kHeadWidthMm))) return range;
  range.applies = true;
  range.lower = static_cast<float>((width - static_cast<double>(kHeadWidthMm)) * 0.5);
  range.upper = kHalfHeadWidthMm + range.lower;
  return range;
}

bool MarginsFit(const LabelGeometry& g, MarginRange* range) {
  KX_TRACE("paper_size_tool", "MarginsFit");
  *range = ComputeMarginRange(g.width);
  if (!range->applies) return true;
  const double lower = range->lower;
  const double upper = range->upper;
  return !(g.leftMargin < lower || g.leftMargin > upper || g.rightMargin < lower ||
           g.rightMargin > upper);
}

void DisplayMarginError(FILE* out, const MarginRange& range) {
  KX_TRACE("paper_size_tool", "DisplayMarginError");
  fprintf(out, "  Error: New custom paper failed.\n\n");
  fprintf(out, "  Margin value error:\n");
  fprintf(out, "    The Left Margin [-l] / Right Margin [-r] 's range is %.1fmm-%.1fmm\n",
          static_cast<double>(range.lower), static_cast<double>(range.upper));
}

void DisplayHelp(FILE* out) {
  KX_TRACE("paper_size_tool", "DisplayHelp");
  fprintf(out, "===========================\n");
  fprintf(out,
          " LPRng Paper Size Tool (%s)\tCopyright (C) 2026 Kestrix Corporation. All rights "
          "reserved.\n",
          kVersion);
  fprintf(out,
          " Usage: mediactl_xxxx -P RX-xxxx Printer Name [-n add a Label Format Name (<=%d bytes) "
          "-w Media Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Label Format Name]\n",
          static_cast<int>(kLabelNameMax));
  fprintf(out, " For example:\n");
  fprintf(out,
          " 1. Add a new Label Format with \"New Label Format\" name and 30mm width and 30mm "
          "length and 3mm label gap:\n");
  fprintf(out,
          "\t\"mediactl_rx4410e -P RX-4410E -n Papar_Name -w 30 -h 30 -g 3.0 -b 3 -t 3 -r 1.5 -l "
          "1.5 -S [0/1/2] [-m 0.0 -o 0.0]\" [enter]\n");
  fprintf(out, "\tCase of S=0,1 then program not need (-m 0.0  -o 0.0).\n");
  fprintf(out, "\t-P Printer Name, eg. RX-4410E\n");
  fprintf(out, "\t-n New Label Name\n");
  fprintf(out, "\t-w label width\n");
  fprintf(out, "\t-h label length\n");
  fprintf(out, "\t-g label spacing\n");
  fprintf(out, "\t-b bottom margin\n");
  fprintf(out, "\t-t top margin\n");
  fprintf(out, "\t-r right margin\n");
  fprintf(out, "\t-l left margin\n");
  fprintf(out, "\t-S 0/1/2(0:Continuous Length Tape/1:Die-Cut Label/2:Media With Marks)\n");
  fprintf(out, "\t-m mark\n");
  fprintf(out, "\t-o mark offset\n");
  fprintf(out, " 2. Remove the Label Format with \"New Label Format\" name:\n");
  fprintf(out, "\t\"mediactl_rx4410e -P RX-4410E -d Papar_Name\" [enter]\n\n");
  fprintf(out, "===========================\n");
}
