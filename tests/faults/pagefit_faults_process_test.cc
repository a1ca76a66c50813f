// The built pagefit on a page-size file whose line is far longer than the
// memory the program may take: the spooler's filter may hand it a job of any
// shape, and the answer must still come, with exit status 0.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace {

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

  ProcessOptions options;
  options.beforeStart = [] {
    rlimit limit{kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  };
  const ProcessResult r =
      RunProcess(KX_TEST_PROGRAM, "pagefit",
                 {"1", "2", "3", "4", "5", "0", "cmd", "a", "b", sizeFile}, options);
  EXPECT_EQ(0, r.status) << "ended by signal " << r.killedBy;
  EXPECT_EQ(
      "PSCOMMAND=cmd\nCMDARGV=-w100.000000 -h200.000000 1:0@1.0(-0.060000in,-2.659668in) a b\n",
      r.out);
  EXPECT_EQ("", r.err);
}

}  // namespace
