// The optconf fuzz targets' shared helpers.
#include "fuzz/optconf_support.h"

#include "optconf/option_table.h"

std::string Meaning(const RcInfo& info, const CustomMediaList& list) {
  std::string text = std::string("[") + info.model + "]\n";
  for (int i = 0; i < info.paramCount; ++i) {
    const RcParam& param = info.params[i];
    text.append(param.key).append("=");
    switch (GetParamType(i, &info)) {
      case ParamType::kNumeric:
        text.append(std::to_string(param.value));
        break;
      case ParamType::kChoice:
        // A label, when one is the current MediaSize, is what the file
        // stores; the standard choice left behind it is not.
        if (i == kMediaSizeIndex && list.selectedEntry >= 0) {
          text.append(list.entries()[static_cast<size_t>(list.selectedEntry)].mediaId);
        } else {
          text.append(std::to_string(param.selected));
        }
        break;
      case ParamType::kFixed:
      case ParamType::kInvalid:
        text.append("-");
        break;
    }
    text.append("\n");
  }
  return text;
}
