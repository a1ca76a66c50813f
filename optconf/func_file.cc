// Reading of the function file into the option table and the list of
// user-defined label formats.
#include "optconf/func_file.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/regular_file.h"
#include "common/tree_folder.h"
#include "optconf/error_report.h"
#include "optconf/line_reader.h"

namespace {

constexpr char kSelectionHeader[] = "[SelectionItem]";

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
  TreeFolder folder;
  std::string_view name;
  if (!OpenFolderOf(pszPath, &folder, &name, nullptr)) {
    return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  }
  return LoadFuncFileAt(folder, name, pszPath, pRcInfo, pList, err);
}

int LoadFuncFileAt(const TreeFolder& folder, std::string_view name, const char* pszPath,
                   RcInfo* pRcInfo, CustomMediaList* pList, FILE* err) {
  const int fd = folder.OpenFile(name, O_RDONLY, nullptr);
  if (fd < 0) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  const FileDescriptor file(fd);
  (void)KX_DEBUG_PRINT("LoadFuncFile: %s\n", pszPath);
  LinePieces pieces(fd);
  bool inSelection = false;
  char line[kLineBufferSize];
  char value[kLineBufferSize];
  CustomMediaBatch labels(pList);
  std::string_view text;
  while (pieces.Next(&text)) {
    // Label formats count wherever they stand, comments included, and their
    // names keep their blanks: look for them before anything else.
    // ParseLabelEntry reads the entry at the first tag of the text.
    LabelEntry entry;
    if (ParseLabelEntry(text, Separator::kSlash, &entry)) labels.Add(entry.name, entry.id);
    // Outside the selection section only its header counts, and a line
    // that does not start with "[", blanks aside, cannot be the header.
    if (!inSelection) {
      const size_t start = text.find_first_not_of(" \t");
      if (start == std::string_view::npos || text[start] != '[') continue;
    }
    memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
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
  const bool allLabelsKept = labels.End();
  if (pieces.failed()) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  // A label dropped for want of memory would be missing from the listing,
  // and a settings file that selects it would be saved with the standard
  // media size instead: the run ends as on any failed allocation.
  if (!allLabelsKept) return ReportError(err, ERR_MEMORY_ALLOCATION, nullptr);
  return ERR_NONE;
}
