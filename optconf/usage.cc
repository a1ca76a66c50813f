// The usage listing. Copies, Language, CutLabel and Collate are left out of
// it: only settings 3 to 15 are listed.
#include "optconf/usage.h"

#include "common/hooks.h"

namespace {

constexpr int kFirstListed = 3;
constexpr int kLastListed = 15;

}  // namespace

int KxCaption(const char* programName, FILE* stream, const char* pszPrinterName, int headerOnly,
              const RcInfo* pRcInfo, const CustomMediaList* pList) {
  KX_TRACE("optconf", "KxCaption");
  const char* printer = pszPrinterName;
  if (printer != nullptr) {
    fprintf(stream, "Usage on %s:\n", printer);
  } else {
    fprintf(stream, "Usage:\n");
    printer = "[printer name]";
  }
  fprintf(stream, "%s -P %s <[option command] [setting]>...\n\n", programName, printer);
  if (headerOnly == 1) {
    fflush(stream);
    return 0;
  }

  for (int i = kFirstListed; i <= kLastListed && i < pRcInfo->paramCount; ++i) {
    const RcParam& param = pRcInfo->params[i];
    if (param.option == nullptr) continue;
    fprintf(stream, " %-6s : %s\n", param.option, param.key);
    if (param.choiceCount == 0) {
      fprintf(stream, "   (%d ~ %d) :", param.min, param.max);
      fprintf(stream, "   numerical value\n");
    }
    for (int c = 0; c < param.choiceCount && c < kMaxChoices; ++c) {
      fprintf(stream, "   %-9s : %s\n", param.choiceNames[c], param.choiceLabels[c]);
    }
    if (i == kMediaSizeIndex) {
      for (const CustomMediaEntry& entry : pList->entries()) {
        fprintf(stream, "   %-9s : %s\n", entry.mediaName, entry.mediaName);
      }
    }
  }
  fprintf(stream, " %-6s \n", "-rcfile");
  fprintf(stream, "   %-9s\n", "The rc file full path");
  fflush(stream);
  return 0;
}
