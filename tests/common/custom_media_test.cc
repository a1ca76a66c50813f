/*
 * Runs ParseCustomMedia over single lines and checks its result, then the name and identifier
 * where a label was found.
 */
#include "common/custom_media.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseCustomMediaTest, Cases) {
  // The result is -1 for empty text, 0 for no valid label and 1 for a label. The two digits after
  // the tag are the name's length in hexadecimal, in either case: 07 takes "MyLabel" and drops "
  // trailing". A longer length than the text ends with the text, but 64, which is 100, is refused.
  static const struct {
    std::string text;
    int result;
    std::string name;
    const char* id;
  } kCases[] = {
      {"", -1, "", ""},
      {"no tag here", 0, "", ""},
      {"KxL073E064A1B2C/MyLabel", 1, "MyLabel", "KxL073E064A1B2C"},
      {"# x KxL073E064A1B2C/MyLabel trailing", 1, "MyLabel", "KxL073E064A1B2C"},
      {"KxL073E064A1B2C/MyLabel\r", 1, "MyLabel", "KxL073E064A1B2C"},
      {"KxL0a3E064A1B2C/My Label\tX", 1, "My Label\tX", "KxL0a3E064A1B2C"},
      {"KxL0A3E064A1B2C/Short", 1, "Short", "KxL0A3E064A1B2C"},
      {"KxL003E064A1B2C/", 1, "", "KxL003E064A1B2C"},
      {"KxL073E064A1B2C:MyLabel", 0, "", ""},
      {"KxL073E064A1B2", 0, "", ""},
      {"KxL0", 0, "", ""},
      {"KxLzz3E064A1B2C/MyLabel", 0, "", ""},
      {"KxL633E064A1B2C/" + std::string(99, 'n'), 1, std::string(99, 'n'), "KxL633E064A1B2C"},
      {"KxL643E064A1B2C/" + std::string(100, 'n'), 0, "", ""},
      {"KxLff3E064A1B2C/x", 0, "", ""},
      // The first tag decides, even when a later one would parse.
      {"KxL KxL073E064A1B2C/MyLabel", 0, "", ""},
  };
  for (const auto& c : kCases) {
    char name[kCustomNameBufferSize] = "";
    char id[kCustomLabelIdLength + 1] = "";
    EXPECT_EQ(c.result, ParseCustomMedia(c.text.c_str(), name, sizeof name, id)) << c.text;
    if (c.result != 1) continue;
    EXPECT_EQ(c.name, name) << c.text;
    EXPECT_STREQ(c.id, id) << c.text;
  }
}

}  // namespace
