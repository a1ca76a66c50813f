// optconf's save of the settings file explored for power loss
// (crash_explorer.h): every crash tree the persistence model allows, in
// either order of the folder's names, followed by a save of another
// setting, which must find the settings file old or new, whole, and leave
// nothing of the first save; a save reported done is never lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/crash/crash_explorer.h"
#include "tests/support/model_tree.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kModel[] = "rx4410e";
constexpr char kProgram[] = "optconf_rx4410e";

TEST(SettingsSaveCrashTest, EveryCrashTreeLeavesTheOldSettingsOrTheNew) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  for (NameOrder order : {NameOrder::kAnyOrder, NameOrder::kProgramOrder}) {
    CrashScenario scenario;
    scenario.folders = {
        ModelTree(KX_TEST_ROOT, kModel, TreeSample::kOptions).Directory(), {"inf"}, {false}};
    scenario.layStart = [] { ModelTree(KX_TEST_ROOT, kModel, TreeSample::kOptions); };
    scenario.change = {KX_TEST_PROGRAM, kProgram, {"-P", "RX-4410E", "-copy", "2"}};
    scenario.next = {KX_TEST_PROGRAM, kProgram, {"-P", "RX-4410E", "-cutlabel", "3"}};
    const Exploration found = Explore(scenario, order);
    const std::string summary =
        std::string(order == NameOrder::kAnyOrder ? "names in any order: "
                                                  : "names in program order: ") +
        found.Summary();
    printf("%s\n", summary.c_str());
    RecordProperty(order == NameOrder::kAnyOrder ? "any order" : "program order", summary);
    EXPECT_LT(5u, found.treesRun) << summary;
    EXPECT_EQ(0u, found.violations) << summary << "\n"
                                    << (found.examples.empty() ? "" : found.examples[0]);
  }
}

}  // namespace
