// The built pagefit on a page-size file whose line is far longer than the
// memory the program may take: the spooler's filter may hand it a job of any
// shape, and the answer must still come, with exit status 0.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

std::string Slurp(FILE* file) {
  std::string text;
  rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(PagefitFaultsTest, LongLineNeedsNoMemoryOfItsLength) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit of this test";
  }
  constexpr rlim_t kAddressSpace = 16 << 20;
  TempDir dir;
  const std::string sizeFile = dir.Join("size");
  {
    FILE* file = fopen(sizeFile.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("PageSize [283 425]\nPageSize [100 200] ", file);
    const std::string fill(1 << 20, 'x');
    for (int i = 0; i < 24; ++i) fwrite(fill.data(), 1, fill.size(), file);
    ASSERT_EQ(0, fclose(file));  // the last line has no line feed
  }

  FILE* out = tmpfile();
  FILE* err = tmpfile();
  ASSERT_TRUE(out != nullptr && err != nullptr);
  const char* argv[] = {"pagefit",        "1",    "2", "3", "4", "5", "0", "cmd", "a", "b",
                        sizeFile.c_str(), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    rlimit limit{kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    execv(KX_TEST_PROGRAM, const_cast<char* const*>(argv));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(
      "PSCOMMAND=cmd\nCMDARGV=-w100.000000 -h200.000000 1:0@1.0(-0.060000in,-2.659668in) a b\n",
      Slurp(out));
  EXPECT_EQ("", Slurp(err));
  fclose(out);
  fclose(err);
}

}  // namespace
