#include "common/model_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Acquire on the folder at path, opened as the tools open a model's folder.
ModelLock::Result Acquire(ModelLock* lock, const std::string& path,
                          int waitMillis = kModelLockWaitMillis, FileError* failure = nullptr) {
  TreeFolder folder;
  FileError openFailure;
  EXPECT_TRUE(folder.OpenPath(path, &openFailure)) << path << ": " << FileErrorReason(openFailure);
  return lock->Acquire(folder, waitMillis, failure);
}

TEST(ModelLockTest, SecondHolderWaitsThenTimesOut) {
  TempDir dir;
  ModelLock first;
  ASSERT_EQ(ModelLock::kLocked, Acquire(&first, dir.path()));
  // flock locks belong to open files, so a second open in this process
  // contends like another run would.
  ModelLock second;
  FileError failure;
  EXPECT_EQ(ModelLock::kTimedOut, Acquire(&second, dir.path(), 50, &failure));
  EXPECT_EQ(dir.Join(kModelLockFileName), failure.path.c_str());
  EXPECT_EQ(EWOULDBLOCK, failure.error);
  EXPECT_STREQ(kReasonLockBusy, failure.reason);
  EXPECT_STREQ(kActionLock, failure.action);
  first.Release();
  EXPECT_EQ(ModelLock::kLocked, Acquire(&second, dir.path(), 50));
}

TEST(ModelLockTest, LockOfAKilledHolderIsDropped) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ModelLock held;
    Acquire(&held, dir.path());
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  ModelLock waiting;
  EXPECT_EQ(ModelLock::kTimedOut, Acquire(&waiting, dir.path(), 50));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(ModelLock::kLocked, Acquire(&waiting, dir.path(), 1000));
  close(ready[0]);
  close(ready[1]);
}

TEST(ModelLockTest, LocksAnOwnerOnlyFileInTheModelFolder) {
  TempDir dir;
  const std::string lockPath = dir.Join(kModelLockFileName);
  const mode_t saved = umask(0);
  ModelLock lock;
  EXPECT_EQ(ModelLock::kLocked, Acquire(&lock, dir.path()));
  umask(saved);
  EXPECT_EQ(static_cast<mode_t>(S_IFREG), FileType(lockPath));
  EXPECT_EQ(0600u, FileMode(lockPath));
  EXPECT_EQ("", ReadFile(lockPath));
  lock.Release();
  // The file stays for the next run, which locks it as it is.
  EXPECT_EQ(ModelLock::kLocked, Acquire(&lock, dir.path(), 50));
}

TEST(ModelLockTest, ALockOnTheFolderItselfHoldsNoRunBack) {
  // Anyone who can read the model folder can flock it.
  TempDir dir;
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(0, flock(folder, LOCK_EX));
  ModelLock lock;
  EXPECT_EQ(ModelLock::kLocked, Acquire(&lock, dir.path(), 50));
  close(folder);
}

TEST(ModelLockTest, LockFileThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  const std::string target = dir.Join("target");
  WriteFile(target, "keep\n", 0644);
  const std::string lockPath = dir.Join(kModelLockFileName);
  for (FileKind kind : kForeignKinds) {
    if (!MakeFileOfKind(kind, lockPath, target)) continue;  // a device node needs root
    ModelLock lock;
    FileError failure;
    // A FIFO must not block, nor a link lead to its target.
    EXPECT_EQ(ModelLock::kCannotOpen, Acquire(&lock, dir.path(), 50, &failure)) << KindName(kind);
    EXPECT_NE(0, failure.error) << KindName(kind);
    EXPECT_EQ(lockPath, failure.path.c_str()) << KindName(kind);
    EXPECT_STREQ(kActionLock, failure.action) << KindName(kind);
    EXPECT_EQ("keep\n", ReadFile(target)) << KindName(kind);
    EXPECT_EQ(0644u, FileMode(target)) << KindName(kind);
    if (kind == FileKind::kFolder) {
      rmdir(lockPath.c_str());
    } else {
      unlink(lockPath.c_str());
    }
  }
}

TEST(ModelLockTest, NoLockWithoutTheRightToWriteTheTree) {
  TempDir dir;
  const std::string tree = dir.Join("tree");
  MakeDirs(tree);
  if (geteuid() != 0) {
    // The lock file cannot be made in a folder this user cannot write.
    ASSERT_EQ(0, chmod(tree.c_str(), 0555));
    ModelLock lock;
    FileError failure;
    EXPECT_EQ(ModelLock::kCannotOpen, Acquire(&lock, tree, 50, &failure));
    EXPECT_EQ(EACCES, failure.error);
    EXPECT_FALSE(FileExists(tree + "/" + kModelLockFileName));
    chmod(tree.c_str(), 0755);
    return;
  }
  // As root: the tree's lock file exists, and another user tries to hold it.
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  {
    ModelLock owner;
    ASSERT_EQ(ModelLock::kLocked, Acquire(&owner, tree, 50));
  }
  const ProcessResult child = RunInChild([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
    ModelLock lock;
    FileError failure;
    return Acquire(&lock, tree, 50, &failure) == ModelLock::kCannotOpen && failure.error == EACCES
               ? 0
               : 1;
  });
  ASSERT_EQ(0, child.killedBy);
  EXPECT_EQ(0, child.status) << "1: the other user held the lock; 2: no such user";
}

}  // namespace
