// Writing the settings file back in its normal form.
#include "optconf/rc_file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/durable_rename.h"
#include "optconf/error_report.h"
#include "common/hooks.h"
#include "common/scoped_signal.h"

namespace {

// A write may take fewer bytes than asked, so the loop moves on by what was taken: of 8192 bytes
// with 5000 written, the next call offers the remaining 3192. A signal before any byte was taken
// only repeats the call.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// A byte copy for file systems without hard links.
bool CopyFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  int out = -1;
  if (fstat(in, &st) == 0) {
    // O_EXCL makes the copy fail if the name exists again after MakeBackup removed it. The mask
    // keeps the permission bits of st_mode and drops the file type.
    out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  }
  bool ok = out >= 0;
  char buffer[8192];
  while (ok) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file and a success; a negative count is a read error.
      ok = n == 0;
      break;
    }
    ok = WriteAll(out, buffer, static_cast<size_t>(n));
  }
  close(in);
  if (out >= 0) {
    // The calls stand left of && so that they run even after a failed copy; otherwise the
    // descriptor would stay open.
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    if (!ok) unlink(to.c_str());
  }
  return ok;
}

// The backup is a second name of the old file, so that the settings file
// keeps its own name the whole time. An older backup is replaced.
bool MakeBackup(const std::string& path, const std::string& backup) {
  // A missing old backup is fine, but an existing one must go first, since link does not replace a
  // name.
  if (unlink(backup.c_str()) != 0 && errno != ENOENT) return false;
  if (link(path.c_str(), backup.c_str()) == 0) return true;
  const int error = errno;
  // Only these errors lead to the byte copy. Others, such as ENOENT for a missing settings file,
  // fail the backup at once.
  const bool noHardLinks = error == EPERM || error == EOPNOTSUPP || error == EMLINK;
  if (!noHardLinks) return false;
  return CopyFile(path, backup);
}

// Writes the whole file to fd and closes it; false when any step fails.
bool WriteSettings(int fd, const RcInfo* pRcInfo, const CustomMediaList* pList) {
  FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) {
    close(fd);
    return false;
  }
  bool ok = fprintf(stream, "[%s]\n", pRcInfo->model) >= 0;
  for (int i = 0; ok && i < pRcInfo->paramCount && i < kParamCount; ++i) {
    ok = PutParamRcForm(stream, i, pRcInfo, pList) == 0;
  }
  // fflush hands the stdio buffer to the kernel; without it the fsync below would miss those
  // bytes.
  ok = ok && fflush(stream) == 0 && ferror(stream) == 0;
  fchmod(fd, 0666);  // as every tool of the driver leaves its files
  ok = ok && fsync(fd) == 0;
  ok = fclose(stream) == 0 && ok;
  return ok;
}

}  // namespace

int PutParamRcForm(FILE* stream, int index, const RcInfo* pRcInfo, const CustomMediaList* pList) {
  const RcParam& param = pRcInfo->params[index];
  switch (GetParamType(index, pRcInfo)) {
    case PARAM_NUMERIC:
      return fprintf(stream, "%s=%d\n", param.key, param.value) < 0 ? -1 : 0;
    case PARAM_CHOICE: {
      const char* token = nullptr;
      // A selected label format goes before the standard choice, which ResolveMediaSize leaves at
      // -1 in that case.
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

int SaveRcFile(const char* pszPath, const RcInfo* pRcInfo, const CustomMediaList* pList,
               FILE* err) {
  // With the signal ignored, exceeding the limit makes write fail with EFBIG instead of ending the
  // process, so the cleanup below still runs.
  const ScopedSignalDisposition ignoreFileSize(SIGXFSZ, SIG_IGN);
  const std::string path = pszPath;
  const std::string backup = path + ".old";
  if (!MakeBackup(path, backup)) {
    [[maybe_unused]] const int error = errno;
    (void)KX_DEBUG_PRINT("SaveRcFile: backup %s: %s\n", backup.c_str(), strerror(error));
    return ReportError(err, ERR_CANNOT_OPEN_FILE, backup.c_str());
  }

  std::string temporary = path + ".XXXXXX";
  // The template shares the settings file's folder, keeping the rename within one directory;
  // mkostemp fills in the name that rename and unlink use.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  bool ok = fd >= 0 && WriteSettings(fd, pRcInfo, pList);
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    [[maybe_unused]] const int error = errno;
    (void)KX_DEBUG_PRINT("SaveRcFile: %s: %s\n", path.c_str(), strerror(error));
    // WriteSettings has already closed fd, so only the name is left to remove.
    if (fd >= 0) unlink(temporary.c_str());
    unlink(backup.c_str());
    return ReportError(err, ERR_CANNOT_OPEN_FILE, pszPath);
  }
  SyncDirectoryOf(path);
  unlink(backup.c_str());
  return ERR_NONE;
}
