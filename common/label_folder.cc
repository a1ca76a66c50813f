// The label files' folder, and the finishing of an interrupted change.
#include "common/label_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char kInfFolder[] = "/inf";
constexpr char kRecordFolder[] = "/inf/customtape";
// The records in inf/customtape/ are named after their labels.
constexpr char kRecordEnding[] = ".bin";

std::string_view LastComponent(const char* path) {
  const std::string_view text = path;
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return text;
  return {text.data() + slash + 1, text.size() - slash - 1};
}

int OpenFolder(const ModelPaths& paths, const char* below, PathText* path) {
  if (!path->Assign({paths.directory(), below})) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return open(path->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

LabelFolder::~LabelFolder() {
  if (fd_ >= 0) close(fd_);
}

bool LabelFolder::Open(const ModelPaths& paths, FileError* failure) {
  if (fd_ >= 0) close(fd_);
  fd_ = OpenFolder(paths, kInfFolder, &path_);
  if (fd_ < 0) return Fail(failure, path_.empty() ? paths.directory() : path_.view(), errno);
  for (size_t i = 0; i < kFileCount; ++i) {
    storage_[i].Assign({LastComponent(paths[kLabelFileOrder[i]])});
    names_[i] = storage_[i].view();
  }
  return true;
}

std::string_view LabelFolder::NameOf(TreeFile file) const {
  for (size_t i = 0; i < kFileCount; ++i) {
    if (kLabelFileOrder[i] == file) return names_[i];
  }
  return {};
}

bool FinishInterruptedChange(const ModelPaths& paths, PendingChange* outcome, FileError* failure) {
  *outcome = PendingChange::kNone;
  LabelFolder folder;
  FileError openFailure;
  if (!folder.Open(paths, &openFailure)) {
    // Without the folder there is nothing to finish; the files in it fail
    // where the run uses them.
    if (openFailure.error == ENOENT) return true;
    if (failure != nullptr) *failure = openFailure;
    return false;
  }
  if (!FinishPendingChange(folder.fd(), folder.path(), folder.files(), outcome, failure)) {
    return false;
  }
  // A record of a label is replaced on its own, before the label's change;
  // a run that died while writing it left its temporary beside it.
  PathText recordPath;
  const int records = OpenFolder(paths, kRecordFolder, &recordPath);
  if (records >= 0) {
    RemoveLeftoverTemporaries(records, {nullptr, 0, kRecordEnding});
    close(records);
  }
  return true;
}

bool LabelChangePending(const ModelPaths& paths) {
  PathText path;
  const int fd = OpenFolder(paths, kInfFolder, &path);
  if (fd < 0) return false;
  const bool pending = ChangePending(fd);
  close(fd);
  return pending;
}
