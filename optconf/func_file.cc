// Reading of the function file into the option table and the list of
// user-defined label formats.
#include "optconf/func_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/regular_file.h"
#include "optconf/error_report.h"
#include "optconf/line_reader.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using InputFile = std::unique_ptr<FILE, FileCloser>;

constexpr char kSelectionHeader[] = "[SelectionItem]";
// The shortest line that holds a label entry: the identifier, "/" and the
// line end. A file of n bytes holds at most n / kMinEntryLine entries.
constexpr size_t kMinEntryLine = kLabelIdLength + 2;
// The most entries the list is sized for in advance: the size of a file
// says how many entries it can hold, not how many it holds (a file of holes
// costs a user a few KiB of disk), so beyond this the list grows as the
// entries come.
constexpr size_t kMaxReservedEntries = size_t{1} << 18;
// The file is read in blocks of this size.
constexpr size_t kReadBlockSize = 64 * 1024;

void AllowItem(RcParam* pParam, std::string_view item) {
  for (int i = 0; i < pParam->choiceCount && i < kMaxChoices; ++i) {
    if (item == pParam->choiceNames[i]) {
      pParam->allowed[i] = 1;
      return;
    }
  }
}

// Reads a range bound as strtol does; false when it does not fit the
// 16-bit field, which would otherwise hold a different number.
bool ReadBound(const char* pszText, int16_t* bound) {
  long number = strtol(pszText, nullptr, 10);
  if (number < INT16_MIN || number > INT16_MAX) return false;
  *bound = static_cast<int16_t>(number);
  return true;
}

}  // namespace

void EntrySelectRange(int index, const char* pszValue, RcInfo* pRcInfo) {
  if (pszValue[0] == '\0' || pszValue[1] != '"') return;
  const char* tilde = strchr(pszValue + 1, '~');
  if (tilde == nullptr || strchr(tilde + 1, '"') == nullptr) return;
  // strtol stops at the "~" and at the closing quote, neither being a digit.
  int16_t first = 0;
  int16_t second = 0;
  if (!ReadBound(pszValue + 2, &first) || !ReadBound(tilde + 1, &second)) return;
  RcParam& param = pRcInfo->params[index];
  param.min = first < second ? first : second;
  param.max = first < second ? second : first;
}

void EntrySelectList(int index, const char* pszValue, RcInfo* pRcInfo) {
  RcParam* param = &pRcInfo->params[index];
  const char* item = pszValue + 1;
  for (;;) {
    if (const char* comma = strchr(item, ',')) {
      AllowItem(param, std::string_view(item, static_cast<size_t>(comma - item)));
      item = comma + 1;
      continue;
    }
    if (const char* brace = strchr(item, '}')) {
      AllowItem(param, std::string_view(item, static_cast<size_t>(brace - item)));
    }
    return;
  }
}

int LoadFuncFile(const char* pszPath, RcInfo* pRcInfo, CustomMediaList* pList, FILE* err) {
  InputFile file(OpenRegularStream(pszPath));
  if (!file) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  (void)KX_DEBUG_PRINT("LoadFuncFile: %s\n", pszPath);
  // Sizing the list once for as many entries as the file can hold spares
  // it from growing its indices step by step. Neither call changes what is
  // read; without the larger buffer the file is read in smaller blocks.
  struct stat st {};
  if (fstat(fileno(file.get()), &st) == 0 && st.st_size > 0) {
    pList->Reserve(pList->entries().size() +
                   std::min(static_cast<size_t>(st.st_size) / kMinEntryLine, kMaxReservedEntries));
  }
  (void)setvbuf(file.get(), nullptr, _IOFBF, kReadBlockSize);

  bool inSelection = false;
  char line[kLineBufferSize];
  char value[kLineBufferSize];
  LinePieces lines(file.get());
  while (lines.Next(line, sizeof line) != nullptr) {
    // Label formats count wherever they stand, comments included, and their
    // names keep their blanks: look for them before anything else.
    if (const char* tag = strstr(line, kLabelIdTag)) {
      LabelEntry entry;
      if (ParseLabelEntry(tag, Separator::kSlash, &entry)) {
        AddCustomMedia(pList, entry.name, entry.id);
      }
    }
    // Outside the selection section only its header counts, and a line
    // that does not start with "[", blanks aside, cannot be the header.
    if (!inSelection && line[strspn(line, " \t")] != '[') continue;
    RemoveBlanks(line);
    if (line[0] == '\0' || line[0] == '#') continue;
    if (line[0] == '[' || !inSelection) {
      inSelection = strcmp(line, kSelectionHeader) == 0;
      continue;
    }
    const int index = GetParamIndexByKey(pRcInfo, line, value, sizeof value);
    if (index < 0 || value[0] != '{') continue;
    const ParamType type = GetParamType(index, pRcInfo);
    if (type == PARAM_CHOICE) {
      EntrySelectList(index, value, pRcInfo);
    } else if (type == PARAM_NUMERIC) {
      EntrySelectRange(index, value, pRcInfo);
    }
  }
  if (lines.failed()) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  return ERR_NONE;
}
