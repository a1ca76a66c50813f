// mediactl's rewrites of a model's files (mediactl/label_registration.h)
// on any file contents: RemoveLabel, then ReplaceLabel as mediactl -n runs
// it, in a model tree of the scratch folder whose companion program is a
// copy of true(1). Every file of the tree holds the input's text. Each file
// afterwards must be its old text with exactly the expected lines changed:
// - the removal finds the identifier of every line whose entry has the
//   name, drops every line that holds one of them from every file but the
//   settings file, where "MediaSize=50x30" takes each such line's place; it
//   changes nothing when no line names the label;
// - the replacement removes so, and in the same change inserts one entry
//   line for the name after every line left that names "[CustomTape]"
//   (ending that line first when it has no line end), and appends one line
//   that starts with the new identifier to the paper information,
//   imaging-area and paper-dimension files; without such a line it makes
//   the removal alone.
//
// Input: the label name (1 to 99 bytes), a line feed, then the file
// (FileFromInput).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/label_entry.h"
#include "common/model_table.h"
#include "common/regular_file.h"
#include "common/tree_folder.h"
#include "fuzz/fuzz_support.h"
#include "mediactl/label_geometry.h"
#include "mediactl/label_registration.h"

namespace {

constexpr TreeFile kTextFiles[] = {TreeFile::kFuncFile, TreeFile::kRcFile, TreeFile::kPaperInfFile,
                                   TreeFile::kImagingAreaFile, TreeFile::kPaperDimensionFile};

// The driver root of the scratch tree, laid on first use.
const std::string& Tree() {
  static const std::string* driverRoot = [] {
    auto* made = new std::string(ScratchDir() + "/");
    const std::string& root = *made;
    MakeFolders(root + "rx4410e/inf/customtape");
    MakeFolders(root + "rx4410e/lpd");
    const std::string companion = root + "rx4410e/lpd/kxpapertoolcups";
    const char* program = access("/usr/bin/true", X_OK) == 0 ? "/usr/bin/true" : "/bin/true";
    // A copy, not a link: the tools start only a regular file reached
    // without one.
    WriteWholeFile(companion, ReadWholeFile(program));
    if (chmod(companion.c_str(), 0755) != 0) FuzzFail("cannot make the companion program runnable");
    return made;
  }();
  return *driverRoot;
}

// The tree's folders, opened as mediactl opens them.
ModelFolders* Folders() {
  static ModelFolders* folders = [] {
    Tree();
    auto* made = new ModelFolders;
    FileError failure;
    if (!made->Open(ScratchDir() + "/", "rx4410e", &failure)) FuzzFail("cannot open the tree");
    return made;
  }();
  return folders;
}

std::string PathOf(TreeFile file) { return Folders()->PathOf(file).c_str(); }

// The name as the command line would take it for an addition.
bool AddableName(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string ExpectedAfterRemoval(std::string_view text, const std::vector<std::string>& ids,
                                 TreeFile file) {
  std::string expected;
  for (std::string_view line : SplitLines(text)) {
    const bool holdsOne = std::any_of(ids.begin(), ids.end(), [line](const std::string& id) {
      return line.find(id) != std::string_view::npos;
    });
    if (!holdsOne) {
      expected.append(line);
    } else if (file == TreeFile::kRcFile) {
      expected.append("MediaSize=50x30\n");
    }
  }
  return expected;
}

void CheckFile(TreeFile file, const std::string& expected, const char* what) {
  const std::string actual = ReadWholeFile(PathOf(file));
  if (actual != expected) FuzzFail(what, expected, actual);
}

LabelGeometry Geometry(const std::string& name) {
  LabelGeometry geometry;
  geometry.model = "rx4410e";
  geometry.queueName = "q";
  geometry.labelName = name;
  geometry.widthWhole = 50;
  geometry.lengthWhole = 30;
  geometry.width = 50;
  geometry.length = 30;
  geometry.resolution = kResolutionDpi;
  geometry.headDots = kHeadDots;
  return geometry;
}

// The identifiers of every entry of name in text, as the removal finds them.
std::vector<std::string> IdsOf(const std::string& name, std::string_view text) {
  std::vector<std::string> ids;
  for (std::string_view line : SplitLines(text)) {
    const size_t tag = MatchNamedEntry(line, name);
    if (tag != std::string_view::npos) ids.emplace_back(line.substr(tag, kLabelIdLength));
  }
  return ids;
}

void CheckRemoval(const std::string& name, const std::string& text, FILE* out) {
  const std::vector<std::string> ids = IdsOf(name, text);
  const LabelOutcome result = RemoveLabel(Geometry(name), Folders(), out, out);
  if (result != (ids.empty() ? LabelOutcome::kNotFound : LabelOutcome::kDone)) {
    FuzzFail("RemoveLabel's result", ids.empty() ? "" : ids[0],
             std::to_string(static_cast<int>(result)));
  }
  for (const TreeFile file : kTextFiles) {
    CheckFile(file, ids.empty() ? text : ExpectedAfterRemoval(text, ids, file),
              "a file after the removal");
  }
}

void CheckReplacement(const std::string& name, const std::string& text, FILE* out) {
  // Every file of the tree starts from the input.
  for (const TreeFile file : kTextFiles) WriteWholeFile(PathOf(file), text);
  const std::vector<std::string> ids = IdsOf(name, text);
  const LabelOutcome result = ReplaceLabel(Geometry(name), Folders(), out, out);
  // What the files hold with the earlier labels removed.
  auto removed = [&ids, &text](TreeFile file) {
    return ids.empty() ? text : ExpectedAfterRemoval(text, ids, file);
  };
  const std::string funcLeft = removed(TreeFile::kFuncFile);
  bool listed = false;
  for (std::string_view line : SplitLines(funcLeft)) {
    listed = listed || line.find("[CustomTape]") != std::string_view::npos;
  }
  if (!listed) {
    if (result != LabelOutcome::kNotListed) FuzzFail("ReplaceLabel without a section line");
    for (const TreeFile file : kTextFiles) {
      CheckFile(file, removed(file), "a file after a refused registration");
    }
    return;
  }
  if (result != LabelOutcome::kDone)
    FuzzFail("ReplaceLabel's result", "0", std::to_string(static_cast<int>(result)));

  // The identifier is made from the clock: the line added at the end of the
  // paper information file starts with it.
  std::string start = removed(TreeFile::kPaperInfFile);
  if (!start.empty() && start.back() != '\n') start += '\n';
  const std::string paperInf = ReadWholeFile(PathOf(TreeFile::kPaperInfFile));
  const std::string id = paperInf.substr(std::min(start.size(), paperInf.size()), kLabelIdLength);
  LabelEntry entry;
  const std::string entryLine = id + "/" + name + "\n";
  if (!ParseLabelEntry(entryLine, Separator::kSlash, &entry) || entry.id != id ||
      entry.name != name) {
    FuzzFail("the label's identifier does not make an entry for its name", name, entryLine);
  }

  std::string func;
  for (std::string_view line : SplitLines(funcLeft)) {
    func.append(line);
    if (line.find("[CustomTape]") == std::string_view::npos) continue;
    if (line.back() != '\n') func += '\n';
    func.append(entryLine);
  }
  CheckFile(TreeFile::kFuncFile, func, "the function file after a registration");
  CheckFile(TreeFile::kRcFile, removed(TreeFile::kRcFile),
            "the settings file after a registration");
  for (const TreeFile file :
       {TreeFile::kPaperInfFile, TreeFile::kImagingAreaFile, TreeFile::kPaperDimensionFile}) {
    std::string before = removed(file);
    if (!before.empty() && before.back() != '\n') before += '\n';
    const std::string actual = ReadWholeFile(PathOf(file));
    if (actual.compare(0, before.size(), before) != 0) {
      FuzzFail("a file lost its text on a registration", before, actual);
    }
    const std::string_view added = std::string_view(actual).substr(before.size());
    if (added.size() <= kLabelIdLength || added.substr(0, kLabelIdLength) != id ||
        added.back() != '\n' || added.find('\n') != added.size() - 1) {
      FuzzFail("the line added is not one line of the label", id, added);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  const std::string name(TakeLine(&rest));
  if (name.empty() || name.size() > kLabelNameMax || name.find('\0') != std::string::npos) {
    return 0;
  }
  const std::string text = FileFromInput(rest);
  if (text.size() > kMaxLineLength) return 0;  // no line past the cap
  for (const TreeFile file : kTextFiles) WriteWholeFile(PathOf(file), text);

  char* messages = nullptr;
  size_t messagesSize = 0;
  FILE* out = open_memstream(&messages, &messagesSize);
  CheckRemoval(name, text, out);
  if (AddableName(name)) CheckReplacement(name, text, out);
  fclose(out);
  free(messages);
  return 0;
}
