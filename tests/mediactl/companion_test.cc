#include "mediactl/companion.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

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

  TempDir dir_;
  CapturedStream out_;
  CapturedStream err_;
};

TEST_F(RunCompanionTest, ArgumentsArriveUnchangedWithoutAShell) {
  const std::string program = Script("exit 0");
  const std::vector<std::string> args = {
      program,          "-P", "queue with blanks", "-n", "it's \"quoted\"; echo x",
      "$(touch pwned)", "",   "`touch pwned`",     "*"};
  EXPECT_TRUE(RunCompanion(args, out_.file(), err_.file(), nullptr));
  std::string expected;
  for (size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
  EXPECT_EQ(expected, ReadFile(dir_.Join("args")));
  EXPECT_FALSE(FileExists(dir_.Join("pwned")));
}

TEST_F(RunCompanionTest, SharesTheStreamsInOrder) {
  const std::string program = Script("exit 0");
  fprintf(out_.file(), "before\n");
  fprintf(err_.file(), "before\n");
  EXPECT_TRUE(RunCompanion({program}, out_.file(), err_.file(), nullptr));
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
    EXPECT_EQ(c.exitStatus == 0 && c.signal == 0,
              RunCompanion({program}, out_.file(), err_.file(), &failure))
        << c.ending;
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
  static const struct {
    std::string program;
    int error;
  } kCases[] = {{dir_.Join("absent"), ENOENT}, {notExecutable, EACCES}};
  for (const auto& c : kCases) {
    CompanionFailure failure;
    EXPECT_FALSE(RunCompanion({c.program, "-show", "1"}, out_.file(), err_.file(), &failure));
    EXPECT_EQ(c.program, failure.file.path.view());
    EXPECT_EQ(c.error, failure.file.error) << c.program;
    EXPECT_STREQ(kActionStart, failure.file.action) << c.program;
    EXPECT_EQ(0, failure.exitStatus) << c.program;
    EXPECT_EQ(0, failure.signal) << c.program;
  }
  EXPECT_EQ("", out_.Text());
}

}  // namespace
