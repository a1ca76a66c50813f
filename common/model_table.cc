// Model selection by program name and the path templates of a model's tree.
#include "common/model_table.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "common/file_error.h"

namespace {

// Finds a printer model by looking for the keys of a built-in table in a program name, and builds
// the names and paths of that model's tree. Both orders of trial are index arrays over the one
// table, computed and checked while compiling. TreePath joins the folder given by TreeFileFolder
// and ModelFolderPath with the name given by TreeFileNameOf. The table is constant, so calls share
// no changing state.
struct ModelEntry {
  const char* key;        // looked for anywhere in the program name
  const char* directory;  // model directory below the driver root
  int optconfTurn;        // place in optconf's order of trial, from 1
};

// In mediactl's order of trial.
constexpr ModelEntry kModelTable[] = {
#include "common/model_list.inc"
};
constexpr size_t kModelCount = std::size(kModelTable);

// Indices into kModelTable in each tool's order of trial.
using TrialIndices = std::array<size_t, kModelCount>;

constexpr TrialIndices kMediactlOrder = [] {
  TrialIndices order{};
  for (size_t i = 0; i < kModelCount; ++i) order[i] = i;
  return order;
}();

constexpr TrialIndices kOptconfOrder = [] {
  TrialIndices order{};
  for (size_t i = 0; i < kModelCount; ++i) {
    // Turns count from 1: an entry at index 4 with turn 2 sets order[1] to 4. A turn outside 1 to
    // kModelCount would index past the array, which stops the build because this runs as a
    // constant expression.
    order[static_cast<size_t>(kModelTable[i].optconfTurn - 1)] = i;
  }
  return order;
}();

// Every model has exactly one turn in optconf's order.
constexpr bool IsPermutation(const TrialIndices& order) {
  for (size_t i = 0; i < kModelCount; ++i) {
    // If two entries share a turn, some other turn is missing. The slot of the missing one keeps
    // index 0, whose entry has a different turn, so the check fails.
    if (kModelTable[order[i]].optconfTurn != static_cast<int>(i) + 1) return false;
  }
  return true;
}
static_assert(IsPermutation(kOptconfOrder));

// Every path of a model's tree fits when the root does.
constexpr bool DirectoriesFit() {
  for (const ModelEntry& entry : kModelTable) {
    if (std::string_view(entry.directory).size() > kMaxModelLength) return false;
  }
  return true;
}
static_assert(DirectoriesFit(), "a model directory of common/models.txt is too long");
// The limit is worked out from the tape records; this checks that the longest other tails fit too.
// For the paperinf file that is 13 + 31 + 3 = 47 characters, the 3 being "pt1".
static_assert(kMaxTreeTailLength >= sizeof "/lpd/kxpapertoolcups" - 1 &&
              kMaxTreeTailLength >= sizeof "/inf/paperinf" - 1 + kMaxModelLength + 3);

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const char* ResolveModel(std::string_view programName, TrialOrder order) {
  const TrialIndices& indices = order == TrialOrder::kOptconf ? kOptconfOrder : kMediactlOrder;
  for (size_t index : indices) {
    const ModelEntry& entry = kModelTable[index];
    if (programName.find(entry.key) != std::string_view::npos) return entry.directory;
  }
  return nullptr;
}

const char* ModelDirectoryAt(size_t index) {
  return index < kModelCount ? kModelTable[index].directory : nullptr;
}

void ReportNameWithoutModel(FILE* stream, const char* programName, const char* tool) {
  PutShown(stream, ProgramDisplayName(programName));
  fputs(": no model in the program name '", stream);
  PutShown(stream, programName != nullptr ? programName : "");
  fputs("'; the names are ", stream);
  const char* separator = "";
  for (const ModelEntry& entry : kModelTable) {
    fprintf(stream, "%s%s_%s", separator, tool, entry.directory);
    separator = ", ";
  }
  fputc('\n', stream);
  fflush(stream);
}

PathText ModelDirectory(std::string_view driverRoot, std::string_view model) {
  PathText path;
  path.Assign({driverRoot, model});
  return path;
}

PathText TreePath(std::string_view driverRoot, std::string_view model, TreeFile file) {
  PathText path;
  const TreeFileName name = TreeFileNameOf(model, file);
  // A model that is too long has an empty name, and the path then stays empty rather than naming
  // just the folder.
  if (!name.empty()) {
    // No slash is put between driverRoot and model, so the root must end in one: "/r/" and "mk310"
    // give "/r/mk310/inf/kxmk310func" for kFuncFile.
    path.Assign({driverRoot, model, "/", ModelFolderPath(TreeFileFolder(file)), "/", name.view()});
  }
  return path;
}

std::string_view ModelFolderPath(ModelFolder folder) {
  switch (folder) {
    case ModelFolder::kModel:
      return "";
    case ModelFolder::kInf:
      return "inf";
    case ModelFolder::kLpd:
      return "lpd";
    case ModelFolder::kCustomTape:
      return "inf/customtape";
  }
  return "";
}

// kModel is its own parent, so a walk upwards has to stop there.
ModelFolder ParentFolder(ModelFolder folder) {
  return folder == ModelFolder::kCustomTape ? ModelFolder::kInf : ModelFolder::kModel;
}

ModelFolder TreeFileFolder(TreeFile file) {
  return file == TreeFile::kCompanion ? ModelFolder::kLpd : ModelFolder::kInf;
}

TreeFileName TreeFileNameOf(std::string_view model, TreeFile file) {
  TreeFileName name;
  // TreeFileName is sized for "paperinf" and "pt1" around a model of kMaxModelLength characters,
  // the longest name built here.
  if (model.size() > kMaxModelLength) return name;
  switch (file) {
    case TreeFile::kFuncFile:
      name.Assign({"kx", model, "func"});
      break;
    case TreeFile::kRcFile:
      name.Assign({"kx", model, "rc"});
      break;
    case TreeFile::kPaperInfFile:
      name.Assign({"paperinf", model, "pt1"});
      break;
    case TreeFile::kImagingAreaFile:
      name.Assign({"ImagingArea"});
      break;
    case TreeFile::kPaperDimensionFile:
      name.Assign({"PaperDimension"});
      break;
    case TreeFile::kCompanion:
      name.Assign({"kxpapertoolcups"});
      break;
  }
  return name;
}

PathText CustomTapeRecordPath(std::string_view driverRoot, std::string_view model,
                              std::string_view labelName) {
  PathText path;
  // "/inf/customtape/" takes 16 characters and the suffix 4, which with kLabelNameMax makes up
  // kMaxTreeTailLength.
  path.Assign({driverRoot, model, "/", ModelFolderPath(ModelFolder::kCustomTape), "/", labelName,
               kTapeRecordSuffix});
  return path;
}
