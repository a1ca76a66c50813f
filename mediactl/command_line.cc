// Option table and checks of mediactl's command line.
#include "mediactl/command_line.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/file_error.h"
#include "common/hooks.h"
#include "common/number_text.h"
#include "mediactl/tape_record.h"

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
  // What a value must be, as a refusal tells it.
  const char* accepted;
};

constexpr OptionSpec kOptions[] = {
    {'P', Option::kQueue, kQueueNameMax, "the queue name must be 1 to 2047 bytes"},
    {'n', Option::kAdd, kLabelNameMax,
     "the label name must be 1 to 99 bytes, without '/' or control characters"},
    {'d', Option::kRemove, kLabelNameMax, "the label name must be 1 to 99 bytes"},
    {'w', Option::kWidth, kOptionValueMax, "the width must be a number from 1 to under 256 mm"},
    {'h', Option::kLength, kOptionValueMax,
     "the length must be a number from 1 to under 100000 mm"},
    {'g', Option::kGap, kOptionValueMax, "the gap must be a number of 0 mm or more"},
    {'t', Option::kTop, kOptionValueMax, "the top margin must be a number above 0 mm"},
    {'b', Option::kBottom, kOptionValueMax, "the bottom margin must be a number above 0 mm"},
    {'l', Option::kLeft, kOptionValueMax, "the left margin must be a number above 0 mm"},
    {'r', Option::kRight, kOptionValueMax, "the right margin must be a number above 0 mm"},
    {'S', Option::kMediaKind, kOptionValueMax,
     "the media kind must be a whole number from 0 to 2147483647 (0 continuous tape, "
     "1 die-cut label, 2 media with marks)"},
    {'m', Option::kMark, kOptionValueMax, "the mark must be a number of 0 mm or more"},
    {'o', Option::kMarkOffset, kOptionValueMax, "the mark offset must be a number of 0 mm or more"},
};
static_assert(kQueueNameMax == 2047 && kLabelNameMax == 99 && kOptionValueMax == 99,
              "the refusals state these limits");

constexpr const char kOptionList[] =
    "the options are -P, -n, -d, -w, -h, -g, -t, -b, -l, -r, -S, -m and -o";

// Only the first two characters of an option argument count: "-width" is
// "-w".
const OptionSpec* FindOption(const char* argument) {
  if (argument[0] != '-' || argument[1] == '\0') return nullptr;
  for (const OptionSpec& spec : kOptions) {
    if (argument[1] == spec.letter) return &spec;
  }
  return nullptr;
}

// An argument as a refusal shows it: an empty one as "".
std::string Shown(const char* argument) { return argument[0] == '\0' ? "\"\"" : argument; }

// "<option> <value>", or "" for an option not given.
std::string Given(const char* option, const char* value) {
  if (value == nullptr) return std::string();
  return std::string(option) + " " + Shown(value);
}

