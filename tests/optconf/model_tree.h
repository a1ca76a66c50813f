// A model's tree below a driver root, built for a test: the function file
// and the settings file of the print configuration tool, written from text,
// and a snapshot of the tree to show that a run changed nothing.
#ifndef KX_TESTS_OPTCONF_MODEL_TREE_H_
#define KX_TESTS_OPTCONF_MODEL_TREE_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

// Two label formats as the paper size tool registers them: 15-character
// identifier, "/", name.
inline constexpr char kMyLabelId[] = "KxL073E064A1B2C";
inline constexpr char kLongLabelId[] = "KxL0A28032B0001";  // "Long Label", 10 characters

// A function file with ranges for Copies (1..999), CutLabel (0..10),
// Brightness (-5..5) and Contrast (given as 5~-5), lists for CutAtEnd, Halftone
// (ERROR, DITHER), MediaSize (30x30, 40x40, 50x30) and Collate, key lines
// outside the selection section that must be ignored, and the two label
// formats above in "[CustomTape]".
extern const char kStandardFuncFile[];

// The settings file in its normal form for section, with the built-in
// defaults except for the given key/value pairs.
std::string RcText(const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& changes = {});

class ModelTree {
 public:
  // Creates <root><model>/inf with the standard function file and a default
  // settings file.
  ModelTree(std::string root, std::string model = "rx4410e");

  std::string directory() const { return root_ + model_; }
  std::string infPath(const std::string& name) const { return directory() + "/inf/" + name; }
  std::string funcPath() const { return infPath("kx" + model_ + "func"); }
  std::string rcPath() const { return infPath("kx" + model_ + "rc"); }

  void WriteFunc(const std::string& text) const;
  void WriteRc(const std::string& text) const;
  std::string Rc() const;

  // Every file below the model directory with its contents and mode, but
  // for the model's empty lock file (common/model_lock.h).
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::string root_;
  std::string model_;
};

// Removes path and everything below it; nothing when it does not exist.
void RemoveTree(const std::string& path);

#endif  // KX_TESTS_OPTCONF_MODEL_TREE_H_
