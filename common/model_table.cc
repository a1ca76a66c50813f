// Model selection by program name and the path templates of a model's tree.
#include "common/model_table.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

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
    order[static_cast<size_t>(kModelTable[i].optconfTurn - 1)] = i;
  }
  return order;
}();

// Every model has exactly one turn in optconf's order.
constexpr bool IsPermutation(const TrialIndices& order) {
  for (size_t i = 0; i < kModelCount; ++i) {
    if (kModelTable[order[i]].optconfTurn != static_cast<int>(i) + 1) return false;
  }
  return true;
}
static_assert(IsPermutation(kOptconfOrder));

}  // namespace

const char* ResolveModel(std::string_view programName, TrialOrder order) {
  const TrialIndices& indices = order == TrialOrder::kOptconf ? kOptconfOrder : kMediactlOrder;
  for (size_t index : indices) {
    const ModelEntry& entry = kModelTable[index];
    if (programName.find(entry.key) != std::string_view::npos) return entry.directory;
  }
  return nullptr;
}

std::string ModelDirectory(std::string_view driverRoot, std::string_view model) {
  std::string path(driverRoot);
  path += model;
  return path;
}

std::string TreePath(std::string_view driverRoot, std::string_view model, TreeFile file) {
  std::string path = ModelDirectory(driverRoot, model);
  switch (file) {
    case TreeFile::kFuncFile:
      return path.append("/inf/kx").append(model).append("func");
    case TreeFile::kRcFile:
      return path.append("/inf/kx").append(model).append("rc");
    case TreeFile::kPaperInfFile:
      return path.append("/inf/paperinf").append(model).append("pt1");
    case TreeFile::kImagingAreaFile:
      return path.append("/inf/ImagingArea");
    case TreeFile::kPaperDimensionFile:
      return path.append("/inf/PaperDimension");
    case TreeFile::kCompanion:
      return path.append("/lpd/kxpapertoolcups");
  }
  return path;
}

std::string CustomTapeRecordPath(std::string_view driverRoot, std::string_view model,
                                 std::string_view labelName) {
  return ModelDirectory(driverRoot, model)
      .append("/inf/customtape/")
      .append(labelName)
      .append(".bin");
}

ModelPaths::ModelPaths(std::string_view driverRoot, std::string_view model)
    : model_(model), directory_(ModelDirectory(driverRoot, model)) {
  for (int file = 0; file <= static_cast<int>(TreeFile::kCompanion); ++file) {
    files_[file] = TreePath(driverRoot, model, static_cast<TreeFile>(file));
  }
}
