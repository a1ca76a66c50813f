/*
 * Starts small shell scripts through RunCompanion and checks how it passes arguments, shares the
 * output streams and tells apart the ways a program can end. Script writes the program for a test
 * and returns its path; the ending under test comes last, after the arguments are saved and both
 * streams are written.
 */
#include "mediactl/companion.h"

#include <gtest/gtest.h>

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
  // The first word is the program's path, so the recorded list starts at index 1. A shell would
  // alter the quotes, $(...), backquotes and *; the empty word must arrive as an empty line.
  const std::vector<std::string> args = {
      program,          "-P", "queue with blanks", "-n", "it's \"quoted\"; echo x",
      "$(touch pwned)", "",   "`touch pwned`",     "*"};
  EXPECT_EQ(kCompanionSucceeded, RunCompanion(args, out_.file(), err_.file()));
  std::string expected;
  for (size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
  EXPECT_EQ(expected, ReadFile(dir_.Join("args")));
  EXPECT_FALSE(FileExists(dir_.Join("pwned")));
}

TEST_F(RunCompanionTest, SharesTheStreamsInOrder) {
  const std::string program = Script("exit 0");
  // This text must reach the file before the child writes there. Left in the buffer of the FILE,
  // it would land after the child's line.
  fprintf(out_.file(), "before\n");
  fprintf(err_.file(), "before\n");
  EXPECT_EQ(kCompanionSucceeded, RunCompanion({program}, out_.file(), err_.file()));
  fprintf(out_.file(), "after\n");
  EXPECT_EQ("before\nchild out\nafter\n", out_.Text());
  EXPECT_EQ("before\nchild err\n", err_.Text());
}

TEST_F(RunCompanionTest, OnlyANormalExitWithZeroSucceeds) {
  // In a script $$ is its own process, so the kill cases end the program by a signal and give no
  // exit status.
  static const struct {
    const char* ending;
    CompanionResult result;
  } kCases[] = {
      {"exit 0", kCompanionSucceeded},     {"exit 1", kCompanionFailed},
      {"exit 255", kCompanionFailed},      {"kill -9 $$", kCompanionKilled},
      {"kill -TERM $$", kCompanionKilled},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.result, RunCompanion({Script(c.ending)}, out_.file(), err_.file())) << c.ending;
  }
}

TEST_F(RunCompanionTest, ProgramThatCannotBeStarted) {
  // Cleared so that a value left by an earlier call cannot pass for the reason of this failure.
  errno = 0;
  EXPECT_EQ(kCompanionNotStarted,
            RunCompanion({dir_.Join("absent"), "-show", "1"}, out_.file(), err_.file()));
  EXPECT_EQ(ENOENT, errno);

  // This file exists but lacks execute permission, hence EACCES and not ENOENT.
  const std::string notExecutable = dir_.Join("plain");
  WriteFile(notExecutable, "#!/bin/sh\nexit 0\n", 0644);
  errno = 0;
  EXPECT_EQ(kCompanionNotStarted, RunCompanion({notExecutable}, out_.file(), err_.file()));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ("", out_.Text());
}

}  // namespace
