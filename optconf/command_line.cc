// Application of the command line's switch/value pairs.
#include "optconf/command_line.h"

#include <cstring>

#include "common/hooks.h"
#include "optconf/error_report.h"

namespace {

constexpr int kFirstSwitch = 3;

// Result of one pair, as a setter result (optconf/kxfiletool.h).
int ApplyPair(const char* option, const char* value, RcInfo* rcInfo, CustomMediaList* customMedia) {
  const int index = GetParamIndexByOption(rcInfo, option);
  switch (GetParamType(index, rcInfo)) {
    case ParamType::kNumeric:
      return SetNumericalParam(index, value, rcInfo, 1);
    case ParamType::kChoice: {
      const int result = SetSelectionParam(index, value, rcInfo, 1);
      if (index != kMediaSizeIndex) return result;
      if (result != kSetNoSuchChoice) {
        customMedia->selectedEntry = -1;  // the standard choice governs
        return result;
      }
      // Standard tokens come first, so a label format named like one is
      // never reached from here. The standard selection is left as it was.
      const int32_t entry = customMedia->FindByName(value);
      if (entry < 0) return kSetNoSuchChoice;
      customMedia->selectedEntry = entry;
      return kSetDone;
    }
    case ParamType::kFixed:
    case ParamType::kInvalid:
      break;
  }
  return kSetNoSuchChoice;
}

}  // namespace

const char* SettingsFilePath(int argc, char* const argv[], const char* defaultPath) {
  const char* path = defaultPath;
  for (int p = kFirstSwitch; p + 1 < argc; p += 2) {
    if (strcmp(argv[p], kRcFileSwitch) == 0) path = argv[p + 1];
  }
  return path;
}

int ApplyCommandParameters(int argc, char* const argv[], RcInfo* rcInfo,
                           CustomMediaList* customMedia, FILE* err) {
  KX_TRACE("optconf", "ApplyCommandParameters");
  for (int p = kFirstSwitch; p + 1 < argc; p += 2) {
    const char* option = argv[p];
    const char* value = argv[p + 1];
    if (strcmp(option, kRcFileSwitch) == 0) continue;
    const int result = ApplyPair(option, value, rcInfo, customMedia);
    if (result == kSetDone) continue;
    return ReportErrorPair(err, SetterError(result), option, value);
  }
  return kNoError;
}
