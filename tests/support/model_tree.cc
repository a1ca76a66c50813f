// Sample model trees, their scripted companion program and snapshots.
#include "tests/support/model_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "common/change_record.h"
#include "common/model_lock.h"
#include "tests/support/test_support.h"

// Builds a model's folder tree from fixed sample texts and reads it back for comparison. The
// constructor makes the folders before it writes the files, because writing a file creates no
// folder. A ModelTree holds just its root and model strings and keeps the rest on disk, so const
// methods do change the tree and two objects with the same names share it. The companion script
// and CompanionCalls() must agree on the format of companion.log, and Snapshot() turns the tree
// into a map that can be compared before and after a run.
const char kSampleFuncFile[] =
    "[SelectionItem]\n"
    "MediaSize={50x30,62x100}\n"
    "Copies=\"1~999\"\n"
    "[CustomTape]\n";
const char kSamplePaperInfFile[] = "50x30:\t590\t354\n62x100:\t732\t1181\n";
// Lists 50x30 alone, as the next text does, while the function file and the paper information also
// know 62x100.
const char kSampleImagingAreaFile[] = "50x30\t:\t4.25\t8.50\t137.48\t76.54\n";
const char kSamplePaperDimensionFile[] = "50x30\t:\t141.73\t85.04\n";

std::string SampleRcFile(const std::string& model) {
  return "[" + model + "]\nCopies=1\nMediaSize=50x30\nCutting=OFF\n";
}

// A reader that takes the wrong line shows it by its result: Copies is 1~5 outside the selection
// section but 1~999 inside it, and the commented Halftone line offers BINARY, which the live one
// lacks.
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
  // Changes replace values in place, so the order of the lines stays fixed. A key that is not in
  // the table is dropped silently, and of two changes to one key the later wins: {"Copies","2"}
  // then {"Copies","3"} gives "Copies=3".
  for (const auto& [key, value] : changes) {
    for (auto& line : lines) {
      if (line.first == key) line.second = value;
    }
  }
  std::string text = "[" + section + "]\n";
  for (const auto& [key, value] : lines) text += key + "=" + value + "\n";
  return text;
}

ModelTree::ModelTree(std::string root, std::string model, TreeSample sample)
    : root_(std::move(root)), model_(std::move(model)) {
  Remove();
  switch (sample) {
    case TreeSample::kLabelFiles:
      MakeDirs(Directory() + "/inf/customtape");
      MakeDirs(Directory() + "/lpd");
      Write(TreeFile::kFuncFile, kSampleFuncFile);
      Write(TreeFile::kRcFile, SampleRcFile(model_));
      Write(TreeFile::kPaperInfFile, kSamplePaperInfFile);
      Write(TreeFile::kImagingAreaFile, kSampleImagingAreaFile);
      Write(TreeFile::kPaperDimensionFile, kSamplePaperDimensionFile);
      WriteCompanion(0, 0);
      break;
    case TreeSample::kOptions:
      MakeDirs(Directory() + "/inf");
      Write(TreeFile::kFuncFile, kStandardFuncFile);
      Write(TreeFile::kRcFile, RcText(model_));
      break;
  }
}

// No separator is put between the two parts, so the root must end in a slash: "/tmp/t/" and "M"
// give "/tmp/t/M".
std::string ModelTree::Directory() const { return root_ + model_; }

std::string ModelTree::Path(TreeFile file) const {
  return Directory() + "/" + std::string(ModelFolderPath(TreeFileFolder(file))) + "/" +
         TreeFileNameOf(model_, file).c_str();
}

std::string ModelTree::RecordPath(const std::string& labelName) const {
  return Directory() + "/" + std::string(ModelFolderPath(ModelFolder::kCustomTape)) + "/" +
         labelName + kTapeRecordSuffix;
}

void ModelTree::Write(TreeFile file, const std::string& text, mode_t mode) const {
  WriteFile(Path(file), text, mode);
}

std::string ModelTree::Read(TreeFile file) const { return ReadFile(Path(file)); }

std::unique_ptr<ModelFolders> ModelTree::Folders() const {
  auto folders = std::make_unique<ModelFolders>();
  FileError failure;
  // EXPECT_TRUE marks the test as failed but does not leave the method, so the caller still gets
  // an object, one whose folders may not be open.
  EXPECT_TRUE(folders->Open(root_, model_, &failure))
      << failure.path.c_str() << ": " << FileErrorReason(failure);
  return folders;
}

std::unique_ptr<TreeFolder> OpenTreeFolder(const std::string& path) {
  auto folder = std::make_unique<TreeFolder>();
  FileError failure;
  EXPECT_TRUE(folder->OpenPath(path, &failure))
      << failure.path.c_str() << ": " << FileErrorReason(failure);
  return folder;
}

