// Sample model trees and the scripted companion program of the tests.
#include "tests/mediactl/model_tree.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/test_support.h"

// The section line comes last, so a test can register a label by appending its line to this text.
const char kSampleFuncFile[] =
    "[SelectionItem]\n"
    "MediaSize={50x30,62x100}\n"
    "Copies=\"1~999\"\n"
    "[CustomTape]\n";
const char kSamplePaperInfFile[] = "50x30:\t590\t354\n62x100:\t732\t1181\n";
const char kSampleImagingAreaFile[] = "50x30\t:\t4.25\t8.50\t137.48\t76.54\n";
const char kSamplePaperDimensionFile[] = "50x30\t:\t141.73\t85.04\n";

// MediaSize is 50x30 because that is the value a removal puts in place of a removed label, so this
// text is also the expected result.
std::string SampleRcFile(const std::string& model) {
  return "[" + model + "]\nCopies=1\nMediaSize=50x30\nCutting=OFF\n";
}

// The folders come first, since the files are written into them. The companion exits 0 for adding
// and removing until a test replaces it.
ModelTree::ModelTree(std::string root, std::string model)
    : root_(std::move(root)), model_(std::move(model)) {
  MakeDirs(Directory() + "/inf/customtape");
  MakeDirs(Directory() + "/lpd");
  WriteFile(Path(TreeFile::kFuncFile), kSampleFuncFile);
  WriteFile(Path(TreeFile::kRcFile), SampleRcFile(model_));
  WriteFile(Path(TreeFile::kPaperInfFile), kSamplePaperInfFile);
  WriteFile(Path(TreeFile::kImagingAreaFile), kSampleImagingAreaFile);
  WriteFile(Path(TreeFile::kPaperDimensionFile), kSamplePaperDimensionFile);
  WriteCompanion(0, 0);
}

std::string ModelTree::Directory() const { return ModelDirectory(root_, model_); }

std::string ModelTree::Path(TreeFile file) const { return TreePath(root_, model_, file); }

void ModelTree::WriteCompanion(int removeStatus, int addStatus) {
  // In the script $$ is the shell's own process number, so the caller sees an end by signal 9 and
  // no exit status.
  auto action = [](int status) {
    return status == kCompanionKillsItself ? std::string("kill -9 $$")
                                           : "exit " + std::to_string(status);
  };
  // The call is logged before the script ends, so failing and killed calls count too. In "-P queue
  // -n name" the third argument is the option, which picks the status. Replacing the script leaves
  // the log alone.
  WriteFile(Path(TreeFile::kCompanion),
            "#!/bin/sh\n"
            "{ printf '%s\\n' \"$0\"; for a; do printf '%s\\n' \"$a\"; done; echo --; } >> '" +
                Directory() + "/companion.log'\n" + "case \"$3\" in -n) " + action(addStatus) +
                " ;; *) " + action(removeStatus) + " ;; esac\n",
            0755);
}

std::vector<std::vector<std::string>> ModelTree::CompanionCalls() const {
  std::vector<std::vector<std::string>> calls;
  std::string log = Directory() + "/companion.log";
  // No log means no call was recorded, which gives an empty list.
  if (!FileExists(log)) return calls;
  std::istringstream in(ReadFile(log));
  std::vector<std::string> call;
  for (std::string line; std::getline(in, line);) {
    // A call is added only at its "--" line. An argument equal to "--" or holding a newline would
    // upset the split, so tests must not use one.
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
    files[file] = FileExists(Path(file)) ? ReadFile(Path(file)) : "(missing)";
  }
  return files;
}

std::map<TreeFile, mode_t> ModelTree::LabelFileModes() const {
  std::map<TreeFile, mode_t> modes;
  for (TreeFile file : kLabelFiles) modes[file] = FileExists(Path(file)) ? FileMode(Path(file)) : 0;
  return modes;
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : ListDir(folder)) {
    // The size is tested first: for a shorter name size() - 4 would wrap round and compare would
    // throw.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".$$$") == 0) found.push_back(name);
  }
  return found;
}
