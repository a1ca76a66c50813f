// mediactl's readers of a model's text files (mediactl/label_lookup.h and
// the search for the "[CustomTape]" line) on any file: the identifier found
// for a name must be that of the first line, as the file splits into lines,
// whose entry has that name, and the section line is found exactly when
// some line names it.
//
// Input: the label name, a line feed, then the file (FileFromInput).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/label_entry.h"
#include "common/regular_file.h"
#include "fuzz/fuzz_support.h"
#include "mediactl/label_lookup.h"
#include "mediactl/label_registration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  const std::string name(TakeLine(&rest));
  const std::string file = FileFromInput(rest);
  if (file.size() > kMaxLineLength) return 0;  // no line past the cap
  static const std::string path = ScratchPath("paperinfrx4410ept1");
  WriteWholeFile(path, file);

  std::string expectedId;
  bool section = false;
  for (std::string_view line : SplitLines(file)) {
    const size_t tag = MatchNamedEntry(line, name);
    if (expectedId.empty() && tag != std::string_view::npos) {
      expectedId = line.substr(tag, kLabelIdLength);
    }
    section = section || line.find("[CustomTape]") != std::string_view::npos;
  }

  std::string id = "untouched";
  const int found = FindLabel(path, name, &id);
  if (found != (expectedId.empty() ? kLineAbsent : kLineFound)) {
    FuzzFail("FindLabel's result", expectedId, id);
  }
  if (!expectedId.empty() && id != expectedId) FuzzFail("FindLabel's identifier", expectedId, id);
  if (expectedId.empty() && id != "untouched") FuzzFail("FindLabel changed the identifier");
  if (FindCustomTapeSection(path) != (section ? kLineFound : kLineAbsent)) {
    FuzzFail(section ? "the section line was missed" : "a section line was found in none");
  }
  return 0;
}
