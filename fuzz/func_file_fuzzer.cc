// The function file loader (optconf/func_file.h) on any file, and a
// differential check of its label list: the loader adds the label pairs of
// a file in one batch and sorts out duplicates at the end
// (CustomMediaBatch); the list must be exactly what the same pairs, read
// line by line from the same bytes, give when each is added in turn unless
// a pair kept before it has its name or its identifier, order included.
// The input may put its text at the read-block boundary (FileFromInput).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "common/label_entry.h"
#include "common/line_reader.h"
#include "common/regular_file.h"
#include "fuzz/fuzz_support.h"
#include "optconf/custom_media.h"
#include "optconf/error_report.h"
#include "optconf/func_file.h"
#include "optconf/kxfiletool.h"
#include "optconf/option_table.h"

namespace {

constexpr size_t kPieceSize = kLineBufferSize - 1;

// The texts the loader looks at, from the file's bytes: each line cut into
// pieces of at most kPieceSize bytes (its line end included), a piece's
// text ending at its line end or its first NUL.
template <typename Visit>
void ForEachPieceText(std::string_view file, Visit visit) {
  for (std::string_view line : SplitLines(file)) {
    do {
      std::string_view piece = line.substr(0, kPieceSize);
      line.remove_prefix(piece.size());
      if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
      visit(piece.substr(0, piece.find('\0')));
    } while (!line.empty());
  }
}

// What the file set in the table: each setting's allowed flags and range.
std::string Selections(const RcInfo& info) {
  std::string text;
  for (int i = 0; i < info.paramCount; ++i) {
    const RcParam& param = info.params[i];
    text.append(std::to_string(param.min)).append("~").append(std::to_string(param.max));
    for (int c = 0; c < param.choiceCount && c < kMaxChoices; ++c) {
      text.append(param.allowed[c] != 0 ? "1" : "0");
    }
    text.append("\n");
  }
  return text;
}

constexpr char kFuncName[] = "kxfuzzfunc";

int Load(const std::string& path, RcInfo* info, CustomMediaList* list) {
  *info = BuiltInRcInfo();
  char* messages = nullptr;
  size_t messagesSize = 0;
  FILE* err = open_memstream(&messages, &messagesSize);
  const int status = LoadFuncFileAt(ScratchFolder(), kFuncName, path.c_str(), info, list, err);
  fclose(err);
  free(messages);
  return status;
}

// The listing of the labels of file added in turn: a pair whose name or
// identifier a pair kept before it has is dropped, as is one too long for
// the list.
std::string ListingInTurn(std::string_view file) {
  std::set<std::string_view> names;
  std::set<std::string_view> ids;
  std::string text;
  ForEachPieceText(file, [&](std::string_view piece) {
    LabelEntry entry;
    if (!ParseLabelEntry(piece, Separator::kSlash, &entry) || entry.name.size() > kLabelNameMax ||
        entry.id.size() > kMaxCustomMediaId || names.count(entry.name) != 0 ||
        ids.count(entry.id) != 0) {
      return;
    }
    names.insert(entry.name);
    ids.insert(entry.id);
    text.append(entry.id).append(" ").append(entry.name).append("\n");
  });
  return text;
}

std::string Listing(const CustomMediaList& list) {
  std::string text;
  for (const CustomMediaEntry& entry : list.entries()) {
    text.append(entry.mediaId).append(" ").append(entry.mediaName).append("\n");
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = FileFromInput(AsText(data, size));
  static const std::string path = ScratchPath(kFuncName);
  WriteWholeFile(path, file);

  RcInfo info{};
  CustomMediaList loaded;
  const int status = Load(path, &info, &loaded);

  // A file too large to hold a line past the cap is always read whole.
  if (file.size() > kMaxLineLength) return 0;
  if (status != kNoError) FuzzFail("a readable file was refused");

  // Every numeric range the file set is ordered.
  for (int i = 0; i < info.paramCount; ++i) {
    if (GetParamType(i, &info) == ParamType::kNumeric && info.params[i].min > info.params[i].max) {
      FuzzFail("a range with min above max");
    }
  }

  const std::string expected = ListingInTurn(file);
  const std::string actual = Listing(loaded);
  if (expected != actual) {
    FuzzFail("the loaded labels differ from those added in turn", expected, actual);
  }
  // Every entry is found again by its name and by its identifier.
  for (size_t i = 0; i < loaded.entries().size(); ++i) {
    const CustomMediaEntry& entry = loaded.entries()[i];
    if (loaded.FindByName(entry.mediaName) != static_cast<int32_t>(i) ||
        loaded.FindById(entry.mediaId) != static_cast<int32_t>(i)) {
      FuzzFail("a loaded label is not found by its texts", entry.mediaId, entry.mediaName);
    }
  }

  // Filler comment lines in front, which only move the rest across the
  // read blocks, change nothing.
  const std::string_view input = AsText(data, size);
  if (file.size() != input.size()) {
    WriteWholeFile(path, input.substr(3));
    RcInfo plain{};
    CustomMediaList plainList;
    if (Load(path, &plain, &plainList) != kNoError) FuzzFail("a readable file was refused");
    if (Selections(plain) != Selections(info)) {
      FuzzFail("the settings' choices and ranges moved with the read blocks", Selections(plain),
               Selections(info));
    }
    if (Listing(plainList) != actual) {
      FuzzFail("the labels moved with the read blocks", Listing(plainList), actual);
    }
  }
  return 0;
}
