// Not built yet: until registration and removal exist, both report the
// companion failure so that no run claims a success it did not have.
#include "paper_size_tool/label_registration.h"

int AddLabel(LabelGeometry, const std::string&) { return kLabelCompanionFailed; }
int RemoveLabel(LabelGeometry, const std::string&) { return kLabelCompanionFailed; }
