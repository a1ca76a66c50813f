// The explorer run on a model of the label change's protocol
// (model_protocol.cc): the sound protocol passes under both orders of
// names, and each fault planted in it, a flush left out, is found.
#include "tests/crash/crash_explorer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/syscall_trace.h"
#include "tests/support/test_support.h"

namespace {

struct ProtocolTree {
  TempDir dir;
  TrackedFolders folders{dir.path(), {"data"}, {false}};

  CrashScenario Scenario(const std::string& fault) const {
    const std::string folder = folders.PathOf(0);
    auto run = [&folder, &fault](const std::string& value, std::vector<std::string> files) {
      std::vector<std::string> args = {folder, fault, value};
      args.insert(args.end(), files.begin(), files.end());
      return ProgramRun{KX_MODEL_PROTOCOL, "crash_model_protocol", args};
    };
    CrashScenario scenario;
    scenario.folders = folders;
    scenario.layStart = [this] {
      folders.Lay({{{"a", {"a0\n", 0644}}, {"b", {"b0\n", 0644}}, {"c", {"c0\n", 0644}}}});
    };
    scenario.change = run("x", {"a", "b"});
    scenario.next = run("n", {"c"});
    scenario.after = run("m", {});
    scenario.decided = [](const TreeState& state) {
      const auto record = state[0].find("record");
      const std::string end = "\nend\n";
      return record != state[0].end() && record->second.data.size() >= end.size() &&
             record->second.data.compare(record->second.data.size() - end.size(), end.size(),
                                         end) == 0;
    };
    return scenario;
  }
};

class CrashExplorerTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  }
};

TEST_F(CrashExplorerTest, TheSoundProtocolPassesInEitherOrder) {
  for (NameOrder order : {NameOrder::kAnyOrder, NameOrder::kProgramOrder}) {
    ProtocolTree tree;
    const Exploration found = Explore(tree.Scenario("none"), order);
    SCOPED_TRACE(found.Summary());
    EXPECT_LT(10u, found.treesRun);
    EXPECT_LT(0u, found.recoveryTreesRun);
    EXPECT_EQ(0u, found.violations) << (found.examples.empty() ? "" : found.examples[0]);
  }
}

// A folder flush left out shows only where a folder's names may reach the
// disk in any order: in program order, a temporary's name is there before
// the record that names it, and a rename before the record's removal.
TEST_F(CrashExplorerTest, EachLeftOutFlushIsFound) {
  const struct {
    const char* fault;
    NameOrder order;
    bool inRecoveryOnly;  // only a crash of the run that finishes the change shows it
  } kCases[] = {
      {"temporaries", NameOrder::kAnyOrder, false},
      {"temporaries", NameOrder::kProgramOrder, false},
      {"temporaries-names", NameOrder::kAnyOrder, false},
      {"record", NameOrder::kAnyOrder, false},
      {"record", NameOrder::kProgramOrder, false},
      {"record-name", NameOrder::kAnyOrder, false},
      {"renames", NameOrder::kAnyOrder, false},
      {"recovery-record", NameOrder::kAnyOrder, true},
      {"recovery-record", NameOrder::kProgramOrder, true},
      {"recovery-renames", NameOrder::kAnyOrder, true},
  };
  // One violation is enough.
  ExplorerLimits limits;
  limits.stopAfter = 1;
  for (const auto& c : kCases) {
    ProtocolTree tree;
    const Exploration found = Explore(tree.Scenario(c.fault), c.order, limits);
    EXPECT_LT(0u, found.violations) << c.fault << ": " << found.Summary();
    if (!c.inRecoveryOnly) continue;
    ExplorerLimits noRecovery;
    noRecovery.recoveryStarts = 0;
    const Exploration unseen = Explore(tree.Scenario(c.fault), c.order, noRecovery);
    EXPECT_EQ(0u, unseen.violations) << c.fault << ": " << unseen.Summary();
  }
}

}  // namespace
