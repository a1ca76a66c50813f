// One label format as mediactl's command line gives it, plus the
// model it belongs to and the printer's fixed resolution and head width.
#ifndef KX_MEDIACTL_LABEL_GEOMETRY_H_
#define KX_MEDIACTL_LABEL_GEOMETRY_H_

#include <cstdint>
#include <string>

#include "common/label_entry.h"  // kLabelNameMax

// Fixed constants of the printer.
inline constexpr double kResolutionDpi = 300.0;
inline constexpr double kHeadDots = 672.0;
inline constexpr double kMmPerInch = 25.4;
inline constexpr size_t kQueueNameMax = 2047;  // bytes
inline constexpr size_t kOptionValueMax = 99;  // bytes, every value but the queue name

struct LabelGeometry {
  std::string model;          // model directory name, e.g. "rx4410e"
  std::string queueName;      // -P
  std::string labelName;      // -n or -d
  int64_t widthWhole = 0;     // -w, whole millimetres (strtol)
  int64_t lengthWhole = 0;    // -h, whole millimetres (strtol)
  int32_t mediaKind = 0;      // -S: 0 continuous tape, 1 die-cut label, 2 media with marks
  double gap = 0.0;           // -g, mm
  double width = 0.0;         // -w, mm (strtod)
  double length = 0.0;        // -h, mm (strtod)
  double topMargin = 0.0;     // -t, mm
  double bottomMargin = 0.0;  // -b, mm
  double leftMargin = 0.0;    // -l, mm
  double rightMargin = 0.0;   // -r, mm
  double mark = 0.0;          // -m, mm
  double markOffset = 0.0;    // -o, mm
  double resolution = 0.0;    // dots per inch; main sets kResolutionDpi once the line is accepted
  double headDots = 0.0;      // dots across the head; main sets kHeadDots likewise
};

#endif  // KX_MEDIACTL_LABEL_GEOMETRY_H_
