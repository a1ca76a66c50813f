// Reading the settings file into the option table, and writing it back in
// its normal form.
#include "optconf/rc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/file_replace.h"
#include "common/hooks.h"
#include "common/regular_file.h"
#include "common/tree_folder.h"
#include "optconf/error_report.h"
#include "optconf/line_reader.h"

namespace {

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

// The backup is a copy of the settings file, put in place as any replaced
// file with the mode of the original: a second name would make the file one
// with two links, which every run refuses, and a run killed before it
// removed the backup would leave it so. An older backup is replaced. The
// copy is not flushed to disk: the settings file is replaced by one rename
// and is whole after a crash either way.
bool MakeBackup(const TreeFolder& folder, std::string_view name, std::string_view backupName,
                FileError* failure) {
  const FileDescriptor in(folder.OpenFile(name, O_RDONLY, failure));
  if (in.get() < 0) return false;
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return Fail(failure, name, errno);
  ReplaceOptions options;
  options.mode = static_cast<int>(st.st_mode & 07777);
  options.durable = false;
  FileReplacement copy(options);
  bool ok = copy.Begin(folder, backupName, failure);
  char buffer[8192];
  while (ok) {
    ssize_t n = read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) Fail(failure, name, errno);
      ok = n == 0;
      break;
    }
    ok = copy.Append(std::string_view(buffer, static_cast<size_t>(n)), failure);
  }
  return ok && copy.Commit(failure);
}

// The whole new settings file, built in memory (it has one short line per
// setting), in *text and *size; the caller frees *text, also after a
// failure. False when a setting cannot be written or there is no memory.
bool FormatSettings(const RcInfo* pRcInfo, const CustomMediaList* pList, char** text,
                    size_t* size) {
  *text = nullptr;
  *size = 0;
  FILE* stream = open_memstream(text, size);
  if (stream == nullptr) return false;
  bool ok = fprintf(stream, "[%s]\n", pRcInfo->model) >= 0;
  for (int i = 0; ok && i < pRcInfo->paramCount && i < kParamCount; ++i) {
    ok = PutParamRcForm(stream, i, pRcInfo, pList) == 0;
  }
  return fclose(stream) == 0 && ok;
}

// "<path>.old" in memory of its own, or nullptr when there is none.
char* BackupPath(const char* path) {
  const size_t length = strlen(path);
  char* backup = static_cast<char*>(malloc(length + sizeof kSettingsBackupSuffix));
  if (backup == nullptr) return nullptr;
  memcpy(backup, path, length);
  memcpy(backup + length, kSettingsBackupSuffix, sizeof kSettingsBackupSuffix);
  return backup;
}

}  // namespace

int LoadRcFile(const char* pszPath, RcInfo* pRcInfo, FILE* err, FileError* failure) {
  TreeFolder folder;
  std::string_view name;
  if (!OpenFolderOf(pszPath, &folder, &name, failure)) {
    return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  }
  return LoadRcFileAt(folder, name, pszPath, pRcInfo, err, failure);
}

