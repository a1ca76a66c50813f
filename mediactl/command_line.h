// The paper size tool's command line: the option table with its value
// checks, the requirements between options, the margin range of labels
// wider than the print head, and the help text.
#ifndef KX_MEDIACTL_COMMAND_LINE_H_
#define KX_MEDIACTL_COMMAND_LINE_H_

#include <cstdio>

#include "mediactl/label_geometry.h"

// Which of the options whose presence matters were given.
struct OptionMarks {
  bool queueGiven = false;       // -P
  bool addRequested = false;     // -n
  bool removeRequested = false;  // -d
  bool widthGiven = false;       // -w
  bool lengthGiven = false;      // -h
  bool markGiven = false;        // -m
  bool markOffsetGiven = false;  // -o
};

// Reads the option/value pairs argv[1..argc-1] into *geometry and *marks.
// Returns false when the argument count is wrong (even, or below 3), an
// option matches nothing, a value fails its check, or a requirement is not
// met: the caller then shows the help text.
bool ParseCommandLine(int argc, char* const argv[], LabelGeometry* geometry, OptionMarks* marks);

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

// Writes the 22-line help text to out.
void DisplayHelp(FILE* out);

#endif  // KX_MEDIACTL_COMMAND_LINE_H_
