// A change of the label files, prepared file by file and committed at once.
#include "mediactl/label_change.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/file_replace.h"
#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/label_files.h"
#include "common/media_size.h"
#include "mediactl/file_rewrite.h"

namespace {

constexpr char kCustomTapeSection[] = "[CustomTape]";

// The line a registration appends to file, empty for the function file
// and the settings file.
std::string_view Trailer(const LabelChange& change, TreeFile file) {
  if (!change.registers) return {};
  switch (file) {
    case TreeFile::kPaperInfFile:
      return change.registration.paperInfLine;
    case TreeFile::kImagingAreaFile:
      return change.registration.imagingAreaLine;
    case TreeFile::kPaperDimensionFile:
      return change.registration.paperDimensionLine;
    default:
      return {};
  }
}

}  // namespace

void LabelChange::AddRemovedId(std::string_view id) {
  const auto at = std::lower_bound(removedIds.begin(), removedIds.end(), id);
  if (at == removedIds.end() || *at != id) removedIds.insert(at, std::string(id));
}

bool MediaSizeLineValue(std::string_view line, std::string* value) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  std::string key;
  for (char c : line.substr(0, equals)) {
    if (c != ' ' && c != '\t') key.push_back(c);
  }
  if (key != kMediaSizeKey) return false;
  if (value != nullptr) {
    value->clear();
    for (char c : line.substr(equals + 1)) {
      if (c != ' ' && c != '\t' && c != '\n') value->push_back(c);
    }
  }
  return true;
}

bool HoldsAnyId(std::string_view line, const std::vector<std::string>& sortedIds) {
  if (sortedIds.empty()) return false;
  // Every identifier starts with the tag, so only where the tag stands can
  // one of them begin.
  for (size_t at = line.find(kLabelIdTag); at != std::string_view::npos;
       at = line.find(kLabelIdTag, at + 1)) {
    if (line.size() - at < kLabelIdLength) break;
    if (std::binary_search(sortedIds.begin(), sortedIds.end(), line.substr(at, kLabelIdLength))) {
      return true;
    }
  }
  return false;
}

ChangeResult CommitLabelChange(const LabelChange& change, ModelFolders* folders, FileError* failure,
                               bool* decided) {
  KX_TRACE("mediactl", "CommitLabelChange");
  if (decided != nullptr) *decided = false;
  if (change.empty()) return ChangeResult::kCommitted;
  // Every label file is in inf/ (kLabelFileOrder), so one record there can
  // name them all.
  const TreeFolder* inf = folders->Get(ModelFolder::kInf, failure);
  if (inf == nullptr) return ChangeResult::kFailed;
  const bool removes = !change.removedIds.empty();
  const ChangeToken token = NewChangeToken();
  ReplaceOptions options;
  options.token = &token;  // and the mode 0666 of every label file

  size_t entriesInserted = 0;
  std::string standardMediaSize = std::string(kMediaSizeKey) + "=" + kStandardMediaSize + "\n";
  auto edit = [&change, removes, &entriesInserted, &standardMediaSize](
                  TreeFile file, std::string_view line, std::string* output) {
    if (removes && HoldsAnyId(line, change.removedIds)) {
      // A settings line that named a removed label names the standard
      // size instead, whatever its key.
      if (file == TreeFile::kRcFile) output->append(standardMediaSize);
      return;
    }
    if (change.resetsMediaSize && file == TreeFile::kRcFile && MediaSizeLineValue(line)) {
      output->append(standardMediaSize);
      return;
    }
    output->append(line);
    // The new label goes first in the custom tape section, after every
    // line that names the section.
    if (change.registers && file == TreeFile::kFuncFile &&
        line.find(kCustomTapeSection) != std::string_view::npos) {
      if (line.back() != '\n') output->push_back('\n');
      output->append(change.registration.entryLine);
      ++entriesInserted;
    }
  };

  // An array, so that the replacements go in the reverse order of their
  // making, each putting back the signal disposition it found.
  std::unique_ptr<FileReplacement> replacements[std::size(kLabelFileOrder)];
  ChangeRecord record;
  record.token = token;
  for (size_t i = 0; i < std::size(kLabelFileOrder); ++i) {
    const TreeFile file = kLabelFileOrder[i];
    if (!removes && !change.resetsMediaSize && file == TreeFile::kRcFile) continue;
    replacements[i] = std::make_unique<FileReplacement>(options);
    auto fileEdit = [&edit, file](std::string_view line, std::string* output) {
      edit(file, line, output);
    };
    const TreeFileName name = folders->NameOf(file);
    if (!PrepareRewrite(*inf, name.view(), fileEdit, Trailer(change, file), replacements[i].get(),
                        failure)) {
      return ChangeResult::kFailed;
    }
    // The section line may have gone since it was looked for (the file is
    // world-writable): the label would be listed nowhere.
    if (file == TreeFile::kFuncFile && change.registers && entriesInserted == 0) {
      return ChangeResult::kNotListed;
    }
    record.Add(name.view());
  }
  for (auto& replacement : replacements) {
    if (replacement) replacement->Release();
  }
  if (!CommitChange(*inf, record, failure, decided)) {
    return ChangeResult::kFailed;
  }
  return ChangeResult::kCommitted;
}
