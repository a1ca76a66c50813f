// Application of the command line's switch/value pairs.
#include "optconf/command_line.h"

#include <cstring>

#include "common/hooks.h"
#include "optconf/error_report.h"

namespace {

constexpr int kFirstSwitch = 3;

// Result of one pair, as a setter result (0, -1, -2 or -3).
int ApplyPair(const char* pszSwitch, const char* pszValue, RcInfo* pRcInfo,
              CustomMediaList* pList) {
  const int index = GetParamIndexByOption(pRcInfo, pszSwitch);
  switch (GetParamType(index, pRcInfo)) {
    case PARAM_NUMERIC:
      return SetNumericalParam(index, pszValue, pRcInfo, 1);
    case PARAM_CHOICE: {
      const int result = SetSelectionParam(index, pszValue, pRcInfo, 1);
      if (index != kMediaSizeIndex) return result;
      if (result != -1) {
        pList->selectedEntry = -1;  // the standard choice governs
        return result;
      }
      // Standard tokens come first, so a label format named like one is
      // never reached from here. The standard selection is left as it was.
      const int32_t entry = pList->FindByName(pszValue);
      if (entry < 0) return -1;
      pList->selectedEntry = entry;
      return 0;
    }
    case PARAM_FIXED:
    case PARAM_INVALID:
      break;
  }
  return -1;
}

}  // namespace

const char* SettingsFilePath(int argc, char* const argv[], const char* defaultPath) {
  const char* path = defaultPath;
  for (int p = kFirstSwitch; p + 1 < argc; p += 2) {
    if (strcmp(argv[p], kRcFileSwitch) == 0) path = argv[p + 1];
  }
  return path;
}

int ApplyCommandParameters(int argc, char* const argv[], RcInfo* pRcInfo, CustomMediaList* pList,
                           FILE* err) {
  KX_TRACE("optconf", "ApplyCommandParameters");
  for (int p = kFirstSwitch; p + 1 < argc; p += 2) {
    const char* pszSwitch = argv[p];
    const char* pszValue = argv[p + 1];
    if (strcmp(pszSwitch, kRcFileSwitch) == 0) continue;
    const int result = ApplyPair(pszSwitch, pszValue, pRcInfo, pList);
    if (result == 0) continue;
    return ReportErrorPair(err, SetterErrorMap[result + 3], pszSwitch, pszValue);
  }
  return ERR_NONE;
}
