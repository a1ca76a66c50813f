// The paper size tool's main flow, run in-process on scratch driver trees.
#include "mediactl/mediactl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

  // The five label files, empty but for the function file's section line.
  void WriteLabelFiles() {
    const std::string inf = tree_.Join("rx4410e/inf/");
    WriteFile(inf + "kxrx4410efunc", "[CustomTape]\n");
    for (const char* name :
         {"kxrx4410erc", "paperinfrx4410ept1", "ImagingArea", "PaperDimension"}) {
      WriteFile(inf + name, "");
    }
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
      // Values the record, the label files or the companion would get
      // wrong: refused before any earlier label of the name is removed.
      {"-P", "Q", "-n", "L", "-w", "1e2", "-h", "30"},
      {"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-g", "nan"},
      {"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-t", "inf"},
      {"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-l", "1e400"},
      {"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-S", "4294967297"},
      {"-P", "Q", "-n", "L", "-w", "30", "-h", "6000", "-S", "1"},
      {"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-g", "6000"},
      {"-P", "Q", "-n", "L", "-w", "62", "-h", "30", "-S", "2", "-m", "6000", "-o", "1"},
      {"-P", "Q", "-n", "L\tM", "-w", "30", "-h", "30"},
      {"-P", "Q", "-n", "\x1B]0;x\x07", "-w", "30", "-h", "30"},
      {"-P", "Q", "-d", "L", "-m", "nan"},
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

TEST_F(FlowTest, LargeValuesTheRecordHoldsAreAccepted) {
  // 5548.6 mm is the last length whose dots fit the record's 16-bit fields.
  WriteLabelFiles();
  EXPECT_EQ(0, Run({"-P", "Q", "-n", "Long", "-w", "30", "-h", "5548.6", "-S", "1", "-l", "1", "-r",
                    "1", "-t", "1", "-b", "1"}));
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ(std::vector<std::string>{"Long.bin"}, Records());
  // Removing takes no record, so its values are only checked as values.
  EXPECT_EQ(0, Run({"-P", "Q", "-d", "Long", "-h", "6000", "-g", "6000"}));
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ("[CustomTape]\n", ReadFile(tree_.Join("rx4410e/inf/kxrx4410efunc")));
}

TEST_F(FlowTest, FunctionFileThatCannotListTheLabelStopsTheAdd) {
  const std::string inf = tree_.Join("rx4410e/inf/");
  const std::string funcFile = inf + "kxrx4410efunc";
  WriteFile(funcFile, "[SelectionItem]\nKxL011E01E00000/L\n");
  WriteFile(inf + "paperinfrx4410ept1", "KxL011E01E00000/L:\t1\t1\n");
  EXPECT_EQ(255, Run({"-P", "Q", "-n", "L", "-w", "30", "-h", "30"}));
  EXPECT_EQ("Error: cannot list a label in " + funcFile + ": it has no [CustomTape] line\n",
            out_.Text());
  // Nothing changed: no record, no companion, no removal of the old label.
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(CompanionRan());
  EXPECT_EQ("[SelectionItem]\nKxL011E01E00000/L\n", ReadFile(funcFile));
  EXPECT_EQ(0644u, FileMode(funcFile));
  EXPECT_EQ("KxL011E01E00000/L:\t1\t1\n", ReadFile(inf + "paperinfrx4410ept1"));
}

TEST_F(FlowTest, RecordThatIsNoRegularFileIsNotReplaced) {
  const std::string record = tree_.Join("rx4410e/inf/customtape/L.bin");
  const std::string target = tree_.Join("target");
  WriteFile(target, "not a record\n", 0600);
  for (FileKind kind : kForeignKinds) {
    if (!MakeFileOfKind(kind, record, target)) continue;  // a device node needs root
    const mode_t type = FileType(record);
    const int error = kind == FileKind::kLink ? ELOOP : kind == FileKind::kFolder ? EISDIR : EINVAL;
    CapturedStream out;
    Argv argv({"mediactl_rx4410e", "-P", "Q", "-n", "L", "-w", "30", "-h", "30"});
    EXPECT_EQ(255, RunMediactl(argv.argc(), argv.argv(), tree_.root(), out.file(), err_.file()))
        << KindName(kind);
    EXPECT_EQ("Error: cannot write " + record + ": " + strerror(error) + "\n", out.Text())
        << KindName(kind);
    EXPECT_EQ(type, FileType(record)) << KindName(kind);
    EXPECT_EQ("not a record\n", ReadFile(target)) << KindName(kind);
    EXPECT_EQ(std::vector<std::string>{"L.bin"}, Records()) << KindName(kind);
    EXPECT_FALSE(CompanionRan()) << KindName(kind);
    if (kind == FileKind::kFolder) {
      rmdir(record.c_str());
    } else {
      unlink(record.c_str());
    }
  }
}

TEST_F(FlowTest, MissingModelTreeIsReported) {
  EXPECT_EQ(255, Run({"-P", "Q", "-d", "L"}, "mediactl_mk310"));
  EXPECT_EQ("Error: no driver tree for model mk310 at " + tree_.Join("mk310") + "\n", out_.Text());
}

TEST_F(FlowTest, AllocationFailureEndsTheRunWithItsFailureStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  // A long line, within the limit of a line, that the lookup must hold
  // while the address space has room for a quarter of it.
  const std::string func = tree_.Join("rx4410e/inf/kxrx4410efunc");
  const std::string contents = "[CustomTape]\n" + std::string(900 * 1024, 'x') + "\n";
  WriteFile(func, contents);
  const ProcessResult child = RunInChild([&] {
    LimitMemoryGrowth(256 * 1024);
    const int status = Run({"-P", "Q", "-d", "L"});
    fflush(out_.file());
    return status;
  });
  ASSERT_EQ(0, child.killedBy) << "ended by signal " << child.killedBy;
  EXPECT_EQ(255, child.status);
  EXPECT_EQ("Cannot allocate memory\n", out_.Text());
  EXPECT_TRUE(contents == ReadFile(func));
  EXPECT_EQ((std::vector<std::string>{"customtape", "kxrx4410efunc"}),
            ListDir(tree_.Join("rx4410e/inf")));  // no temporary file
}

}  // namespace
