// Lookup of a label's identifier by the label's name, and of a line.
#include "mediactl/label_lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/regular_file.h"
#include "mediactl/line_io.h"

int FindLine(const std::string& path, const std::function<bool(std::string_view)>& matches) {
  const FileDescriptor file(OpenRegularFile(path.c_str(), O_RDONLY));
  if (file.get() < 0) return kFileUnreadable;
  int result = kLineAbsent;
  LineReader reader(file.get());
  std::string_view line;
  while (reader.Next(&line)) {
    if (matches(line)) {
      result = kLineFound;
      break;
    }
  }
  const int error = reader.error();
  if (result == kLineAbsent && error != 0) {
    errno = error;
    return kFileDamaged;
  }
  return result;
}

int FindLabel(const std::string& path, std::string_view labelName, std::string* id) {
  KX_TRACE("paper_size_tool", "Lookup_Label");
  std::string found;
  const int result = FindLine(path, [labelName, &found](std::string_view line) {
    const size_t tag = MatchNamedEntry(line, labelName);
    if (tag == std::string_view::npos) return false;
    found.assign(line.substr(tag, kLabelIdLength));
    return true;
  });
  if (result == kLineFound) *id = found;
  return result;
}

int FindLabelIds(const std::string& path, std::string_view labelName,
                 std::vector<std::string>* ids) {
  const size_t before = ids->size();
  const int result = FindLine(path, [labelName, ids](std::string_view line) {
    const size_t tag = MatchNamedEntry(line, labelName);
    if (tag != std::string_view::npos) ids->emplace_back(line.substr(tag, kLabelIdLength));
    return false;  // on to the end of the file
  });
  if (result == kLineAbsent && ids->size() > before) return kLineFound;
  return result;
}

int Lookup_Label(const std::string& path, std::string_view labelName, std::string* id) {
  return FindLabel(path, labelName, id) == kLineFound ? 1 : 0;
}
