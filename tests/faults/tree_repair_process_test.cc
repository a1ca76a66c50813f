// The built mediactl killed at every system call of a repair of a tree with
// every kind of damage a repair mends (tests/mediactl/damaged_trees.h),
// from its first call into the tree on: the next repair makes the tree
// what an uninterrupted repair makes it, and leaves exactly the findings
// that one leaves. The calls that flush files to disk are answered without
// being made, as in label_change_process_test.cc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/mediactl/damaged_trees.h"
#include "tests/support/model_tree.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/test_support.h"

namespace {

const std::vector<std::string> kRepair = {"-P", "Q", "--repair"};

ModelTree LayDamaged() {
  TreeText text = WholeTree();
  All({HalfLabel, Unlisted, DuplicateName, MissingRecord, DamagedFuncLine, RestorableFile,
       OurLeftovers, CopiesBeside, PendingUnknownMediaSize})(&text);
  return Lay(KX_TEST_ROOT, text);
}

TEST(TreeRepairKillTest, KilledAtEveryCallTheNextRepairMakesTheTreeWhole) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  const std::string remaining = Remaining(kRepairableRepair);
  TreeText whole = WholeTree();
  All({DuplicateName, DamagedFuncLine, StandardMediaSize})(&whole);

  // An uninterrupted repair, as the in-process tests know it.
  LayDamaged();
  const TracedRun done = RunTraced(KX_TEST_PROGRAM, kProgram, kRepair, SkipFlushes);
  ASSERT_EQ(1, done.result.status) << done.result.err;
  ASSERT_EQ(kRepairableRepair, done.result.out);

  LayDamaged();
  const long first = FirstCallIntoTheTree(KX_TEST_PROGRAM, kProgram, kRepair);
  ASSERT_LT(0, first);
  long calls = 0;
  for (long killAt = first;; ++killAt) {
    const ModelTree tree = LayDamaged();
    const std::string inf = tree.Directory() + "/inf";
    const TracedRun killed =
        RunTraced(KX_TEST_PROGRAM, kProgram, kRepair, [killAt](const TracedCall& call) {
          if (call.index() == killAt) return TraceAction{TraceAction::kKill, 0};
          return SkipFlushes(call);
        });
    const std::string what =
        "killed at call " + std::to_string(killAt) + " of " + std::to_string(killed.calls);
    if (!killed.killed) {
      calls = killAt - 1;
      break;
    }
    const ProcessResult next = RunTraced(KX_TEST_PROGRAM, kProgram, kRepair, SkipFlushes).result;
    EXPECT_EQ(1, next.status) << what << next.err;
    EXPECT_EQ(remaining, Remaining(next.out)) << what;
    EXPECT_EQ("", next.err) << what;
    EXPECT_EQ(whole.files, tree.ReadLabelFiles()) << what;
    // The older tool's copy beside a file that is there is left for the
    // administrator; nothing else a run leaves stays.
    EXPECT_EQ(std::vector<std::string>{"ImagingArea.$$$"}, TemporaryFilesIn(inf)) << what;
    EXPECT_TRUE(TemporaryFilesIn(inf + "/customtape").empty()) << what;
    if (testing::Test::HasFailure()) break;
  }
  // A repair reads the tree four times and commits a change.
  EXPECT_LT(first + 200, calls);
  RecordProperty("calls", static_cast<int>(calls));
}

// The function file is 0666 on the trees the tools meet: another user may
// make it a sparse file of a terabyte after the check has taken its size
// and before the audit reads it. The audit still refuses it for its size,
// as it refuses one that large from the start, and takes no memory for it.
TEST(TreeCheckFaultTest, FunctionFileGrownPastTheLimitWhileTheCheckRunsIsRefused) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  const ModelTree tree = Lay(KX_TEST_ROOT, WholeTree());
  const std::string func = tree.Path(TreeFile::kFuncFile);
  bool grown = false;
  // The first listing of inf/ comes after every file's size was checked and
  // before any is read.
  const TracedRun run =
      RunTraced(KX_TEST_PROGRAM, kProgram, {"--check"}, [&grown, &func](const TracedCall& call) {
        if (!grown && call.Name() == "getdents64") {
          grown = truncate(func.c_str(), off_t{1} << 40) == 0;
        }
        return SkipFlushes(call);
      });
  ASSERT_TRUE(grown);
  EXPECT_EQ(255, run.result.status) << run.result.err;
  EXPECT_EQ("", run.result.out);
  EXPECT_EQ(std::string(kProgram) + ": " + func +
                ": is larger than 64 MiB; a file that large is "
                "damaged\n",
            run.result.err);
}

// A repair whose change record cannot be written says so in the words of
// every other change of the label files, and changes nothing.
TEST(TreeRepairFaultTest, ChangeRecordThatCannotBeWrittenIsNamedAsWritten) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  TreeText text = WholeTree();
  HalfLabel(&text);
  const ModelTree tree = Lay(KX_TEST_ROOT, text);
  const auto files = tree.ReadLabelFiles();
  const std::string record = tree.Directory() + "/inf/kxlabels.commit";
  const TracedRun run =
      RunTraced(KX_TEST_PROGRAM, kProgram, kRepair, [&record](const TracedCall& call) {
        if (call.Name() == "write" && call.Path() == record) {
          return TraceAction{TraceAction::kFail, ENOSPC};
        }
        return SkipFlushes(call);
      });
  EXPECT_EQ(255, run.result.status);
  EXPECT_EQ(std::string(kProgram) + ": cannot write " + record + ": No space left on device\n",
            run.result.err);
  EXPECT_EQ(files, tree.ReadLabelFiles());
}

}  // namespace
