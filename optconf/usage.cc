// The usage listing. Copies, Language, CutLabel and Collate are left out of
// it: only settings 3 to 15 are listed.
#include "optconf/usage.h"

#include <cstring>

#include "common/file_error.h"
#include "common/hooks.h"
#include "optconf/command_line.h"

namespace {

constexpr int kFirstListed = 3;
constexpr int kLastListed = 15;

// Lists the label formats, one line each, as fprintf would with
// "   %-9s : %s\n" and the name, shown, twice: the lines are gathered in a
// block that goes to the stream whole, since a list can have a hundred
// thousand, and a call of stdio per line would cost the listing more than
// reading the function file.
void ListCustomMedia(FILE* stream, const CustomMediaList* customMedia) {
  constexpr size_t kNameColumn = 9;
  // A line has at most 3 + 99 + 3 + 99 + 1 bytes.
  constexpr size_t kMaxLine = 3 + 2 * kLabelNameMax + 3 + 1;
  char block[64 * 1024];
  char* end = block;
  for (const CustomMediaEntry& entry : customMedia->entries()) {
    if (static_cast<size_t>(block + sizeof block - end) < kMaxLine) {
      fwrite(block, 1, static_cast<size_t>(end - block), stream);
      end = block;
    }
    memcpy(end, "   ", 3);
    char* name = end + 3;
    end = name;
    // A name is shown, never obeyed: what would reach the terminal as an
    // escape sequence becomes '?' (CopyShown, common/file_error.h). The
    // first copy gives the length for the second.
    const size_t length = CopyShown(entry.mediaName, name);
    end = name + length;
    if (length < kNameColumn) {
      memset(end, ' ', kNameColumn - length);
      end += kNameColumn - length;
    }
    memcpy(end, " : ", 3);
    memcpy(end + 3, name, length);
    end += 3 + length;
    *end++ = '\n';
  }
  fwrite(block, 1, static_cast<size_t>(end - block), stream);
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
