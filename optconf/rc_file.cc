// Reading the settings file into the option table, and writing it back in
// its normal form.
#include "optconf/rc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/file_replace.h"
#include "common/hooks.h"
#include "common/line_reader.h"
#include "common/path_buffer.h"
#include "common/regular_file.h"
#include "common/tree_folder.h"
#include "optconf/error_report.h"
#include "optconf/option_table.h"

namespace {

// Applies one setting line; lines that name no setting are passed over.
void ApplySettingLine(const char* line, RcInfo* rcInfo) {
  char value[kLineBufferSize];
  const int index = GetParamIndexByKey(rcInfo, line, value, sizeof value);
  switch (GetParamType(index, rcInfo)) {
    case ParamType::kNumeric:
      SetNumericalParam(index, value, rcInfo, 0);
      break;
    case ParamType::kChoice:
      if (SetSelectionParam(index, value, rcInfo, 0) == kSetNoSuchChoice &&
          index == kMediaSizeIndex) {
        rcInfo->params[index].selected = -1;
        const size_t length = strlen(value);
        // A value too long for the field cannot be an identifier; keeping
        // a cut-off part of it could only match the wrong label.
        const size_t kept = length < kCustomMediaValueSize ? length : 0;
        memcpy(rcInfo->customMediaValue, value, kept);
        rcInfo->customMediaValue[kept] = '\0';
      }
      break;
    case ParamType::kFixed:
    case ParamType::kInvalid:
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

// Room for the longest line of the settings file: a key of the built-in
// table, "=" and a number, a choice token or a label identifier
// (kMaxCustomMediaId), or the header of a model name.
constexpr size_t kSettingLineSize = 128;

// The line of setting index in line (nothing for Language); returns
// its length (0 for Language), or -1 when a choice setting has no current
// choice.
int FormatParamLine(int index, const RcInfo* rcInfo, const CustomMediaList* customMedia,
                    char (&line)[kSettingLineSize]) {
  const RcParam& param = rcInfo->params[index];
  int length = 0;
  switch (GetParamType(index, rcInfo)) {
    case ParamType::kNumeric:
      length = snprintf(line, sizeof line, "%s=%d\n", param.key, param.value);
      break;
    case ParamType::kChoice: {
      const char* token = nullptr;
      if (index == kMediaSizeIndex && customMedia->selectedEntry >= 0 &&
          customMedia->selectedEntry < customMedia->entryCount()) {
        token = customMedia->entries()[static_cast<size_t>(customMedia->selectedEntry)].mediaId;
      } else if (param.selected >= 0 && param.selected < param.choiceCount) {
        token = param.choiceNames[param.selected];
      }
      if (token == nullptr) return -1;
      length = snprintf(line, sizeof line, "%s=%s\n", param.key, token);
      break;
    }
    case ParamType::kFixed:
    case ParamType::kInvalid:
      return 0;
  }
  return length >= 0 && static_cast<size_t>(length) < sizeof line ? length : -1;
}

// "<path>.old"; the path of a settings file is shorter than PATH_MAX, or it
// could not be opened.
using BackupPathText = PathBuffer<PATH_MAX + sizeof kSettingsBackupSuffix>;

BackupPathText BackupPath(const char* path) {
  BackupPathText backup;
  backup.AssignCut(path);
  backup.Append(kSettingsBackupSuffix);
  return backup;
}

}  // namespace

int LoadRcFileAt(const TreeFolder& folder, std::string_view name, const char* path, RcInfo* rcInfo,
                 FILE* err, FileError* failure) {
  const FileDescriptor file(folder.OpenFile(name, O_RDONLY, failure));
  if (file.get() < 0) return ReportError(err, kCannotOpenFile, path);
  (void)KX_DEBUG_PRINT("LoadRcFile: %s\n", path);

  bool haveHeader = false;
  char line[kLineBufferSize];
  LineReader lines(file.get(), LineRule::kPieces, sizeof line - 1);
  std::string_view text;
  while (lines.Next(&text)) {
    memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
    RemoveBlanks(line);
    if (line[0] == '\0' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (haveHeader) return ReportError(err, kInvalidPrinterName, nullptr);
      const char* name = line + 1;
      const size_t length = strcspn(name, "]");
      if (length == 0 || length >= kModelNameSize) {
        return ReportError(err, kInvalidPrinterName, nullptr);
      }
      memcpy(rcInfo->model, name, length);
      rcInfo->model[length] = '\0';
      haveHeader = true;
      continue;
    }
    if (!haveHeader) return ReportError(err, kInvalidPrinterName, nullptr);
    ApplySettingLine(line, rcInfo);
  }
  // A read error or a line too long must not pass for the end of the file:
  // the run would rewrite the settings with what little was read.
  if (lines.failed()) {
    Fail(failure, path, lines.error());
    return ReportError(err, kCannotOpenFile, path);
  }
  return kNoError;
}

void ResolveMediaSize(RcInfo* rcInfo, CustomMediaList* customMedia) {
  customMedia->selectedEntry = -1;
  RcParam& mediaSize = rcInfo->params[kMediaSizeIndex];
  if (mediaSize.selected != -1) return;
  const int32_t entry =
      rcInfo->customMediaValue[0] != '\0' ? customMedia->FindById(rcInfo->customMediaValue) : -1;
  if (entry >= 0) {
    customMedia->selectedEntry = entry;
  } else {
    mediaSize.selected = kMediaSize50x30;
  }
}

int SaveRcFileAt(const TreeFolder& folder, std::string_view name, const char* path,
                 const RcInfo* rcInfo, const CustomMediaList* customMedia, FILE* err,
                 FileError* failure) {
  const BackupPathText backup = BackupPath(path);
  SettingsBackupName backupName;
  FileError backupFailure;
  if (!backupName.Assign({name, kSettingsBackupSuffix})) {
    Fail(&backupFailure, backup.view(), ENAMETOOLONG);
  }
  if (backupFailure.error != 0 || !MakeBackup(folder, name, backupName.view(), &backupFailure)) {
    // The reason is the backup's, whichever of its files failed.
    Fail(failure, backup.view(), backupFailure.error, backupFailure.reason);
    [[maybe_unused]] const int error = backupFailure.error;
    (void)KX_DEBUG_PRINT("SaveRcFile: backup %s: %s\n", backup.c_str(), strerror(error));
    return ReportError(err, kCannotOpenFile, backup.c_str());
  }

  // The settings file may be one a run names outside the tree, where the
  // model's lock keeps no other run away: the temporary name is unique
  // (common/file_replace.h), and one a killed run leaves in the tree is
  // removed by the next run that takes the lock.
  ReplaceOptions options;
  options.mode = 0666;  // as every tool of the driver leaves its files
  FileReplacement replacement(options);
  FileError saveFailure;
  bool ok = replacement.Begin(folder, name, &saveFailure);
  char line[kSettingLineSize];
  int length = snprintf(line, sizeof line, "[%s]\n", rcInfo->model);
  ok = ok && replacement.Append(std::string_view(line, static_cast<size_t>(length)), &saveFailure);
  for (int i = 0; ok && i < rcInfo->paramCount && i < kParamCount; ++i) {
    length = FormatParamLine(i, rcInfo, customMedia, line);
    if (length < 0) {
      // A table with no current choice to write: no call failed, so there
      // is no reason to tell.
      ok = Fail(&saveFailure, path, 0);
      break;
    }
    ok = replacement.Append(std::string_view(line, static_cast<size_t>(length)), &saveFailure);
  }
  ok = ok && replacement.Commit(&saveFailure);
  if (!ok) {
    (void)KX_DEBUG_PRINT("SaveRcFile: %s: %s\n", path, strerror(saveFailure.error));
    if (failure != nullptr) *failure = saveFailure;
    return ReportError(err, kCannotOpenFile, path);
  }
  // Only now is the new file whole and durable: the backup goes. A save
  // that failed leaves it beside the file it copies, which is as it was,
  // or new but not surely on disk (the folder's flush failed).
  unlinkat(folder.fd(), backupName.c_str(), 0);
  return kNoError;
}

char* RemoveBlanks(char* line) {
  char* to = line;
  for (const char* from = line; *from != '\0'; ++from) {
    if (*from != ' ' && *from != '\t') *to++ = *from;
  }
  *to = '\0';
  return line;
}
