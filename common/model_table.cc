// Model selection by program name and the path templates of a model's tree.
#include "common/model_table.h"

#include <iterator>

namespace {

// Indices into kModelTable in the print configuration tool's order of trial.
constexpr int kPrintConfigOrder[] = {0, 1, 3, 2, 4, 5, 6, 7, 8};
constexpr int kPaperSizeOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

static_assert(std::size(kPrintConfigOrder) == std::size(kModelTable));
static_assert(std::size(kPaperSizeOrder) == std::size(kModelTable));

}  // namespace

const char* ResolveModel(std::string_view programName, TrialOrder order) {
  const int* indices = order == TrialOrder::kOptconf ? kPrintConfigOrder : kPaperSizeOrder;
  for (size_t i = 0; i < std::size(kModelTable); ++i) {
    const ModelEntry& entry = kModelTable[indices[i]];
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
