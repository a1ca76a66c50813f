// Lookup of a label's identifier by the label's name, and of a line.
#include "mediactl/label_lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/label_entry.h"
#include "common/line_reader.h"
#include "common/regular_file.h"

namespace {

// A refusal of the file's shape (a second hard link, a size past the cap),
// or of a folder on its way, is no file that merely cannot be opened: the
// run must stop on it rather than take the label for absent.
bool Refused(const FileError& failure) {
  return failure.error == EPERM || failure.error == EFBIG || failure.reason != nullptr;
}

}  // namespace

int FindLineAt(const TreeFolder& folder, std::string_view name,
               const std::function<bool(std::string_view)>& matches, FileError* failure) {
  FileError openFailure;
  const FileDescriptor file(folder.OpenFile(name, O_RDONLY, &openFailure));
  if (file.get() < 0) {
    if (!Refused(openFailure) || openFailure.error == ELOOP) return kFileUnreadable;
    if (failure != nullptr) *failure = openFailure;
    return kFileDamaged;
  }
  int result = kLineAbsent;
  LineReader reader(file.get(), LineRule::kWholeLines);
  std::string_view line;
  while (reader.Next(&line)) {
    if (matches(line)) {
      result = kLineFound;
      break;
    }
  }
  const int error = reader.error();
  if (result == kLineAbsent && error != 0) {
    Fail(failure, folder.PathOf(name).view(), error);
    return kFileDamaged;
  }
  return result;
}

int FindLabelIdsAt(const TreeFolder& folder, std::string_view name, std::string_view labelName,
                   std::vector<std::string>* ids, FileError* failure) {
  const size_t before = ids->size();
  auto collect = [labelName, ids](std::string_view line) {
    const size_t tag = MatchNamedEntry(line, labelName);
    if (tag != std::string_view::npos) ids->emplace_back(line.substr(tag, kLabelIdLength));
    return false;  // on to the end of the file
  };
  const int result = FindLineAt(folder, name, collect, failure);
  if (result == kLineAbsent && ids->size() > before) return kLineFound;
  return result;
}
