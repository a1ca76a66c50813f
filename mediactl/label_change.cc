// A change of the label files, prepared file by file and committed at once.
#include "mediactl/label_change.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "common/media_size.h"
#include "mediactl/file_rewrite.h"

namespace {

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

// An identifier's kind is what it has before its clock field, which is its
// last five hexadecimal digits (common/label_entry.h), the low 20 bits of
// their value.
constexpr size_t kIdKindLength = kLabelIdLength - 5;
constexpr uint32_t kClockFieldValues = 1u << 20;

// The value of id's clock field, or kClockFieldValues when it is not five
// upper-case hexadecimal digits, as no identifier made here has.
uint32_t ClockField(std::string_view id) {
  uint64_t value = 0;
  if (!ReadUpperHexDigits(id.substr(kIdKindLength, kLabelIdLength - kIdKindLength), &value)) {
    return kClockFieldValues;
  }
  return static_cast<uint32_t>(value);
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

bool HoldsAnyId(std::string_view line, const std::vector<std::string>& sortedIds,
                LabelIdsOfKind* kind) {
  if (sortedIds.empty() && kind == nullptr) return false;
  // Every identifier starts with the tag, so only where the tag stands can
  // one of them begin.
  for (size_t at = line.find(kLabelIdTag); at != std::string_view::npos;
       at = line.find(kLabelIdTag, at + 1)) {
    if (line.size() - at < kLabelIdLength) break;
    const std::string_view id = line.substr(at, kLabelIdLength);
    if (kind != nullptr) kind->Note(id);
    if (!sortedIds.empty() && std::binary_search(sortedIds.begin(), sortedIds.end(), id)) {
      return true;
    }
  }
  return false;
}

LabelIdsOfKind::LabelIdsOfKind(std::string_view id) : ofKind_(id.size() == kLabelIdLength) {
  if (!ofKind_) return;
  memcpy(&kindHead_, id.data(), 8);
  memcpy(&kindTail_, id.data() + 8, 2);
}

void LabelIdsOfKind::Note(std::string_view id) {
  // The kind's ten characters compared as one word and a half, as this
  // runs for every identifier of the label files.
  static_assert(kIdKindLength == 10);
  uint64_t head = 0;
  uint16_t tail = 0;
  memcpy(&head, id.data(), 8);
  memcpy(&tail, id.data() + 8, 2);
  if (!ofKind_ || head != kindHead_ || tail != kindTail_) return;
  const uint32_t value = ClockField(id);
  if (value == kClockFieldValues) return;
  if (held_.empty()) held_.resize(kClockFieldValues / 64);
  held_[value / 64] |= uint64_t{1} << (value % 64);
}

bool LabelIdsOfKind::Holds(std::string_view id) const {
  if (held_.empty() || id.size() != kLabelIdLength) return false;
  LabelIdsOfKind same(id);
  if (same.kindHead_ != kindHead_ || same.kindTail_ != kindTail_) return false;
  const uint32_t value = ClockField(id);
  return value < kClockFieldValues && (held_[value / 64] >> (value % 64) & 1) != 0;
}

bool LabelIdsOfKind::FreeLike(std::string* id) const {
  if (id->size() != kLabelIdLength) return false;
  const uint32_t start = ClockField(*id);
  if (start == kClockFieldValues) return false;
  for (uint32_t step = 0; step < kClockFieldValues; ++step) {
    const uint32_t value = (start + step) % kClockFieldValues;
    if (!held_.empty() && (held_[value / 64] >> (value % 64) & 1) != 0) continue;
    uint64_t number = 0;
    ParseLabelId(*id, &number);
    *id = LabelIdOf(number - start + value).view();
    return true;
  }
  return false;
}

ChangeResult LabelChangeFiles::Prepare(const LabelChange& change, ModelFolders* folders,
                                       FileError* failure) {
  KX_TRACE("mediactl", "LabelChangeFiles::Prepare");
  Abandon();
  if (change.empty()) return ChangeResult::kDone;
  // Every label file is in inf/ (kLabelFileOrder), so one record there can
  // name them all.
  inf_ = folders->Get(ModelFolder::kInf, failure);
  if (inf_ == nullptr) {
    if (failure != nullptr) failure->action = kActionReplace;
    return ChangeResult::kFailed;
  }
  const bool removes = !change.removedIds.empty();
  record_.token = NewChangeToken();
  ReplaceOptions options;
  options.token = &record_.token;  // and the mode 0666 of every label file

  size_t entriesInserted = 0;
  std::string standardMediaSize = std::string(kMediaSizeKey) + "=" + kStandardMediaSize + "\n";
  // A line kept with the new label's identifier in it would be taken for
  // the new label's own by every later lookup and removal. What a dropped
  // line held is noted too, which only ever costs a free value.
  idsOfKind_ = LabelIdsOfKind(change.registers ? change.registration.id : std::string_view());
  auto edit = [this, &change, removes, &entriesInserted, &standardMediaSize](
                  TreeFile file, std::string_view line, std::string* output) {
    const bool notes = change.registers && file != TreeFile::kRcFile;
    if ((removes || notes) && HoldsAnyId(line, change.removedIds, notes ? &idsOfKind_ : nullptr)) {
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
        line.find(kLabelSection) != std::string_view::npos) {
      if (line.back() != '\n') output->push_back('\n');
      output->append(change.registration.entryLine);
      ++entriesInserted;
    }
  };

  for (size_t i = 0; i < std::size(kLabelFileOrder); ++i) {
    const TreeFile file = kLabelFileOrder[i];
    if (!removes && !change.resetsMediaSize && file == TreeFile::kRcFile) continue;
    replacements_[i] = std::make_unique<FileReplacement>(options);
    auto fileEdit = [&edit, file](std::string_view line, std::string* output) {
      edit(file, line, output);
    };
    const TreeFileName name = folders->NameOf(file);
    ChangeResult result = ChangeResult::kDone;
    if (!PrepareRewrite(*inf_, name.view(), fileEdit, Trailer(change, file), replacements_[i].get(),
                        failure)) {
      if (failure != nullptr) failure->action = kActionReplace;
      result = ChangeResult::kFailed;
    } else if (file == TreeFile::kFuncFile && change.registers && entriesInserted == 0) {
      // The section line may have gone since it was looked for (the file
      // is world-writable): the label would be listed nowhere.
      result = ChangeResult::kNotListed;
    }
    if (result != ChangeResult::kDone) {
      Abandon();
      return result;
    }
    record_.Add(name.view());
  }
  if (change.registers && idsOfKind_.Holds(change.registration.id)) {
    Abandon();
    return ChangeResult::kIdTaken;
  }
  return ChangeResult::kDone;
}

bool LabelChangeFiles::Commit(FileError* failure) {
  KX_TRACE("mediactl", "LabelChangeFiles::Commit");
  if (record_.count == 0) return true;
  // From here on the temporary files are the change's.
  for (auto& replacement : replacements_) {
    if (replacement) replacement->Release();
  }
  bool decided = false;
  const bool committed = CommitChange(*inf_, record_, failure, &decided);
  // Until the change is decided, what fails is the writing of its record;
  // after, the renaming of a file.
  if (!committed && failure != nullptr) failure->action = decided ? kActionReplace : kActionWrite;
  Abandon();
  return committed;
}

void LabelChangeFiles::Abandon() {
  // In the reverse order of their making.
  for (size_t i = std::size(replacements_); i > 0; --i) replacements_[i - 1].reset();
  record_ = ChangeRecord();
}

ChangeResult CommitLabelChange(const LabelChange& change, ModelFolders* folders,
                               FileError* failure) {
  LabelChangeFiles files;
  const ChangeResult prepared = files.Prepare(change, folders, failure);
  if (prepared != ChangeResult::kDone) return prepared;
  return files.Commit(failure) ? ChangeResult::kDone : ChangeResult::kFailed;
}
