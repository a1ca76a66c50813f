// The usage listing. Copies, Language, CutLabel and Collate are left out of
// it: only settings 3 to 15 are listed.
#include "optconf/usage.h"

#include <string_view>

#include "common/file_error.h"
#include "common/hooks.h"
#include "optconf/command_line.h"

namespace {

constexpr int kFirstListed = 3;
constexpr int kLastListed = 15;

// Lists the label formats, one line each, as fprintf would with
// "   %-9s : %s\n" and the name twice. A name is shown, never obeyed: its
// control bytes, which would reach the terminal as escape sequences, become
// '?' (common/file_error.h), which keeps its length for the column.
void ListCustomMedia(FILE* stream, const CustomMediaList* customMedia) {
  constexpr size_t kNameColumn = 9;
  for (const CustomMediaEntry& entry : customMedia->entries()) {
    const std::string_view name(entry.mediaName);
    fputs("   ", stream);
    PutShown(stream, name);
    const int padding = name.size() < kNameColumn ? static_cast<int>(kNameColumn - name.size()) : 0;
    fprintf(stream, "%*s : ", padding, "");
    PutShown(stream, name);
    fputc('\n', stream);
  }
}

}  // namespace

int KxCaption(const char* programName, FILE* stream, const char* printerName, int headerOnly,
              const RcInfo* rcInfo, const CustomMediaList* customMedia) {
  KX_TRACE("optconf", "KxCaption");
  const char* printer = printerName;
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

  for (int i = kFirstListed; i <= kLastListed && i < rcInfo->paramCount; ++i) {
    const RcParam& param = rcInfo->params[i];
    if (param.option == nullptr) continue;
    fprintf(stream, " %-6s : %s\n", param.option, param.key);
    if (param.choiceCount == 0) {
      fprintf(stream, "   (%d ~ %d) :", param.min, param.max);
      fprintf(stream, "   numerical value\n");
    }
    for (int c = 0; c < param.choiceCount && c < kMaxChoices; ++c) {
      fprintf(stream, "   %-9s : %s\n", param.choiceNames[c], param.choiceLabels[c]);
    }
    if (i == kMediaSizeIndex) ListCustomMedia(stream, customMedia);
  }
  fprintf(stream, " %-6s \n", kRcFileSwitch);
  fprintf(stream, "   %-9s\n", "The rc file full path");
  fflush(stream);
  return 0;
}

int KxSynopsis(const char* programName, FILE* stream) {
  fprintf(stream, " %s -P <queue>\n", programName);
  fprintf(stream,
          "   lists the settings with their switches and choices or ranges, and the label "
          "formats.\n");
  fprintf(stream, " %s -P <queue> <switch> <value> ...\n", programName);
  fprintf(stream,
          "   changes settings, for example -copy 2 -cutend ON; optconf(8) has every "
          "switch.\n");
  fflush(stream);
  return 0;
}
