#include "common/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "tests/support/test_support.h"

namespace {

// The error each kind of file other than a regular one is refused with; a
// socket cannot be opened at all. (FileReplacement::Begin refuses to replace
// them: common/file_replace_test.cc.)
int ExpectedError(FileKind kind) {
  switch (kind) {
    case FileKind::kLink:
      return ELOOP;
    case FileKind::kFolder:
      return EISDIR;
    case FileKind::kSocket:
      return ENXIO;
    default:
      return EINVAL;
  }
}

TEST(RegularFileTest, OnlyARegularFileIsOpened) {
  TempDir dir;
  const std::string target = dir.Join("target");
  WriteFile(target, "secret\n", 0600);
  const std::string path = dir.Join("name");
  for (FileKind kind : kForeignKinds) {
    if (!MakeFileOfKind(kind, path, target)) {
      ASSERT_EQ(FileKind::kDevice, kind);
      std::cout << "device case skipped: making a device node needs root\n";
      continue;
    }
    // A FIFO without a writer would block an open for reading.
    errno = 0;
    EXPECT_EQ(-1, OpenRegularFile(path.c_str(), O_RDONLY)) << KindName(kind);
    EXPECT_EQ(ExpectedError(kind), errno) << KindName(kind);
    // Creating does not go through a link either.
    errno = 0;
    EXPECT_EQ(-1, OpenRegularFile(path.c_str(), O_RDWR | O_CREAT | O_APPEND, 0600))
        << KindName(kind);
    EXPECT_EQ(ExpectedError(kind), errno) << KindName(kind);
    EXPECT_EQ("secret\n", ReadFile(target)) << KindName(kind);
    if (kind == FileKind::kFolder) {
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }

  // A device of the system, named directly.
  errno = 0;
  EXPECT_EQ(-1, OpenRegularFile("/dev/null", O_RDONLY));
  EXPECT_EQ(EINVAL, errno);

  WriteFile(path, "text\n");
  const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[8] = {};
  EXPECT_EQ(5, read(fd, buffer, sizeof buffer));
  close(fd);
  errno = 0;
  EXPECT_EQ(-1, OpenRegularFile(dir.Join("absent").c_str(), O_RDONLY));
  EXPECT_EQ(ENOENT, errno);
}

TEST(WriteFullyTest, WritesEveryByteOrSaysWhyNot) {
  TempDir dir;
  const std::string path = dir.Join("f");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_LE(0, fd);
  EXPECT_EQ(0, WriteFully(fd, "one\0two\nrest", 8));
  EXPECT_EQ(0, WriteFully(fd, "", 0));
  close(fd);
  EXPECT_EQ(std::string("one\0two\n", 8), ReadFile(path));

  fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full to write to";
  EXPECT_EQ(ENOSPC, WriteFully(fd, "line\n", 5));
  close(fd);
}

TEST(SyncTest, FlushesAFileAndAFolderOrSaysWhyNot) {
  TempDir dir;
  const std::string path = dir.Join("f");
  WriteFile(path, "text\n");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_LE(0, fd);
  EXPECT_EQ(0, SyncFile(fd));
  // A file is no folder to flush.
  EXPECT_EQ(ENOTDIR, SyncFolder(fd));
  close(fd);
  const int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_LE(0, folder);
  EXPECT_EQ(0, SyncFolder(folder));
  close(folder);
  EXPECT_EQ(EBADF, SyncFile(-1));
}

}  // namespace
