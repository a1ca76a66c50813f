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

// Every character that could steer a terminal, and every byte that is not
// valid UTF-8, is one '?'; valid text, accented letters and other scripts
// included, passes unchanged.
TEST(FileErrorTest, WhatCouldSteerATerminalIsShownAsQuestionMarks) {
  static const struct {
    std::string text;
    std::string shown;
  } kCases[] = {
      {"plain name", "plain name"},
      {"", ""},
      {"esc\x1b[31mred", "esc?[31mred"},
      {"bel\a cr\r del\x7f", "bel? cr? del?"},
      {std::string("nul\0end", 7), "nul?end"},
      {"csi \xc2\x9b"
       "2J",
       "csi ?2J"},                         // C1 CSI: clear the screen
      {"c1 \xc2\x80 \xc2\x9f", "c1 ? ?"},  // first and last C1
      {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},  // U+00A0 is no control
      {"lone \xc2", "lone ?"},             // cut at the end
      {"lone \xc2"
       "A",
       "lone ?A"},                                            // cut before ASCII
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong ?? ???"},  // "/" in 2 and 3 bytes
      {"surrogate \xed\xa0\x80", "surrogate ???"},
      {"past \xf4\x90\x80\x80", "past ????"},
      {"stray \x9b\xff", "stray ??"},
      {"\xc3\xa9tiquette \xc3\x89t\xc3\xa9", "\xc3\xa9tiquette \xc3\x89t\xc3\xa9"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80 \xe6\xa3\x9a", "\xe2\x82\xac \xf0\x9f\x98\x80 \xe6\xa3\x9a"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.shown, Written([&](FILE* s) { PutShown(s, c.text); })) << c.text;
    std::string copied(c.text.size(), '\0');
    copied.resize(CopyShown(c.text, copied.data()));
    EXPECT_EQ(c.shown, copied) << c.text;
  }
  // A text longer than PutShown's pieces is never cut inside a character.
  std::string letters;
  std::string shownLetters;
  for (int i = 0; i < 1000; ++i) {
    letters += "\xe2\x82\xac\xc2\x9b";
    shownLetters += "\xe2\x82\xac?";
  }
  EXPECT_EQ(shownLetters, Written([&](FILE* s) { PutShown(s, letters); }));
}

TEST(FileErrorTest, ProgramNameIsTheLastComponent) {
  EXPECT_EQ("mediactl_rx4410e", ProgramDisplayName("/usr/sbin/mediactl_rx4410e"));
  EXPECT_EQ("optconf_rx4410e", ProgramDisplayName("optconf_rx4410e"));
  EXPECT_EQ("", ProgramDisplayName("dir/"));
  EXPECT_EQ("", ProgramDisplayName(nullptr));
}

TEST(FileErrorTest, ALineNamesProgramPathAndReason) {
  FileError failure;
  EXPECT_FALSE(Fail(&failure,
                    "/t/inf/Imaging\x1b"
                    "Area",
                    ELOOP));
  EXPECT_EQ("mediactl_x: /t/inf/Imaging?Area: Too many levels of symbolic links\n",
            Written([&](FILE* s) { ReportFileError(s, "mediactl_x", failure); }));
  Fail(&failure, "/t/lpd/kxpapertoolcups", EPERM,
       "is writable by others; make it 0755 and owned by root");
  EXPECT_EQ(
      "optconf_x: cannot run /t/lpd/kxpapertoolcups: is writable by others; make it 0755 and "
      "owned by root\n",
      Written([&](FILE* s) { ReportFileError(s, "optconf_x", failure, "cannot run"); }));
}

}  // namespace
