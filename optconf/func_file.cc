// Reading of the function file into the option table and the list of
// user-defined label formats.
#include "optconf/func_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/line_reader.h"
#include "common/regular_file.h"
#include "common/tree_folder.h"
#include "optconf/error_report.h"
#include "optconf/option_table.h"
#include "optconf/rc_file.h"

namespace {

constexpr char kSelectionHeader[] = "[SelectionItem]";

// The most the labels of the function file open on fd can take, from its
// size. A label needs a line of its own of at least its identifier, the
// separator and a line end, so no more labels than such lines fit the file;
// a label's texts take no more bytes than its line, or one more for a last
// line without its end, and the list keeps a few bytes beside them.
CustomMediaBounds LabelBounds(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_size <= 0) return {};
  const auto size = static_cast<size_t>(status.st_size);
  const size_t labels = size / (kLabelNameOffset + 1) + 1;
  return {labels, size + 1 + labels * kCustomMediaPairOverhead};
}

void AllowItem(RcParam* param, std::string_view item) {
  for (int i = 0; i < param->choiceCount && i < kMaxChoices; ++i) {
    if (item == param->choiceNames[i]) {
      param->allowed[i] = 1;
      return;
    }
  }
}

// Reads a range bound as strtol does; false when it does not fit the
// 16-bit field, which would otherwise hold a different number.
bool ReadBound(const char* text, int16_t* bound) {
  long number = strtol(text, nullptr, 10);
  if (number < INT16_MIN || number > INT16_MAX) return false;
  *bound = static_cast<int16_t>(number);
  return true;
}

}  // namespace

void EntrySelectRange(int index, const char* value, RcInfo* rcInfo) {
  if (value[0] == '\0' || value[1] != '"') return;
  const char* tilde = strchr(value + 1, '~');
  if (tilde == nullptr || strchr(tilde + 1, '"') == nullptr) return;
  // strtol stops at the "~" and at the closing quote, neither being a digit.
  int16_t first = 0;
  int16_t second = 0;
  if (!ReadBound(value + 2, &first) || !ReadBound(tilde + 1, &second)) return;
  RcParam& param = rcInfo->params[index];
  param.min = first < second ? first : second;
  param.max = first < second ? second : first;
}

void EntrySelectList(int index, const char* value, RcInfo* rcInfo) {
  RcParam* param = &rcInfo->params[index];
  const char* item = value + 1;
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

int LoadFuncFileAt(const TreeFolder& folder, std::string_view name, const char* path,
                   RcInfo* rcInfo, CustomMediaList* customMedia, FILE* err, FileError* failure) {
  const int fd = folder.OpenFile(name, O_RDONLY, failure);
  if (fd < 0) return ReportError(err, kCannotOpenFile, path);
  const FileDescriptor file(fd);
  (void)KX_DEBUG_PRINT("LoadFuncFile: %s\n", path);
  LineReader pieces(fd, LineRule::kPieces);
  bool inSelection = false;
  char line[kLineBufferSize];
  char value[kLineBufferSize];
  CustomMediaBatch labels(customMedia, LabelBounds(fd));
  std::string_view text;
  while (pieces.Next(&text)) {
    // Label formats count wherever they stand, comments included, and their
    // names keep their blanks: look for them before anything else.
    // ParseLabelEntry reads the entry at the first tag of the text.
    LabelEntry entry;
    if (ParseLabelEntry(text, Separator::kSlash, &entry)) {
      labels.Add(entry.name, entry.id);
      // A line that starts with its label is no section header.
      if (!inSelection && entry.tag == 0) continue;
    }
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
    const int index = GetParamIndexByKey(rcInfo, line, value, sizeof value);
    if (index < 0 || value[0] != '{') continue;
    const ParamType type = GetParamType(index, rcInfo);
    if (type == ParamType::kChoice) {
      EntrySelectList(index, value, rcInfo);
    } else if (type == ParamType::kNumeric) {
      EntrySelectRange(index, value, rcInfo);
    }
  }
  const bool allLabelsKept = labels.End();
  if (pieces.failed()) {
    Fail(failure, path, pieces.error());
    return ReportError(err, kCannotOpenFile, path);
  }
  // A label dropped for want of memory would be missing from the listing,
  // and a settings file that selects it would be saved with the standard
  // media size instead: the run ends as on any failed allocation.
  if (!allLabelsKept) return ReportError(err, kMemoryAllocationFailed, nullptr);
  return kNoError;
}
