#include "common/model_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

TEST(ModelLockTest, SecondHolderWaitsThenTimesOut) {
  TempDir dir;
  ModelLock first;
  ASSERT_EQ(ModelLock::kLocked, first.Acquire(dir.path()));
  // flock locks belong to open files, so a second open in this process
  // contends like another run would.
  ModelLock second;
  EXPECT_EQ(ModelLock::kTimedOut, second.Acquire(dir.path(), 50));
  first.Release();
  EXPECT_EQ(ModelLock::kLocked, second.Acquire(dir.path(), 50));
}

TEST(ModelLockTest, MissingDirectoryIsNoTree) {
  TempDir dir;
  ModelLock lock;
  EXPECT_EQ(ModelLock::kNoTree, lock.Acquire(dir.Join("absent")));
  EXPECT_EQ(ENOENT, errno);
}

TEST(ModelLockTest, LockOfAKilledHolderIsDropped) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ModelLock held;
    held.Acquire(dir.path());
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  ModelLock waiting;
  EXPECT_EQ(ModelLock::kTimedOut, waiting.Acquire(dir.path(), 50));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(ModelLock::kLocked, waiting.Acquire(dir.path(), 1000));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