// A width or a length: the whole millimetres above 0 and the decimal
// reading of the same text below limit. The whole millimetres go to the
// identifier and the companion, the decimal to the geometry, so readings a
// millimetre or more apart (a decimal rounded up to the next whole number,
// as "1.99999999999999999" is) would register two different sizes for one
// label; "62.5" is one size.
bool ReadSize(const char* text, double limit, int64_t* whole, double* decimal) {
  double value = 0;
  if (!ReadDecimalNumber(text, &value) || !(value < limit)) return false;
  // The text is a number below limit, so its whole part is too.
  const long integer = strtol(text, nullptr, 10);
  if (integer <= 0) return false;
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
      marks->widthText = value;
      return true;
    case Option::kLength:
      if (!ReadSize(value, kLengthLimit, &g->lengthWhole, &g->length)) return false;
      marks->lengthGiven = true;
      marks->lengthText = value;
      return true;
    case Option::kGap: {
      double decimal = 0;
      if (!ReadDecimalNumber(value, &decimal) || decimal < 0) return false;
      g->gap = decimal;
      marks->gapText = value;
      return true;
    }
    case Option::kTop:
    case Option::kBottom:
    case Option::kLeft:
    case Option::kRight: {
      double decimal = 0;
      if (!ReadDecimalNumber(value, &decimal) || !(decimal > 0)) return false;
      const bool top = option == Option::kTop;
      const bool bottom = option == Option::kBottom;
      const bool left = option == Option::kLeft;
      double* field = top      ? &g->topMargin
                      : bottom ? &g->bottomMargin
                      : left   ? &g->leftMargin
                               : &g->rightMargin;
      const char** text = top      ? &marks->topText
                          : bottom ? &marks->bottomText
                          : left   ? &marks->leftText
                                   : &marks->rightText;
      *field = decimal;
      *text = value;
      return true;
    }
    case Option::kMediaKind: {
      // Held as a 32-bit value, as the record and the companion take it.
      int64_t kind = 0;
      if (!ReadWholeNumber(value, 0, INT32_MAX, &kind)) return false;
      g->mediaKind = static_cast<int32_t>(kind);
      return true;
    }
    case Option::kMark:
    case Option::kMarkOffset: {
      double decimal = 0;
      if (!ReadDecimalNumber(value, &decimal) || decimal < 0) return false;
      if (option == Option::kMark) {
        g->mark = decimal;
        marks->markGiven = true;
        marks->markText = value;
      } else {
        g->markOffset = decimal;
        marks->markOffsetGiven = true;
        marks->markOffsetText = value;
      }
      return true;
    }
  }
  return false;
}

// The requirements between options, in the order they are tested; nullptr
// when all are met, otherwise what is missing or wrong.
const char* UnmetRequirement(const LabelGeometry& g, const OptionMarks& marks) {
  if (!marks.queueGiven) return "-P queue is required";
  if (marks.addRequested) {
    if (marks.removeRequested) return "-n and -d cannot go together";
    if (!marks.widthGiven || !marks.lengthGiven) return "-n needs -w and -h";
  } else if (!marks.removeRequested) {
    return "-n name or -d name is required";
  }
  if (g.mediaKind == 2 && !(marks.markGiven && marks.markOffsetGiven)) {
    return "-S 2 needs -m and -o";
  }
  return nullptr;
}

// Joins the given ones of up to three "<option> <value>" texts with " and ".
std::string Joined(std::initializer_list<std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += " and ";
    joined += part;
  }
  return joined;
}

}  // namespace

bool IsHelpRequest(int argc, char* const argv[]) {
  return argc <= 1 || (argc == 2 && strcmp(argv[1], "--help") == 0);
}

bool ParseCommandLine(int argc, char* const argv[], LabelGeometry* geometry, OptionMarks* marks,
                      std::string* refusal) {
  KX_TRACE("mediactl", "ParseCommandLine");
  for (int i = 1; i < argc; i += 2) {
    const char* option = argv[i];
    const OptionSpec* spec = FindOption(option);
    if (spec == nullptr) {
      *refusal = Shown(option) + ": unknown option; " + kOptionList;
      return false;
    }
    if (i + 1 >= argc) {
      *refusal = std::string(option) + " needs a value";
      return false;
    }
    const char* value = argv[i + 1];
    const size_t length = strlen(value);
    const bool text = spec->option == Option::kQueue || spec->option == Option::kAdd ||
                      spec->option == Option::kRemove;
    if (length > spec->maxLength && !text) {
      *refusal = Given(option, value) + ": a value must be at most 99 bytes";
      return false;
    }
    if (length == 0 || length > spec->maxLength ||
        !StoreValue(spec->option, value, geometry, marks)) {
      *refusal = Given(option, value) + ": " + spec->accepted;
      return false;
    }
  }
  if (const char* unmet = UnmetRequirement(*geometry, *marks)) {
    *refusal = unmet;
    return false;
  }
  return true;
}

