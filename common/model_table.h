// The printer models the tools serve, how a program name selects one, and
// where each file of a model's tree lies below the driver root.
#ifndef KX_COMMON_MODEL_TABLE_H_
#define KX_COMMON_MODEL_TABLE_H_

#include <string>
#include <string_view>

// The models are listed in common/models.txt, from which the build makes the
// table ResolveModel searches and the per-model names it installs. The order
// of the list is part of its meaning: the first key found wins, and
// "4430ewd" must be tried before its prefix "4430e".
//
// The two tools try the models in different orders: the print
// configuration tool tries "340" before "330".
enum class TrialOrder { kMediactl, kOptconf };

// Returns the model directory of the first entry, in the given order of
// trial, whose key occurs in programName (the whole argv[0], directory part
// included, compared byte for byte), or nullptr when no key occurs.
const char* ResolveModel(std::string_view programName, TrialOrder order = TrialOrder::kMediactl);

// The files of a model's tree.
enum class TreeFile {
  kFuncFile,            // <root><model>/inf/kx<model>func
  kRcFile,              // <root><model>/inf/kx<model>rc
  kPaperInfFile,        // <root><model>/inf/paperinf<model>pt1
  kImagingAreaFile,     // <root><model>/inf/ImagingArea
  kPaperDimensionFile,  // <root><model>/inf/PaperDimension
  kCompanion,           // <root><model>/lpd/kxpapertoolcups; the last
};

// driverRoot ends with "/"; model is a model directory of common/models.txt.
std::string ModelDirectory(std::string_view driverRoot, std::string_view model);
std::string TreePath(std::string_view driverRoot, std::string_view model, TreeFile file);
// <root><model>/inf/customtape/<labelName>.bin
std::string CustomTapeRecordPath(std::string_view driverRoot, std::string_view model,
                                 std::string_view labelName);

// Every path of one model's tree, made once per run.
class ModelPaths {
 public:
  ModelPaths(std::string_view driverRoot, std::string_view model);
  const std::string& model() const { return model_; }
  const std::string& directory() const { return directory_; }
  const std::string& operator[](TreeFile file) const { return files_[static_cast<int>(file)]; }

 private:
  std::string model_;
  std::string directory_;
  std::string files_[static_cast<int>(TreeFile::kCompanion) + 1];
};

#endif  // KX_COMMON_MODEL_TABLE_H_
