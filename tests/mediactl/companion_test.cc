#include "mediactl/companion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/regular_file.h"
#include "common/scoped_signal.h"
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
  bool Run(const std::vector<std::string>& args, CompanionFailure* failure = nullptr) {
    const FileDescriptor program(open(args[0].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    EXPECT_LE(0, program.get()) << args[0];
    return RunCompanion(program.get(), args, out_.file(), err_.file(), failure);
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
  EXPECT_TRUE(Run(args));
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
  EXPECT_TRUE(RunCompanion(program.get(),
                           {"companion-name", "-c",
                            "{ tr '\\0' '\\n' < /proc/$$/cmdline; readlink /proc/$$/fd/" + fd +
                                " || echo none; } > '" + seen + "'"},
                           out_.file(), err_.file(), nullptr));
  const std::string text = ReadFile(seen);
  EXPECT_EQ(0u, text.find("companion-name\n-c\n")) << text;
  EXPECT_EQ(std::string::npos, text.find(std::string(shell) + "\n")) << text;
}

// A run that replaces a file holds SIGXFSZ ignored; the companion program
// starts with the disposition every program starts with.
TEST_F(RunCompanionTest, StartsWithTheFileSizeSignalNotIgnored) {
  const std::string program =
      Script("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > '" + dir_.Join("ignored") + "'");
  const ScopedSignalDisposition ignored(SIGXFSZ, SIG_IGN);
  ASSERT_TRUE(Run({program}));
  const unsigned long long mask = strtoull(ReadFile(dir_.Join("ignored")).c_str(), nullptr, 16);
  EXPECT_EQ(0u, mask & (1ull << (SIGXFSZ - 1))) << ReadFile(dir_.Join("ignored"));
}

TEST_F(RunCompanionTest, SharesTheStreamsInOrder) {
  const std::string program = Script("exit 0");
  fprintf(out_.file(), "before\n");
  fprintf(err_.file(), "before\n");
  EXPECT_TRUE(Run({program}));
  fprintf(out_.file(), "after\n");
  EXPECT_EQ("before\nchild out\nafter\n", out_.Text());
  EXPECT_EQ("before\nchild err\n", err_.Text());
}

// How the program ended comes back as a value: the exit status or the
// signal, or why it could not be started, with the program's path.
TEST_F(RunCompanionTest, OnlyANormalExitWithZeroSucceeds) {
  static const struct {
    const char* ending;
    int exitStatus;
    int signal;
  } kCases[] = {
      {"exit 0", 0, 0},
      {"exit 1", 1, 0},
      {"exit 255", 255, 0},
      {"kill -9 $$", 0, SIGKILL},
      {"kill -TERM $$", 0, SIGTERM},
  };
  for (const auto& c : kCases) {
    CompanionFailure failure;
    failure.exitStatus = -1;
    const std::string program = Script(c.ending);
    EXPECT_EQ(c.exitStatus == 0 && c.signal == 0, Run({program}, &failure)) << c.ending;
    if (c.exitStatus == 0 && c.signal == 0) continue;
    EXPECT_EQ(c.exitStatus, failure.exitStatus) << c.ending;
    EXPECT_EQ(c.signal, failure.signal) << c.ending;
    EXPECT_EQ(program, failure.file.path.view()) << c.ending;
    EXPECT_EQ(0, failure.file.error) << c.ending;
    EXPECT_EQ(nullptr, failure.file.action) << c.ending;
  }
}

TEST_F(RunCompanionTest, ProgramThatCannotBeStarted) {
  const std::string notExecutable = dir_.Join("plain");
  WriteFile(notExecutable, "#!/bin/sh\nexit 0\n", 0644);
  const std::string noInterpreter = dir_.Join("orphan");
  WriteFile(noInterpreter, "#!/nonexistent/sh\nexit 0\n", 0755);
  static const struct {
    std::string program;
    int error;
  } kCases[] = {{notExecutable, EACCES}, {noInterpreter, ENOENT}};
  for (const auto& c : kCases) {
    CompanionFailure failure;
    EXPECT_FALSE(Run({c.program, "-show", "1"}, &failure));
    EXPECT_EQ(c.program, failure.file.path.view());
    EXPECT_EQ(c.error, failure.file.error) << c.program;
    EXPECT_STREQ(kActionStart, failure.file.action) << c.program;
    EXPECT_EQ(0, failure.exitStatus) << c.program;
    EXPECT_EQ(0, failure.signal) << c.program;
  }

  // The model's own, when there is none.
  ModelTree tree(dir_.root() + "root/", "rx4410e", TreeSample::kLabelFiles);
  ASSERT_EQ(0, unlink(tree.Path(TreeFile::kCompanion).c_str()));
  const auto folders = tree.Folders();
  FileError trust;
  EXPECT_TRUE(CompanionTrusted(folders.get(), &trust));
  CompanionFailure failure;
  EXPECT_FALSE(
      RunCompanion(folders.get(), {"x", "-show", "1"}, out_.file(), err_.file(), &failure));
  EXPECT_EQ(tree.Path(TreeFile::kCompanion), failure.file.path.view());
  EXPECT_EQ(ENOENT, failure.file.error);
  EXPECT_STREQ(kActionStart, failure.file.action);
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
      EXPECT_TRUE(RunCompanion(folders.get(), {companion, "-P", "Q", request, "Shelf"}, out_.file(),
                               err_.file(), nullptr));
    }
    EXPECT_FALSE(FileExists(planted)) << exchange;
    ASSERT_EQ(2u, tree.CompanionCalls().size()) << exchange;
    EXPECT_EQ("-n", tree.CompanionCalls()[1][3]) << exchange;
    RemoveAll(tree.Directory() + "/companion.log");
  }
}

}  // namespace
