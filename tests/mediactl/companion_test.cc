#include "mediactl/companion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/regular_file.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

class RunCompanionTest : public ::testing::Test {
 protected:
  // A program that records its arguments, one a line, writes a line to
  // each output stream and ends with the given shell command.
  std::string Script(const std::string& ending) {
    std::string path = dir_.Join("companion");
    WriteFile(path,
              "#!/bin/sh\n"
              "for a; do printf '%s\\n' \"$a\"; done > '" +
                  dir_.Join("args") +
                  "'\n"
                  "echo child out\n"
                  "echo child err >&2\n" +
                  ending + "\n",
              0755);
    return path;
  }

  // RunCompanion of the program at args[0], opened as the tools open it:
  // a path descriptor, closed on exec.
  CompanionResult Run(const std::vector<std::string>& args) {
    const FileDescriptor program(open(args[0].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    EXPECT_LE(0, program.get()) << args[0];
    return RunCompanion(program.get(), args, out_.file(), err_.file());
  }

  TempDir dir_;
  CapturedStream out_;
  CapturedStream err_;
};

TEST_F(RunCompanionTest, ArgumentsArriveUnchangedWithoutAShell) {
  const std::string program = Script("exit 0");
  const std::vector<std::string> args = {
      program,          "-P", "queue with blanks", "-n", "it's \"quoted\"; echo x",
      "$(touch pwned)", "",   "`touch pwned`",     "*"};
  EXPECT_EQ(kCompanionSucceeded, Run(args));
  std::string expected;
  for (size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
  EXPECT_EQ(expected, ReadFile(dir_.Join("args")));
  EXPECT_FALSE(FileExists(dir_.Join("pwned")));
}

// A compiled program gets the argument vector whole, its first word
// included (a script's interpreter is given the descriptor's name in its
// place), and no descriptor of the program's file.
TEST_F(RunCompanionTest, ACompiledProgramGetsItsNameAndNoDescriptor) {
  const std::string seen = dir_.Join("seen");
  const FileDescriptor program(open("/bin/sh", O_PATH | O_CLOEXEC));
  ASSERT_LE(0, program.get());
  char shell[PATH_MAX] = {};
  ASSERT_NE(nullptr, realpath("/bin/sh", shell));
  const std::string fd = std::to_string(program.get());
  EXPECT_EQ(kCompanionSucceeded,
            RunCompanion(program.get(),
                         {"companion-name", "-c",
                          "{ tr '\\0' '\\n' < /proc/$$/cmdline; readlink /proc/$$/fd/" + fd +
                              " || echo none; } > '" + seen + "'"},
                         out_.file(), err_.file()));
  const std::string text = ReadFile(seen);
  EXPECT_EQ(0u, text.find("companion-name\n-c\n")) << text;
  EXPECT_EQ(std::string::npos, text.find(std::string(shell) + "\n")) << text;
}

TEST_F(RunCompanionTest, SharesTheStreamsInOrder) {
  const std::string program = Script("exit 0");
  fprintf(out_.file(), "before\n");
  fprintf(err_.file(), "before\n");
  EXPECT_EQ(kCompanionSucceeded, Run({program}));
  fprintf(out_.file(), "after\n");
  EXPECT_EQ("before\nchild out\nafter\n", out_.Text());
  EXPECT_EQ("before\nchild err\n", err_.Text());
}

TEST_F(RunCompanionTest, OnlyANormalExitWithZeroSucceeds) {
  static const struct {
    const char* ending;
    CompanionResult result;
  } kCases[] = {
      {"exit 0", kCompanionSucceeded},     {"exit 1", kCompanionFailed},
      {"exit 255", kCompanionFailed},      {"kill -9 $$", kCompanionKilled},
      {"kill -TERM $$", kCompanionKilled},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.result, Run({Script(c.ending)})) << c.ending;
  }
}

TEST_F(RunCompanionTest, ProgramThatCannotBeStarted) {
  const std::string notExecutable = dir_.Join("plain");
  WriteFile(notExecutable, "#!/bin/sh\nexit 0\n", 0644);
  errno = 0;
  EXPECT_EQ(kCompanionNotStarted, Run({notExecutable}));
  EXPECT_EQ(EACCES, errno);

  const std::string noInterpreter = dir_.Join("orphan");
  WriteFile(noInterpreter, "#!/nonexistent/sh\nexit 0\n", 0755);
  errno = 0;
  EXPECT_EQ(kCompanionNotStarted, Run({noInterpreter}));
  EXPECT_EQ(ENOENT, errno);

  // The model's own, when there is none.
  ModelTree tree(dir_.root() + "root/", "rx4410e", TreeSample::kLabelFiles);
  ASSERT_EQ(0, unlink(tree.Path(TreeFile::kCompanion).c_str()));
  const auto folders = tree.Folders();
  FileError failure;
  EXPECT_TRUE(CompanionTrusted(folders.get(), &failure));
  errno = 0;
  EXPECT_EQ(kCompanionNotStarted,
            RunCompanion(folders.get(), {"x", "-show", "1"}, out_.file(), err_.file()));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ("", out_.Text());
}

// The program a run checked is the one it starts, however often: another
// program exchanged with it (renameat2 RENAME_EXCHANGE, as a user who could
// write lpd/ would race it) or renamed over it after the check never runs.
TEST_F(RunCompanionTest, TheCheckedProgramIsTheOneStarted) {
  ModelTree tree(dir_.root() + "root/", "rx4410e", TreeSample::kLabelFiles);
  const std::string companion = tree.Path(TreeFile::kCompanion);
  const std::string other = tree.Directory() + "/lpd/other";
  const std::string planted = dir_.Join("planted-ran");
  for (const bool exchange : {true, false}) {
    RemoveAll(planted);
    tree.WriteCompanion(0, 0);
    WriteFile(other, "#!/bin/sh\ntouch '" + planted + "'\n", 0755);
    const auto folders = tree.Folders();
    FileError failure;
    ASSERT_TRUE(CompanionTrusted(folders.get(), &failure)) << failure.path.c_str();
    if (exchange) {
      ASSERT_EQ(0,
                renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, companion.c_str(), RENAME_EXCHANGE));
    } else {
      ASSERT_EQ(0, rename(other.c_str(), companion.c_str()));
    }
    for (const char* request : {"-d", "-n"}) {
      EXPECT_EQ(kCompanionSucceeded,
                RunCompanion(folders.get(), {companion, "-P", "Q", request, "Shelf"}, out_.file(),
                             err_.file()));
    }
    EXPECT_FALSE(FileExists(planted)) << exchange;
    ASSERT_EQ(2u, tree.CompanionCalls().size()) << exchange;
    EXPECT_EQ("-n", tree.CompanionCalls()[1][3]) << exchange;
    RemoveAll(tree.Directory() + "/companion.log");
  }
}

}  // namespace
