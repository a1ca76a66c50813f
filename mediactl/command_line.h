// mediactl's command line: the option table with its value
// checks, the requirements between options, the margin range of labels
// wider than the print head, and the help text.
#ifndef KX_MEDIACTL_COMMAND_LINE_H_
#define KX_MEDIACTL_COMMAND_LINE_H_

#include <cstdio>
#include <string>

#include "mediactl/label_geometry.h"

// Which of the options whose presence matters were given, and the value
// texts of the options that checks after the walk of the line may refuse,
// so that a refusal names the argument as it was typed (nullptr: not given).
struct OptionMarks {
  bool queueGiven = false;       // -P
  bool addRequested = false;     // -n
  bool removeRequested = false;  // -d
  bool widthGiven = false;       // -w
  bool lengthGiven = false;      // -h
  bool markGiven = false;        // -m
  bool markOffsetGiven = false;  // -o
  const char* widthText = nullptr;
  const char* lengthText = nullptr;
  const char* gapText = nullptr;
  const char* topText = nullptr;
  const char* bottomText = nullptr;
  const char* leftText = nullptr;
  const char* rightText = nullptr;
  const char* markText = nullptr;
  const char* markOffsetText = nullptr;
};

// True when argv asks for the help text and nothing else: the program name
// alone, or with the single argument "--help".
bool IsHelpRequest(int argc, char* const argv[]);

// Reads the option/value pairs argv[1..argc-1] into *geometry and *marks.
// Returns true when the line is accepted. Otherwise returns false with
// *refusal set to why, naming the first argument refused and what is
// accepted ("-w 0: the width must be ..."): an option that matches nothing
// or has no value after it, a value that fails its check, or, after the
// walk, a requirement that is not met ("-S 2 needs -m and -o"). Numbers are
// read whole (common/number_text.h).
bool ParseCommandLine(int argc, char* const argv[], LabelGeometry* geometry, OptionMarks* marks,
                      std::string* refusal);

// For a label to add: true when its record holds every value of geometry
// (FindRecordOverflow, mediactl/tape_record.h); otherwise false with *refusal naming the values, as
// marks keeps their texts, and the longest the record holds.
bool CheckRecordHolds(const LabelGeometry& geometry, const OptionMarks& marks,
                      std::string* refusal);

// Writes "<program>: <refusal>\n" to err, the program named by the last
// component of programName and control bytes shown as '?'.
void ReportRefusal(FILE* err, const char* programName, const std::string& refusal);

// The side margins a label wider than the print head may have; such a label
// is centred on the head. Labels at most as wide as the head pass with any
// margins.
struct MarginRange {
  bool applies = false;
  float lower = 0;
  float upper = 0;
};
MarginRange ComputeMarginRange(double width);

// True when both side margins of geometry lie in its margin range.
bool MarginsFit(const LabelGeometry& geometry, MarginRange* range);

// Writes the three lines of the margin error to out.
void DisplayMarginError(FILE* out, const MarginRange& range);

// Why geometry's margins do not fit range (MarginsFit): the first side
// margin refused, as marks keeps its text, with the width and the range.
std::string MarginRefusal(const LabelGeometry& geometry, const OptionMarks& marks,
                          const MarginRange& range);

// Writes the 22-line help text to out.
void DisplayHelp(FILE* out);

#endif  // KX_MEDIACTL_COMMAND_LINE_H_