ModelLock::Result ModelTree::Lock(ModelLock* lock, int waitMillis) const {
  // These folders are closed again when the method returns. The null check below turns a tree that
  // did not open into kCannotOpen instead of a crash.
  const std::unique_ptr<ModelFolders> folders = Folders();
  const TreeFolder* model = folders->Get(ModelFolder::kModel, nullptr);
  EXPECT_NE(nullptr, model);
  return model != nullptr ? lock->Acquire(*model, waitMillis) : ModelLock::kCannotOpen;
}

void ModelTree::Remove() const { RemoveAll(Directory()); }

// The script logs the call before it acts on a status, so a call that ends in a kill is recorded
// too. WriteCompanion(3, 0) exits 0 when the third argument is "-n" and 3 otherwise. The log is
// left alone, so calls made to an earlier companion stay in it. Paths stand in single quotes in
// the script and must not contain one.
void ModelTree::WriteCompanion(int removeStatus, int addStatus) const {
  auto action = [](int status) {
    return status == kCompanionKillsItself ? std::string("kill -9 $$")
                                           : "exit " + std::to_string(status);
  };
  // Started from its descriptor, a script is given "/dev/fd/N" as $0, not
  // the name in its argument vector: the log names it by the path it was
  // laid at (a compiled program gets the name itself: companion_test.cc).
  Write(TreeFile::kCompanion,
        "#!/bin/sh\n"
        "{ printf '%s\\n' '" +
            Path(TreeFile::kCompanion) +
            "'; for a; do printf '%s\\n' \"$a\"; done; echo --; } >> '" + Directory() +
            "/companion.log'\n" + "case \"$3\" in -n) " + action(addStatus) + " ;; *) " +
            action(removeStatus) + " ;; esac\n",
        0755);
}

// Splits the log at the "--" lines: "p", "-a", "--" becomes one call {"p", "-a"}. An empty
// argument stays as an empty string, and lines after the last "--" are dropped. An argument that
// is itself "--" or holds a newline would be split wrongly. Without a log, no call was recorded
// and the list is empty.
std::vector<std::vector<std::string>> ModelTree::CompanionCalls() const {
  std::vector<std::vector<std::string>> calls;
  std::string log = Directory() + "/companion.log";
  if (!FileExists(log)) return calls;
  std::istringstream in(ReadFile(log));
  std::vector<std::string> call;
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      calls.push_back(call);
      call.clear();
    } else {
      call.push_back(line);
    }
  }
  return calls;
}

std::map<TreeFile, std::string> ModelTree::ReadLabelFiles() const {
  std::map<TreeFile, std::string> files;
  for (TreeFile file : kLabelFiles) {
    // The check comes first because Read() fails the test on a file it cannot open, whereas here a
    // missing file is a valid result.
    files[file] = FileExists(Path(file)) ? Read(file) : "(missing)";
  }
  return files;
}

std::map<TreeFile, mode_t> ModelTree::LabelFileModes() const {
  std::map<TreeFile, mode_t> modes;
  // A file whose permission bits are all clear also gives 0, so this map alone does not tell it
  // from a missing one.
  for (TreeFile file : kLabelFiles) modes[file] = FileExists(Path(file)) ? FileMode(Path(file)) : 0;
  return modes;
}

namespace {

// Walks the tree depth first and keys what it finds by relative path, such as "/inf/x". A folder
// contributes its entries but no entry of its own. lstat keeps the walk from descending through a
// symbolic link, and a path that does not exist adds nothing.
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
  // A FIFO or a device is told by its kind and mode: reading it could block.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    (*files)[relative] = "kind and mode " + std::to_string(st.st_mode);
    return;
  }
  (*files)[relative] = "mode " + std::to_string(st.st_mode & 07777) + ": " + ReadFile(path);
}

}  // namespace

std::map<std::string, std::string> ModelTree::Snapshot() const {
  std::map<std::string, std::string> files;
  Collect(Directory(), "", &files);
  // The empty lock file is made by the first run that locks the model; it
  // holds nothing of the model.
  const auto lock = files.find(std::string("/") + kModelLockFileName);
  // std::to_string prints decimal, so 384 is mode 0600, and nothing after the colon means no
  // contents. A lock file with another mode or with contents stays in the snapshot and shows up as
  // a difference.
  if (lock != files.end() && lock->second == "mode 384: ") files.erase(lock);
  return files;
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : ListDir(folder)) {
    // The size test must come first: for a shorter name size() - 4 would wrap round and compare()
    // would throw.
    const bool oldTemporary = name.size() >= 4 && name.compare(name.size() - 4, 4, ".$$$") == 0;
    if (oldTemporary || SplitTemporaryName(name, nullptr) || name == kChangeRecordName ||
        name == kTapeRecordTemporary) {
      found.push_back(name);
    }
  }
  return found;
}
