// mediactl's readers of a model's text files (mediactl/label_lookup.h and
// the search for the "[CustomTape]" line, mediactl/label_registration.h) on
// any file, read in a model tree of the scratch folder as mediactl reads
// them: the identifiers found for a name must be those of every line, as the
// file splits into lines, whose entry has that name, in the order of the
// lines, and the section line is found exactly when some line names it.
//
// Input: the label name, a line feed, then the file (FileFromInput).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/label_entry.h"
#include "common/regular_file.h"
#include "common/tree_folder.h"
#include "fuzz/fuzz_support.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"

namespace {

// The folders of a model tree in the scratch folder, laid and opened on
// first use.
ModelFolders* Folders() {
  static ModelFolders* folders = [] {
    MakeFolders(ScratchPath("rx4410e/inf"));
    auto* made = new ModelFolders;
    FileError failure;
    if (!made->Open(ScratchDir() + "/", "rx4410e", &failure)) FuzzFail("cannot open the tree");
    return made;
  }();
  return folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  const std::string name(TakeLine(&rest));
  const std::string file = FileFromInput(rest);
  if (file.size() > kMaxLineLength) return 0;  // no line past the cap
  ModelFolders* folders = Folders();
  const TreeFileName funcName = folders->NameOf(TreeFile::kFuncFile);
  WriteWholeFile(folders->PathOf(TreeFile::kFuncFile).c_str(), file);

  std::vector<std::string> expectedIds;
  bool section = false;
  for (std::string_view line : SplitLines(file)) {
    const size_t tag = MatchNamedEntry(line, name);
    if (tag != std::string_view::npos) expectedIds.emplace_back(line.substr(tag, kLabelIdLength));
    section = section || line.find("[CustomTape]") != std::string_view::npos;
  }

  const TreeFolder* inf = folders->Get(ModelFolder::kInf, nullptr);
  if (inf == nullptr) FuzzFail("cannot open inf/");
  std::vector<std::string> ids;
  const int found = FindLabelIdsAt(*inf, funcName.view(), name, &ids);
  if (found != (expectedIds.empty() ? kLineAbsent : kLineFound)) {
    FuzzFail("FindLabelIdsAt's result", expectedIds.empty() ? "" : expectedIds[0],
             std::to_string(found));
  }
  if (ids != expectedIds) {
    std::string expected;
    std::string actual;
    for (const std::string& id : expectedIds) expected += id + " ";
    for (const std::string& id : ids) actual += id + " ";
    FuzzFail("FindLabelIdsAt's identifiers", expected, actual);
  }
  if (FindCustomTapeSection(folders) != (section ? kLineFound : kLineAbsent)) {
    FuzzFail(section ? "the section line was missed" : "a section line was found in none");
  }
  return 0;
}
