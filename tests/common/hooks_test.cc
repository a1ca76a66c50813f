#include "common/hooks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

int Log(const std::string& path, DebugLogState* state, const char* format, ...)
    [[gnu::format(printf, 3, 4)]];
int Log(const std::string& path, DebugLogState* state, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = DebugLogTo(path.c_str(), state, stderr, "optconf_x", format, args);
  va_end(args);
  return n;
}

[[gnu::format(printf, 4, 5)]] int LogNoting(const std::string& path, DebugLogState* state,
                                            FILE* notices, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = DebugLogTo(path.c_str(), state, notices, "mediactl_x", format, args);
  va_end(args);
  return n;
}

TEST(DebugLogTest, AppendsAndCreatesOwnerOnly) {
  TempDir dir;
  std::string path = dir.Join("log.txt");
  WriteFile(path, "old\n", 0600);
  DebugLogState state;
  EXPECT_EQ(8, Log(path, &state, "%s: %d\n", "abc", 42));
  EXPECT_EQ(3, Log(path, &state, "%s", "xyz"));
  fclose(state.stream);
  EXPECT_EQ("old\nabc: 42\nxyz", ReadFile(path));

  std::string fresh = dir.Join("fresh.txt");
  DebugLogState freshState;
  Log(fresh, &freshState, "x");
  fclose(freshState.stream);
  EXPECT_EQ(0600u, FileMode(fresh));
}

// Whatever else stands under the log's name, a link, a FIFO, a socket, a
// folder, a device, a second name of a file or another user's file, is left
// alone: the run says so once and goes on without the log.
TEST(DebugLogTest, GoesOnWithoutALogItMayNotWrite) {
  TempDir dir;
  const std::string victim = dir.Join("victim");
  WriteFile(victim, "keep\n", 0600);
  std::vector<std::string> paths = {"/dev/null"};  // a device of the system
  for (FileKind kind : {FileKind::kLink, FileKind::kFifo, FileKind::kSocket, FileKind::kFolder}) {
    const std::string named = dir.Join(std::string("log ") + KindName(kind));
    ASSERT_TRUE(MakeFileOfKind(kind, named, victim)) << KindName(kind);
    paths.push_back(named);
  }
  const std::string second = dir.Join("log second name");
  ASSERT_EQ(0, link(victim.c_str(), second.c_str()));
  paths.push_back(second);
  if (geteuid() == 0) {
    const std::string foreign = dir.Join("log of another user");
    WriteFile(foreign, "theirs\n", 0600);
    ASSERT_EQ(0, chown(foreign.c_str(), 4242, 4242));
    paths.push_back(foreign);
  }
  for (const std::string& named : paths) {
    CapturedStream notices;
    DebugLogState state;
    EXPECT_EQ(0, LogNoting(named, &state, notices.file(), "owned\n")) << named;
    EXPECT_EQ(0, LogNoting(named, &state, notices.file(), "again\n")) << named;
    EXPECT_TRUE(state.refused) << named;
    EXPECT_EQ(nullptr, state.stream) << named;
    EXPECT_EQ("mediactl_x: " + named + ": " + kReasonDebugLogRefused + "\n", notices.Text())
        << named;
  }
  EXPECT_EQ("keep\n", ReadFile(victim));
  EXPECT_EQ(0600u, FileMode(victim));
}

TEST(DebugLogDeathTest, OpenErrorMessageOnStandardOutput) {
  TempDir dir;
  std::string path = dir.Join("no/such/folder/log.txt");
  testing::internal::CaptureStdout();
  EXPECT_EXIT(
      {
        DebugLogState state;
        Log(path, &state, "x");
      },
      testing::ExitedWithCode(1), "");
  testing::internal::GetCapturedStdout();
  // The child's stdout is not the parent's capture, so check the message text
  // through a child that writes into a file of ours.
  std::string outFile = dir.Join("out.txt");
  EXPECT_EXIT(
      {
        freopen(outFile.c_str(), "w", stdout);
        DebugLogState state;
        Log(path, &state, "x");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ("\n!!! log file open error.!!! [" + path + "]\n", ReadFile(outFile));
}

}  // namespace
