// Registration and removal of a label format in a model's tree. Both take
// the label by value and the driver root the model's tree lies under.
#ifndef KX_PAPER_SIZE_TOOL_LABEL_REGISTRATION_H_
#define KX_PAPER_SIZE_TOOL_LABEL_REGISTRATION_H_

#include <string>

#include "paper_size_tool/label_geometry.h"

// Result codes of AddLabel and RemoveLabel.
inline constexpr int kLabelDone = 0;
inline constexpr int kLabelNotFound = 1;     // RemoveLabel only
inline constexpr int kLabelFileFailed = -1;  // a file or its temporary copy failed; errno kept
inline constexpr int kLabelCompanionFailed = -2;

// Makes the label's identifier, runs the companion program with the new
// label, and registers the label in the function, paper information,
// imaging-area and paper-dimension files. Returns kLabelDone,
// kLabelCompanionFailed (no file touched) or kLabelFileFailed.
int AddLabel(LabelGeometry geometry, const std::string& driverRoot);

// Runs the companion program with a removal request, then drops the label's
// lines from the function, paper information, imaging-area and
// paper-dimension files and resets a settings-file media size that named
// it. Returns kLabelDone, kLabelNotFound, kLabelCompanionFailed or
// kLabelFileFailed.
int RemoveLabel(LabelGeometry geometry, const std::string& driverRoot);

#endif  // KX_PAPER_SIZE_TOOL_LABEL_REGISTRATION_H_
