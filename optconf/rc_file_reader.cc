// Lenient reading of the settings file into the option table.
#include "optconf/rc_file_reader.h"

#include <cstring>
#include <memory>

#include "optconf/error_report.h"
#include "common/hooks.h"
#include "optconf/line_reader.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using InputFile = std::unique_ptr<FILE, FileCloser>;

// Applies one setting line; lines that name no setting are passed over.
void ApplySettingLine(const char* pszLine, RcInfo* pRcInfo) {
  char value[kLineBufferSize];
  const int index = GetParamIndexByKey(pRcInfo, pszLine, value, sizeof value);
  switch (GetParamType(index, pRcInfo)) {
    case PARAM_NUMERIC:
      SetNumericalParam(index, value, pRcInfo, 0);
      break;
    case PARAM_CHOICE:
      if (SetSelectionParam(index, value, pRcInfo, 0) == -1 && index == kMediaSizeIndex) {
        pRcInfo->params[index].selected = -1;
        const size_t length = strlen(value);
        // A value too long for the field cannot be an identifier; keeping
        // a cut-off part of it could only match the wrong label.
        const size_t kept = length < kCustomMediaValueSize ? length : 0;
        memcpy(pRcInfo->customMediaValue, value, kept);
        pRcInfo->customMediaValue[kept] = '\0';
      }
      break;
    case PARAM_FIXED:
    case PARAM_INVALID:
      break;
  }
}

}  // namespace

int LoadRcFile(const char* pszPath, RcInfo* pRcInfo, FILE* err) {
  InputFile file(fopen(pszPath, "r"));
  if (!file) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  (void)KX_DEBUG_PRINT("LoadRcFile: %s\n", pszPath);

  bool haveHeader = false;
  char line[kLineBufferSize];
  while (ReadLine(line, sizeof line, file.get()) != nullptr) {
    RemoveBlanks(line);
    if (line[0] == '\0' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (haveHeader) return ReportError(err, ERR_INVALID_PRINTER_NAME, nullptr);
      const char* name = line + 1;
      const size_t length = strcspn(name, "]");
      if (length == 0 || length >= kModelNameSize) {
        return ReportError(err, ERR_INVALID_PRINTER_NAME, nullptr);
      }
      memcpy(pRcInfo->model, name, length);
      pRcInfo->model[length] = '\0';
      haveHeader = true;
      continue;
    }
    if (!haveHeader) return ReportError(err, ERR_INVALID_PRINTER_NAME, nullptr);
    ApplySettingLine(line, pRcInfo);
  }
  // A read error (a directory given as the settings file, an I/O error)
  // must not pass for the end of the file: the run would rewrite the
  // settings with what little was read.
  if (ferror(file.get())) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  return ERR_NONE;
}

void ResolveMediaSize(RcInfo* pRcInfo, CustomMediaList* pList) {
  pList->selectedEntry = -1;
  RcParam& mediaSize = pRcInfo->params[kMediaSizeIndex];
  if (mediaSize.selected != -1) return;
  const int32_t entry =
      pRcInfo->customMediaValue[0] != '\0' ? pList->FindById(pRcInfo->customMediaValue) : -1;
  if (entry >= 0) {
    pList->selectedEntry = entry;
  } else {
    mediaSize.selected = kMediaSize50x30;
  }
}
