/*
 * Checks the text of error lines: how names are shown, how the program's name is cut from its
 * path, and how a FileError becomes one line. Output is caught in a memory stream and compared as
 * a string.
 */
#include "common/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What fn writes to a memory stream.
template <typename Fn>
std::string Written(Fn fn) {
  // The buffer and size are final only after fclose, and the buffer is then the caller's to free.
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  fn(stream);
  fclose(stream);
  std::string result(text, size);
  free(text);
  return result;
}

TEST(FileErrorTest, ControlBytesAreShownAsQuestionMarks) {
  static const struct {
    std::string text;
    std::string shown;
  } kCases[] = {
      {"plain name", "plain name"},
      {"esc\x1b[31mred", "esc?[31mred"},
      {"bel\a cr\r del\x7f", "bel? cr? del?"},
      {std::string("nul\0end", 7), "nul?end"},
      {"\xc3\xa9tiquette", "\xc3\xa9tiquette"},  // UTF-8 stays
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.shown, Written([&](FILE* s) { PutShown(s, c.text); })) << c.text;
  }
}

TEST(FileErrorTest, ProgramNameIsTheLastComponent) {
  EXPECT_EQ("mediactl_rx4410e", ProgramDisplayName("/usr/sbin/mediactl_rx4410e"));
  EXPECT_EQ("optconf_rx4410e", ProgramDisplayName("optconf_rx4410e"));
  EXPECT_EQ("", ProgramDisplayName("dir/"));
  EXPECT_EQ("", ProgramDisplayName(nullptr));
}

TEST(FileErrorTest, ALineNamesProgramPathAndReason) {
  FileError failure;
  // The literal is split because "A" is a hexadecimal digit and would otherwise join the \x1b
  // escape.
  EXPECT_FALSE(Fail(&failure, "/t/inf/Imaging\x1b" "Area", ELOOP));
  EXPECT_EQ("mediactl_x: /t/inf/Imaging?Area: Too many levels of symbolic links\n",
            Written([&](FILE* s) { ReportFileError(s, "mediactl_x", failure); }));
  // With a reason given, the line shows it in place of the system's text for EPERM.
  Fail(&failure, "/t/lpd/kxpapertoolcups", EPERM,
       "is writable by others; make it 0755 and owned by root");
  EXPECT_EQ(
      "optconf_x: cannot run /t/lpd/kxpapertoolcups: is writable by others; make it 0755 and "
      "owned by root\n",
      Written([&](FILE* s) { ReportFileError(s, "optconf_x", failure, "cannot run"); }));
}

}  // namespace
