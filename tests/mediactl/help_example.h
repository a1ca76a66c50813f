// The help text's example label (-P RX-4410E -n Papar_Name -w 30 -h 30
// -g 3.0 -b 3 -t 3 -r 1.5 -l 1.5 -S 1) as the command line makes it, for
// the tests of the steps that register and replace it.
#ifndef KX_TESTS_MEDIACTL_HELP_EXAMPLE_H_
#define KX_TESTS_MEDIACTL_HELP_EXAMPLE_H_

#include <string>

#include "mediactl/label_geometry.h"

inline LabelGeometry HelpExample(const std::string& model) {
  LabelGeometry label;
  label.model = model;
  label.queueName = "RX-4410E";
  label.labelName = "Papar_Name";
  label.widthWhole = 30;
  label.width = 30.0;
  label.lengthWhole = 30;
  label.length = 30.0;
  label.gap = 3.0;
  label.topMargin = label.bottomMargin = 3.0;
  label.leftMargin = label.rightMargin = 1.5;
  label.mediaKind = 1;
  label.resolution = kResolutionDpi;
  label.headDots = kHeadDots;
  return label;
}

#endif  // KX_TESTS_MEDIACTL_HELP_EXAMPLE_H_