bool CheckRecordHolds(const LabelGeometry& g, const OptionMarks& m, std::string* refusal) {
  constexpr const char kLongest[] = " must be at most 5548.6 mm, the most the label's record holds";
  constexpr const char kBeyond[] = " by at most 2774 mm, the most the label's record holds";
  switch (FindRecordOverflow(g)) {
    case RecordOverflow::kNone:
      return true;
    case RecordOverflow::kWidth:
      *refusal = Given("-w", m.widthText) + ": the width" + kLongest;
      break;
    case RecordOverflow::kLength:
      *refusal = Given("-h", m.lengthText) + ": the length" + kLongest;
      break;
    case RecordOverflow::kGap:
      *refusal = Given("-g", m.gapText) + ": the gap" + kLongest;
      break;
    case RecordOverflow::kTopMargin:
      *refusal = Given("-t", m.topText) + ": the top margin" + kLongest;
      break;
    case RecordOverflow::kBottomMargin:
      *refusal = Given("-b", m.bottomText) + ": the bottom margin" + kLongest;
      break;
    case RecordOverflow::kLeftMargin:
      *refusal = Given("-l", m.leftText) + ": the left margin" + kLongest;
      break;
    case RecordOverflow::kRightMargin:
      *refusal = Given("-r", m.rightText) + ": the right margin" + kLongest;
      break;
    case RecordOverflow::kMark:
      *refusal = Given("-m", m.markText) + ": the mark" + kLongest;
      break;
    case RecordOverflow::kMarkOffset:
      *refusal = Given("-o", m.markOffsetText) + ": the mark offset" + kLongest;
      break;
    case RecordOverflow::kLengthWithGap:
      *refusal = Joined({Given("-h", m.lengthText), Given("-g", m.gapText)}) +
                 ": the length and the gap together" + kLongest;
      break;
    case RecordOverflow::kLengthLessMargins:
      *refusal =
          Joined({Given("-h", m.lengthText), Given("-t", m.topText), Given("-b", m.bottomText)}) +
          ": the top and bottom margins together may exceed the length" + kBeyond;
      break;
    case RecordOverflow::kWidthLessMargins:
      *refusal =
          Joined({Given("-w", m.widthText), Given("-l", m.leftText), Given("-r", m.rightText)}) +
          ": the left and right margins together may exceed the width" + kBeyond;
      break;
    case RecordOverflow::kLeftMarginOffHead:
      *refusal = Joined({Given("-w", m.widthText), Given("-l", m.leftText)}) +
                 ": the left margin may exceed half the width by at most 5520 mm, the most the "
                 "label's record holds";
      break;
  }
  return false;
}

void ReportRefusal(FILE* err, const char* programName, const std::string& refusal) {
  PutShown(err, ProgramDisplayName(programName));
  fputs(": ", err);
  PutShown(err, refusal);
  fputc('\n', err);
  fflush(err);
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
  KX_TRACE("mediactl", "MarginsFit");
  *range = ComputeMarginRange(g.width);
  if (!range->applies) return true;
  const double lower = range->lower;
  const double upper = range->upper;
  return !(g.leftMargin < lower || g.leftMargin > upper || g.rightMargin < lower ||
           g.rightMargin > upper);
}

void DisplayMarginError(FILE* out, const MarginRange& range) {
  KX_TRACE("mediactl", "DisplayMarginError");
  fprintf(out, "  Error: New custom paper failed.\n\n");
  fprintf(out, "  Margin value error:\n");
  fprintf(out, "    The Left Margin [-l] / Right Margin [-r] 's range is %.1fmm-%.1fmm\n",
          static_cast<double>(range.lower), static_cast<double>(range.upper));
}

std::string MarginRefusal(const LabelGeometry& g, const OptionMarks& marks,
                          const MarginRange& range) {
  const double lower = range.lower;
  const double upper = range.upper;
  const bool leftFits = !(g.leftMargin < lower || g.leftMargin > upper);
  const char* option = leftFits ? "-r" : "-l";
  const char* text = leftFits ? marks.rightText : marks.leftText;
  char bounds[64];
  snprintf(bounds, sizeof bounds, "%.1f to %.1f mm", lower, upper);
  return (text != nullptr ? Given(option, text) : std::string("no ") + option) + ": a label " +
         Given("-w", marks.widthText) + " wide needs left and right margins of " + bounds;
}

void DisplayHelp(FILE* out) {
  KX_TRACE("mediactl", "DisplayHelp");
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
