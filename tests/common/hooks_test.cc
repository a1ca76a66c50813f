#include "common/hooks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

int Log(const std::string& path, FILE** stream, const char* format, ...)
    [[gnu::format(printf, 3, 4)]];
int Log(const std::string& path, FILE** stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = DebugLogTo(path.c_str(), stream, format, args);
  va_end(args);
  return n;
}

TEST(DebugLogTest, AppendsAndCreatesOwnerOnly) {
  TempDir dir;
  std::string path = dir.Join("log.txt");
  WriteFile(path, "old\n", 0600);
  FILE* stream = nullptr;
  EXPECT_EQ(8, Log(path, &stream, "%s: %d\n", "abc", 42));
  EXPECT_EQ(3, Log(path, &stream, "%s", "xyz"));
  fclose(stream);
  EXPECT_EQ("old\nabc: 42\nxyz", ReadFile(path));

  std::string fresh = dir.Join("fresh.txt");
  stream = nullptr;
  Log(fresh, &stream, "x");
  fclose(stream);
  EXPECT_EQ(0600u, FileMode(fresh));
}

TEST(DebugLogDeathTest, RefusesPlantedLinkAndEndsWithStatus1) {
  TempDir dir;
  std::string target = dir.Join("victim");
  WriteFile(target, "keep\n");
  std::string path = dir.Join("log.txt");
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
  EXPECT_EXIT(
      {
        FILE* stream = nullptr;
        Log(path, &stream, "owned\n");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ("keep\n", ReadFile(target));
}

TEST(DebugLogDeathTest, RefusesAnythingButARegularFile) {
  TempDir dir;
  const std::string path = dir.Join("log.txt");
  std::vector<std::string> paths = {"/dev/null"};  // a device of the system
  for (FileKind kind : {FileKind::kFifo, FileKind::kSocket, FileKind::kFolder}) {
    const std::string named = dir.Join(std::string("log ") + KindName(kind));
    ASSERT_TRUE(MakeFileOfKind(kind, named)) << KindName(kind);
    paths.push_back(named);
  }
  const std::string outFile = dir.Join("out.txt");
  for (const std::string& named : paths) {
    EXPECT_EXIT(
        {
          freopen(outFile.c_str(), "w", stdout);
          FILE* stream = nullptr;
          Log(named, &stream, "x");
        },
        testing::ExitedWithCode(1), "")
        << named;
    EXPECT_EQ("\n!!! log file open error.!!! [" + named + "]\n", ReadFile(outFile)) << named;
  }
}

TEST(DebugLogDeathTest, OpenErrorMessageOnStandardOutput) {
  TempDir dir;
  std::string path = dir.Join("no/such/folder/log.txt");
  testing::internal::CaptureStdout();
  EXPECT_EXIT(
      {
        FILE* stream = nullptr;
        Log(path, &stream, "x");
      },
      testing::ExitedWithCode(1), "");
  testing::internal::GetCapturedStdout();
  // The child's stdout is not the parent's capture, so check the message text
  // through a child that writes into a file of ours.
  std::string outFile = dir.Join("out.txt");
  EXPECT_EXIT(
      {
        freopen(outFile.c_str(), "w", stdout);
        FILE* stream = nullptr;
        Log(path, &stream, "x");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ("\n!!! log file open error.!!! [" + path + "]\n", ReadFile(outFile));
}

}  // namespace
