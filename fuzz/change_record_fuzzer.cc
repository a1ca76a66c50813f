// The change record (common/change_record.h) on any text: the parser's
// three answers must be what its contract says, a whole record must be
// written back byte for byte, every cut of it must be unfinished, and
// finishing a change from the text in a folder must rename exactly what a
// whole record names, nothing for any other text, and leave a damaged
// record in place.
//
// Input: the record's text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/change_record.h"
#include "common/tree_folder.h"
#include "fuzz/fuzz_support.h"

namespace {

const std::string_view kNames[] = {"kxrx4410efunc", "paperinfrx4410ept1", "kxrx4410erc",
                                   "ImagingArea", "PaperDimension"};
const ChangeFiles kFiles{kNames, sizeof kNames / sizeof kNames[0]};

void CheckParse(std::string_view text) {
  ChangeRecord record;
  const char* reason = nullptr;
  switch (ParseChangeRecord(text, kFiles, &record, &reason)) {
    case RecordText::kComplete: {
      char written[kMaxChangeRecordSize];
      const size_t size = FormatChangeRecord(record, written, sizeof written);
      if (std::string_view(written, size) != text) {
        FuzzFail("a whole record is not written back as it was read", text,
                 std::string_view(written, size));
      }
      for (size_t i = 0; i < record.count; ++i) {
        if (!kFiles.Holds(record.files[i].view())) FuzzFail("a record names a foreign file");
      }
      for (size_t cut = 0; cut < text.size(); ++cut) {
        ChangeRecord part;
        if (ParseChangeRecord(text.substr(0, cut), kFiles, &part, &reason) !=
            RecordText::kUnfinished) {
          FuzzFail("a cut of a whole record is not unfinished", text.substr(0, cut));
        }
      }
      break;
    }
    case RecordText::kUnfinished: {
      if (text.find("\nend\n") != std::string_view::npos) {
        FuzzFail("a record with its end line is unfinished", text);
      }
      // The whole lines of a record cut short, ended: whole when they name
      // a file.
      const size_t lines = text.rfind('\n');
      if (record.count > 0 && lines != std::string_view::npos) {
        const std::string ended = std::string(text.substr(0, lines + 1)) + kChangeRecordEnd;
        ChangeRecord whole;
        if (ParseChangeRecord(ended, kFiles, &whole, &reason) != RecordText::kComplete) {
          FuzzFail("the whole lines of an unfinished record do not make one", ended);
        }
      }
      break;
    }
    case RecordText::kDamaged:
      if (reason == nullptr) FuzzFail("a damaged record without a reason");
      break;
  }
}

// The text as the record in a folder beside the five files and a temporary
// of each for the record's token (or a fixed one).
void CheckFinish(std::string_view text) {
  static const std::string folderPath = ScratchPath("inf");
  MakeFolders(folderPath);
  ChangeRecord record;
  const char* reason = nullptr;
  const RecordText kind = ParseChangeRecord(text, kFiles, &record, &reason);
  ChangeToken token = record.token;
  if (kind != RecordText::kComplete) token = ChangeToken{"0123456789abcdef"};
  for (std::string_view name : kNames) {
    WriteWholeFile(folderPath + "/" + std::string(name), "old\n");
    WriteWholeFile(folderPath + "/" + std::string(TemporaryNameOf(name, token).view()), "new\n");
  }
  const std::string recordPath = folderPath + "/" + kChangeRecordName;
  WriteWholeFile(recordPath, text);
  TreeFolder folder;
  FileError failure;
  if (!folder.OpenPath(folderPath, &failure)) FuzzFail("cannot open the scratch folder");
  PendingChange outcome = PendingChange::kNone;
  const bool finished = FinishPendingChange(folder, kFiles, &outcome, &failure);
  if (finished != (kind != RecordText::kDamaged)) FuzzFail("finished a damaged record", text);
  for (std::string_view name : kNames) {
    bool named = false;
    for (size_t i = 0; kind == RecordText::kComplete && i < record.count; ++i) {
      named = named || record.files[i].view() == name;
    }
    if (ReadWholeFile(folderPath + "/" + std::string(name)) != (named ? "new\n" : "old\n")) {
      FuzzFail(named ? "a named file was not replaced" : "a file not named was replaced", text);
    }
  }
  if ((access(recordPath.c_str(), F_OK) == 0) != (kind == RecordText::kDamaged)) {
    FuzzFail("the record is there when it should be gone, or gone when damaged", text);
  }
  RemoveLeftoverTemporaries(folder, kFiles);
  unlink(recordPath.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = AsText(data, size);
  if (input.size() > kMaxChangeRecordSize) return 0;
  CheckParse(input);
  CheckFinish(input);
  return 0;
}