int LoadRcFileAt(const TreeFolder& folder, std::string_view name, const char* pszPath,
                 RcInfo* pRcInfo, FILE* err, FileError* failure) {
  const FileDescriptor file(folder.OpenFile(name, O_RDONLY, failure));
  if (file.get() < 0) return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  (void)KX_DEBUG_PRINT("LoadRcFile: %s\n", pszPath);

  bool haveHeader = false;
  char line[kLineBufferSize];
  LinePieces lines(file.get(), sizeof line - 1);
  std::string_view text;
  while (lines.Next(&text)) {
    memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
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
  // A read error or a line too long must not pass for the end of the file:
  // the run would rewrite the settings with what little was read.
  if (lines.failed()) {
    Fail(failure, pszPath, lines.error());
    return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  }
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

int PutParamRcForm(FILE* stream, int index, const RcInfo* pRcInfo, const CustomMediaList* pList) {
  const RcParam& param = pRcInfo->params[index];
  switch (GetParamType(index, pRcInfo)) {
    case PARAM_NUMERIC:
      return fprintf(stream, "%s=%d\n", param.key, param.value) < 0 ? -1 : 0;
    case PARAM_CHOICE: {
      const char* token = nullptr;
      if (index == kMediaSizeIndex && pList->selectedEntry >= 0 &&
          pList->selectedEntry < pList->entryCount()) {
        token = pList->entries()[static_cast<size_t>(pList->selectedEntry)].mediaId;
      } else if (param.selected >= 0 && param.selected < param.choiceCount) {
        token = param.choiceNames[param.selected];
      }
      if (token == nullptr) return -1;
      return fprintf(stream, "%s=%s\n", param.key, token) < 0 ? -1 : 0;
    }
    case PARAM_FIXED:
    case PARAM_INVALID:
      break;
  }
  return 0;
}

int SaveRcFile(const char* pszPath, const RcInfo* pRcInfo, const CustomMediaList* pList, FILE* err,
               FileError* pFailure) {
  TreeFolder folder;
  std::string_view name;
  if (!OpenFolderOf(pszPath, &folder, &name, pFailure)) {
    // The backup is what the save would have made first.
    char* backup = BackupPath(pszPath);
    if (backup == nullptr) return ReportError(err, ERR_MEMORY_ALLOCATION, nullptr);
    ReportError(err, ERR_CANNOT_OPEN_FILE, backup);
    free(backup);
    return ERR_CANNOT_OPEN_FILE;
  }
  return SaveRcFileAt(folder, name, pszPath, pRcInfo, pList, err, pFailure);
}

int SaveRcFileAt(const TreeFolder& folder, std::string_view name, const char* pszPath,
                 const RcInfo* pRcInfo, const CustomMediaList* pList, FILE* err,
                 FileError* pFailure) {
  char* backup = BackupPath(pszPath);
  if (backup == nullptr) return ReportError(err, ERR_MEMORY_ALLOCATION, nullptr);
  SettingsBackupName backupName;
  FileError backupFailure;
  if (!backupName.Assign({name, kSettingsBackupSuffix})) {
    Fail(&backupFailure, backup, ENAMETOOLONG);
  }
  if (backupFailure.error != 0 || !MakeBackup(folder, name, backupName.view(), &backupFailure)) {
    // The reason is the backup's, whichever of its files failed.
    Fail(pFailure, backup, backupFailure.error, backupFailure.reason);
    [[maybe_unused]] const int error = backupFailure.error;
    (void)KX_DEBUG_PRINT("SaveRcFile: backup %s: %s\n", backup, strerror(error));
    ReportError(err, ERR_CANNOT_OPEN_FILE, backup);
    free(backup);
    return ERR_CANNOT_OPEN_FILE;
  }

  // The settings file may be one a run names outside the tree, where the
  // model's lock keeps no other run away: the temporary name is unique
  // (common/file_replace.h), and one a killed run leaves in the tree is
  // removed by the next run that takes the lock.
  ReplaceOptions options;
  options.mode = 0666;  // as every tool of the driver leaves its files
  FileReplacement replacement(options);
  FileError failure;
  char* text = nullptr;
  size_t size = 0;
  bool ok = FormatSettings(pRcInfo, pList, &text, &size);
  if (!ok) Fail(&failure, pszPath, errno);
  ok = ok && replacement.Begin(folder, name, &failure) &&
       replacement.Append(std::string_view(text, size), &failure) && replacement.Commit(&failure);
  free(text);
  unlinkat(folder.fd(), backupName.c_str(), 0);
  free(backup);
  if (!ok) {
    (void)KX_DEBUG_PRINT("SaveRcFile: %s: %s\n", pszPath, strerror(failure.error));
    if (pFailure != nullptr) *pFailure = failure;
    return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  }
  return ERR_NONE;
}
