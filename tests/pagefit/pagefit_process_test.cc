// Tests of the built pagefit program as a filter script starts it: the exact
// bytes on standard output and standard error, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Starts the built binary once for each row and compares what it printed and returned with the
// row's values. The rows share three paths in one scratch folder: two files are written, and the
// third is never created, so that opening it fails. A status of 0 is expected throughout, so a
// failed or miscounted call shows only in the text.
TEST(PagefitProcessTest, AnswersAsAProgram) {
  TempDir dir;
  const std::string sized = dir.Join("sized");
  WriteFile(sized, "%%PageSize: [283 425]\n");
  const std::string plain = dir.Join("plain");
  WriteFile(plain, "%!PS-Adobe-3.0\n");
  const std::string missing = dir.Join("missing");

  // The last offset is 3 mm plus dots / 300 minus length / 72, in inches: 0.118110 + 0 - 5.902778
  // = -5.784668, and 120 dots add 0.4, giving -5.384668.
  const struct {
    std::vector<std::string> args;
    const char* out;
    std::string err;
  } kCases[] = {
      {{"1", "2", "3", "4", "5", "0", "cmd", "a", "b", sized},
       "PSCOMMAND=cmd\nCMDARGV=-w283.000000 -h425.000000 1:0@1.0(-0.060000in,-5.784668in) a b\n",
       ""},
      {{"1", "2", "3", "4", "5", "120", "cmd", "a", "b", sized},
       "PSCOMMAND=cmd\nCMDARGV=-w283.000000 -h425.000000 1:0@1.0(-0.060000in,-5.384668in) a b\n",
       ""},
      {{"1", "2", "3", "4", "5", "0", "cmd", "a", "b", plain},
       "PSCOMMAND=cp\nCMDARGV=-f a b\n",
       ""},
      {{"1", "2", "3", "4", "5", "0", "cmd", "a", "b", missing},
       "",
       "pagefit: " + missing + ": No such file or directory\nERROR:pagefit terminates.\n"},
      {{"2", "3", "4", "5", "0", "cmd", "a", "b", sized}, "", ""},
      {{"1", "2", "3", "4", "5", "0", "cmd", "a", "b", sized, "extra"}, "", ""},
      {{}, "", ""},
  };
  for (const auto& c : kCases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    ProcessResult result = RunProcess(KX_TEST_PROGRAM, "pagefit", c.args);
    EXPECT_EQ(c.out, result.out) << "pagefit" << shown;
    EXPECT_EQ(c.err, result.err) << "pagefit" << shown;
    EXPECT_EQ(0, result.status) << "pagefit" << shown;
  }
}

}  // namespace
