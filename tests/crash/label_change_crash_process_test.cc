// mediactl's label changes explored for power loss (crash_explorer.h): an
// add, a replacing add, a removal, the repair of a half label and that of
// a missing file recorded on a small tree; every crash
// tree the persistence model allows, in either order of a folder's names,
// followed by an unrelated add, which must leave the label in all of its
// files or in none (and never without its tape record), nothing of the
// change's own, every other file as it was, and a change that was decided or
// reported done in place; and crashes of that add in turn, from trees and
// killed runs that hold the change decided, followed by a run that changes
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/change_record.h"
#include "common/label_entry.h"
#include "tests/crash/crash_explorer.h"
#include "tests/support/model_tree.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kModel[] = "mk330";
constexpr char kProgram[] = "mediactl_mk330";

std::vector<std::string> AddArgs(const std::string& name, const std::string& width) {
  return {"-P", "Q", "-n", name, "-w", width, "-h", "30",  "-g", "3.0",
          "-b", "3", "-t", "3",  "-r", "1.5", "-l", "1.5", "-S", "1"};
}

ProgramRun Mediactl(std::vector<std::string> args) {
  return {KX_TEST_PROGRAM, kProgram, std::move(args)};
}

// Leaves the label Half, the last one added, in every file but the
// imaging-area file, whose last line it was.
void DropHalfFromImagingArea(const ModelTree& tree) {
  const ProcessResult added = RunProcess(KX_TEST_PROGRAM, kProgram, AddArgs("Half", "35"));
  ASSERT_EQ(0, added.status) << added.out << added.err;
  std::string text = tree.Read(TreeFile::kImagingAreaFile);
  ASSERT_EQ('\n', text.back());
  text.erase(text.rfind('\n', text.size() - 2) + 1);
  tree.Write(TreeFile::kImagingAreaFile, text, 0666);
}

// Leaves the imaging-area file only in a whole copy under the name an
// older tool gave it, written by that tool and never flushed to disk.
void MoveImagingAreaToItsCopy(const ModelTree& tree) {
  const std::string path = tree.Path(TreeFile::kImagingAreaFile);
  ASSERT_EQ(0, rename(path.c_str(), (path + ".$$$").c_str()));
}

const struct Change {
  const char* name;
  std::vector<std::string> args;
  // What the tree holds besides the label Old, when anything.
  void (*damage)(const ModelTree& tree);
  // A file of inf/ whose data was not flushed, when any.
  const char* unflushed;
  // Whether it is decided by a change record, whose finishing is crashed
  // in turn.
  bool recorded;
} kChanges[] = {
    {"Add", AddArgs("New", "30"), nullptr, nullptr, true},
    {"Replace", AddArgs("Old", "30"), nullptr, nullptr, true},
    {"Remove", {"-P", "Q", "-d", "Old"}, nullptr, nullptr, true},
    // Every trace of Half goes, in one change of the five files.
    {"Repair", {"-P", "Q", "--repair"}, DropHalfFromImagingArea, nullptr, true},
    // The missing file comes back from its copy, by one rename.
    {"Restore", {"-P", "Q", "--repair"}, MoveImagingAreaToItsCopy, "ImagingArea.$$$", false},
};

struct Case {
  const Change* change;
  NameOrder order;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.change->name; }

// Whether the label files' folder holds a whole change record.
bool Decided(const TreeState& state) {
  const auto record = state[0].find(kChangeRecordName);
  if (record == state[0].end()) return false;
  const std::string& text = record->second.data;
  const std::string header = kChangeRecordHeader;
  const std::string end = std::string("\n") + kChangeRecordEnd;
  return text.compare(0, header.size(), header) == 0 && text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A label's identifier ends in digits of the time of its making: they are
// left out of every file compared.
void HideIdTimes(TreeState* state) {
  const std::string tag = kLabelIdTag;
  for (auto& folder : *state) {
    for (auto& [name, file] : folder) {
      std::string& data = file.data;
      for (size_t at = data.find(tag); at != std::string::npos; at = data.find(tag, at + 1)) {
        if (data.size() - at < kLabelIdLength) break;
        data.replace(at + kLabelIdLength - 5, 5, "*****");
      }
    }
  }
}

class LabelChangeCrashTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string reason;
    if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  }
};

TEST_P(LabelChangeCrashTest, EveryCrashTreeLeavesTheChangeWholeOrNotAtAll) {
  const Case& c = GetParam();
  const std::string directory =
      ModelTree(KX_TEST_ROOT, kModel, TreeSample::kLabelFiles).Directory();
  CrashScenario scenario;
  scenario.folders = {directory, {"inf", "inf/customtape"}, {false, true}};
  // The tree holds the label Old, 40 mm wide, with its tape record.
  scenario.layStart = [&c] {
    const ModelTree tree(KX_TEST_ROOT, kModel, TreeSample::kLabelFiles);
    const ProcessResult added = RunProcess(KX_TEST_PROGRAM, kProgram, AddArgs("Old", "40"));
    ASSERT_EQ(0, added.status) << added.out << added.err;
    if (c.change->damage != nullptr) c.change->damage(tree);
  };
  if (c.change->unflushed != nullptr) scenario.unflushed = {{0, c.change->unflushed}};
  scenario.change = Mediactl(c.change->args);
  scenario.next = Mediactl(AddArgs("Other", "30"));
  scenario.after = Mediactl({"-P", "Q", "-d", "Nothing"});
  scenario.decided = Decided;
  scenario.normalize = HideIdTimes;
  const Exploration found = Explore(scenario, c.order);
  const std::string summary =
      std::string(c.change->name) +
      (c.order == NameOrder::kAnyOrder ? ", names in any order: " : ", names in program order: ") +
      found.Summary();
  printf("%s\n", summary.c_str());
  RecordProperty("summary", summary);
  // A restore is one rename: before it, pending, on disk.
  EXPECT_LT(c.change->recorded ? 20u : 2u, found.treesRun) << summary;
  if (c.change->recorded) {
    EXPECT_LT(0u, found.recoveryTreesRun) << summary;
  }
  EXPECT_EQ(0u, found.violations) << summary << "\n"
                                  << (found.examples.empty() ? "" : found.examples[0]);
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Change& change : kChanges) {
    cases.push_back({&change, NameOrder::kAnyOrder});
    cases.push_back({&change, NameOrder::kProgramOrder});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Changes, LabelChangeCrashTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.change->name) +
                                  (info.param.order == NameOrder::kAnyOrder ? "AnyOrder"
                                                                            : "ProgramOrder");
                         });

}  // namespace
