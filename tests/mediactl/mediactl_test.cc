// The paper size tool's main flow, run in-process on scratch driver trees.
#include "mediactl/mediactl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// A model tree with a customtape folder and a companion program that only
// records that it ran.
class FlowTest : public testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(tree_.Join("rx4410e/inf/customtape"));
    MakeDirs(tree_.Join("rx4410e/lpd"));
    WriteFile(tree_.Join("rx4410e/lpd/kxpapertoolcups"),
              "#!/bin/sh\necho ran >> \"$(dirname \"$0\")/companion.log\"\nexit 0\n", 0755);
  }

  int Run(std::vector<std::string> args, const std::string& name = "mediactl_rx4410e") {
    args.insert(args.begin(), name);
    Argv argv(args);
    return RunMediactl(argv.argc(), argv.argv(), tree_.root(), out_.file(), err_.file());
  }

  bool CompanionRan() { return FileExists(tree_.Join("rx4410e/lpd/companion.log")); }
  std::vector<std::string> Records() { return ListDir(tree_.Join("rx4410e/inf/customtape")); }

  TempDir tree_;
  CapturedStream out_;
  CapturedStream err_;
};

TEST_F(FlowTest, NameWithoutModelKeyIsInvalidWhateverTheArguments) {
  EXPECT_EQ(0, Run({}, "mediactl"));
  EXPECT_EQ(0, Run({"-P", "Q", "-d", "L"}, "/usr/bin/mediactl_RX4410E"));
  EXPECT_EQ("mediactl is invalid.\n\n/usr/bin/mediactl_RX4410E is invalid.\n\n", out_.Text());
  EXPECT_FALSE(CompanionRan());
}

TEST_F(FlowTest, RefusedCommandLinesShowHelpAndTouchNothing) {
  static const std::vector<std::string> kCommandLines[] = {
      {},
      {"-P"},
      {"-P", "Q", "-n"},
      {"-P", "Q", "-n", "L", "-w", "30"},
      {"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-t", "0"},
      {"-P", "Q", "-n", "L", "-d", "L", "-w", "30", "-h", "30"},
      {"-P", "Q", "-n", "a/b", "-w", "30", "-h", "30"},
      {"-P", "Q", "-d", "L", "-S", "2"},
  };
  for (const auto& args : kCommandLines) {
    CapturedStream out;
    Argv argv([&] {
      std::vector<std::string> all{"mediactl_rx4410e"};
      all.insert(all.end(), args.begin(), args.end());
      return all;
    }());
    EXPECT_EQ(0, RunMediactl(argv.argc(), argv.argv(), tree_.root(), out.file(), err_.file()));
    std::string text = out.Text();
    EXPECT_EQ(0u, text.find("===========================\n LPRng Paper Size Tool (v 0.1)\t"))
        << args.size();
    // 22 formatted lines, one of which ends in an empty line.
    EXPECT_EQ(23, std::count(text.begin(), text.end(), '\n')) << args.size();
  }
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(CompanionRan());
  EXPECT_EQ("", err_.Text());
}

TEST_F(FlowTest, MarginErrorWritesNothing) {
  EXPECT_EQ(0, Run({"-P", "Q", "-n", "Wide", "-w", "62", "-h", "100", "-l", "2.552", "-r", "3"}));
  EXPECT_EQ(
      "  Error: New custom paper failed.\n\n  Margin value error:\n"
      "    The Left Margin [-l] / Right Margin [-r] 's range is 2.6mm-31.0mm\n",
      out_.Text());
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(CompanionRan());
}

TEST_F(FlowTest, RecordIsWrittenBeforeRegistration) {
  Run({"-P", "RX-4410E", "-n", "Papar_Name", "-w", "30",  "-h", "30",  "-g", "3.0",
       "-b", "3",        "-t", "3",          "-r", "1.5", "-l", "1.5", "-S", "1"});
  ASSERT_EQ(std::vector<std::string>{"Papar_Name.bin"}, Records());
  std::string record = ReadFile(tree_.Join("rx4410e/inf/customtape/Papar_Name.bin"));
  ASSERT_EQ(132u, record.size());
  EXPECT_EQ(std::string("\x1B\x69\x55\x77\x01\x3F\x05\x1E\x1E\x00\x00\xB0\x00\x3E\x01\x1C\x01", 17),
            record.substr(0, 17));
}

TEST_F(FlowTest, UnwritableRecordStopsBeforeRegistration) {
  std::string folder = tree_.Join("rx4410e/inf/customtape");
  rmdir(folder.c_str());
  EXPECT_EQ(255, Run({"-P", "Q", "-n", "L", "-w", "30", "-h", "30"}));
  EXPECT_EQ("Error: cannot write " + folder + "/L.bin: No such file or directory\n", out_.Text());
  EXPECT_FALSE(CompanionRan());
}

TEST_F(FlowTest, MissingModelTreeIsReported) {
  EXPECT_EQ(255, Run({"-P", "Q", "-d", "L"}, "mediactl_mk310"));
  EXPECT_EQ("Error: no driver tree for model mk310 at " + tree_.Join("mk310") + "\n", out_.Text());
}

}  // namespace
