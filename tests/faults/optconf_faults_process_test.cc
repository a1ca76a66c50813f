// The built optconf killed at every system call of a save of the model's
// settings file from its first into the tree (FirstCallIntoTheTree), under ptrace(2)
// (tests/support/syscall_trace.h): the settings file is the old one or the new one, never a part,
// and the next run that saves leaves no temporary file or backup of the killed one. The calls that
// flush files to disk are answered without being made, as a killed process loses nothing the page
// cache holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/model_tree.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kProgram[] = "optconf_rx4410e";

// The names in inf/ that only a run that died leaves: temporary files, a
// change record, a backup of the settings file.
std::vector<std::string> Leftovers(const std::string& inf) {
  std::vector<std::string> left = TemporaryFilesIn(inf);
  for (const std::string& name : ListDir(inf)) {
    if (name == "kxrx4410erc.old") left.push_back(name);
  }
  return left;
}

TEST(OptconfFaultsTest, SaveKilledAtEveryCallLeavesTheOldFileOrTheNewAndNothingElse) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  const std::vector<std::string> save = {"-P", "RX-4410E", "-copy", "2"};
  const std::string old = RcText("rx4410e");
  const std::string saved = RcText("rx4410e", {{"Copies", "2"}});
  ModelTree(KX_TEST_ROOT, "rx4410e", TreeSample::kOptions);
  const long first = FirstCallIntoTheTree(KX_TEST_PROGRAM, kProgram, save);
  ASSERT_LT(0, first);
  long calls = 0;
  for (long killAt = first;; ++killAt) {
    ModelTree tree(KX_TEST_ROOT, "rx4410e", TreeSample::kOptions);
    const std::string inf = tree.Directory() + "/inf";
    const TracedRun killed =
        RunTraced(KX_TEST_PROGRAM, kProgram, save, [killAt](const TracedCall& call) {
          if (call.index() == killAt) return TraceAction{TraceAction::kKill, 0};
          return SkipFlushes(call);
        });
    const std::string what = "killed at call " + std::to_string(killAt);
    const std::string left = tree.Read(TreeFile::kRcFile);
    EXPECT_TRUE(left == old || left == saved) << what << ":\n" << left;
    if (!killed.killed) {
      EXPECT_EQ(0, killed.result.status) << killed.result.err;
      EXPECT_EQ(saved, left);
      EXPECT_TRUE(Leftovers(inf).empty());
      calls = killAt - 1;
      break;
    }
    const ProcessResult next =
        RunTraced(KX_TEST_PROGRAM, kProgram, {"-P", "RX-4410E", "-copy", "3"}, SkipFlushes).result;
    EXPECT_EQ(0, next.status) << what << next.err;
    EXPECT_EQ("", next.out + next.err) << what;
    EXPECT_EQ(RcText("rx4410e", {{"Copies", "3"}}), tree.Read(TreeFile::kRcFile)) << what;
    EXPECT_TRUE(Leftovers(inf).empty()) << what;
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_LT(first + 50, calls);
  RecordProperty("calls", static_cast<int>(calls));
  RecordProperty("first", static_cast<int>(first));
}

}  // namespace
