// Test model trees for the print configuration tool.
#include "tests/optconf/model_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/model_lock.h"
#include "tests/support/test_support.h"

// Copies stands twice, as 1~5 above the first section and as 1~999 in "[SelectionItem]", so a
// reader that takes the wrong line shows in the range. The blanks around "=", the tab before
// Contrast and the commented Halftone line are there to be coped with.
const char kStandardFuncFile[] =
    "# Function file of the test model\n"
    "Copies={\"1~5\"}\n"
    "[General]\n"
    "Peeler={OFF,ON}\n"
    "[SelectionItem]\n"
    "Copies = {\"1~999\"}\n"
    "CutLabel={\"0~10\"}\n"
    "Brightness={\"-5~5\"}\n"
    "\tContrast={\"5~-5\"}\n"
    "CutAtEnd={OFF,ON}\n"
    "# Halftone={BINARY}\n"
    "Halftone={ERROR, DITHER}\n"
    "MediaSize={30x30,40x40,50x30}\n"
    "Collate={OFF,ON}\n"
    "[CustomTape]\n"
    "KxL073E064A1B2C/MyLabel\n"
    "KxL0A28032B0001/Long Label\n"
    "Trimtape={OFF,ON}\n";

// A change replaces the value in place, so the order of the lines stays fixed and tests can
// compare whole files. For a key given twice the later value wins; a key not in the list is
// ignored.
std::string RcText(const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::pair<std::string, std::string>> lines = {
      {"Copies", "1"},           {"CutLabel", "0"},     {"CutAtEnd", "OFF"},
      {"Trimtape", "OFF"},       {"Compress", "OFF"},   {"Brightness", "0"},
      {"Contrast", "0"},         {"Halftone", "ERROR"}, {"MirrorPrinting", "OFF"},
      {"RotatePrinting", "OFF"}, {"Peeler", "OFF"},     {"Quality", "SPEED"},
      {"Resolution", "300"},     {"Feed", "0"},         {"MediaSize", "30x30"},
      {"Collate", "OFF"},
  };
  for (const auto& [key, value] : changes) {
    for (auto& line : lines) {
      if (line.first == key) line.second = value;
    }
  }
  std::string text = "[" + section + "]\n";
  for (const auto& [key, value] : lines) text += key + "=" + value + "\n";
  return text;
}

// The parameters are moved from, so the body uses the members. root must end in "/", as
// directory() joins it to the model without a separator.
ModelTree::ModelTree(std::string root, std::string model)
    : root_(std::move(root)), model_(std::move(model)) {
  MakeDirs(directory() + "/inf");
  WriteFunc(kStandardFuncFile);
  WriteRc(RcText(model_));
}

void ModelTree::WriteFunc(const std::string& text) const { WriteFile(funcPath(), text, 0644); }
void ModelTree::WriteRc(const std::string& text) const { WriteFile(rcPath(), text, 0644); }
std::string ModelTree::Rc() const { return ReadFile(rcPath()); }

namespace {

// Folders are walked but get no entry of their own. Keys start with "/", as in "/inf/kxrx4410erc".
void Collect(const std::string& path, const std::string& relative,
             std::map<std::string, std::string>* files) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListDir(path)) {
      Collect(path + "/" + name, relative + "/" + name, files);
    }
    return;
  }
  (*files)[relative] = "mode " + std::to_string(st.st_mode & 07777) + ": " + ReadFile(path);
}

}  // namespace

std::map<std::string, std::string> ModelTree::Snapshot() const {
  std::map<std::string, std::string> files;
  Collect(directory(), "", &files);
  // The empty lock file is made by the first run that locks the model; it
  // holds nothing of the model.
  const auto lock = files.find(std::string("/") + kModelLockFileName);
  // 384 is mode 0600 in decimal, as std::to_string writes it. A lock file with another mode or
  // with contents stays in the snapshot.
  if (lock != files.end() && lock->second == "mode 384: ") files.erase(lock);
  return files;
}

// Contents go first, as rmdir takes only an empty folder. lstat does not follow a symbolic link,
// so the link itself is removed and its target is left alone.
void RemoveTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListDir(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}
