/*
 * Checks label entries, an identifier, a separator and a name, from both sides. Identifiers and
 * lines are built from given values, and lines are parsed and looked up again. The tests tie these
 * together: a name that the parser reads from a line must also lead the lookup to that line.
 */
#include "common/label_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// The first row by parts: name length 10 gives 0A, width 30 gives 1E, length 30 gives 01E, the
// seconds keep their last digit 7 and the microseconds their last four, 3A9C. Every field has a
// fixed width, so larger values lose their high bits and the identifier stays at 15 characters.
TEST(CustomLabelIdTest, FieldsFromNameSizeAndClock) {
  static const struct {
    const char* name;
    int64_t width;
    int64_t length;
    time_t seconds;
    suseconds_t micros;
    const char* id;
  } kCases[] = {
      {"Papar_Name", 30, 30, 0x12347, 0x53A9C, "KxL0A1E01E73A9C"},  // high bits dropped
      {"L", 30, 4200, 0, 0, "KxL011E06800000"},                     // 4200 & 0xFFF = 104
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxx",
       255, 4095, 15, 0xFFFF, "KxL63FFFFFFFFFF"},  // the longest name, 99 bytes
      {"Wide", 300, 62, 1, 1, "KxL042C03E10001"},  // 300 & 0xFF keeps 15 characters
  };
  for (const auto& c : kCases) {
    timeval now{};
    now.tv_sec = c.seconds;
    now.tv_usec = c.micros;
    EXPECT_STREQ(c.id, CustomLabelId(c.name, c.width, c.length, now).c_str()) << c.name;
  }
}

TEST(CustomLabelIdTest, ReadsTheClock) {
  std::string id = CustomLabelId("Papar_Name", 30, 30).c_str();
  // Only the last five digits come from the clock; the first ten characters are fixed by the name
  // and size.
  EXPECT_TRUE(RegexMatch(id, "KxL0A1E01E[0-9A-F]{5}")) << id;
}

TEST(ParseCustomMediaTest, Cases) {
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
    // One byte more than the longest name, for the terminator; the row with 99 letters needs it.
    char name[kLabelNameMax + 1] = "";
    char id[kLabelIdLength + 1] = "";
    EXPECT_EQ(c.result, ParseCustomMedia(c.text.c_str(), name, sizeof name, id)) << c.text;
    if (c.result != 1) continue;
    EXPECT_EQ(c.name, name) << c.text;
    EXPECT_STREQ(c.id, id) << c.text;
  }
}

TEST(LabelEntryTest, TheLookupFindsEveryLabelTheLoaderOffers) {
  // Whatever name the function file loader reads from a line, the lookup
  // by that name finds the line, so a listed label can always be removed.
  static const std::string kLines[] = {
      "KxL073E064A1B2C/MyLabel\n",
      "KxL1A28032B0001/Long Label\n",  // the length field says 26, the line holds 10
      "KxL1A28032B0001/Long Label",    "KxL073E064A1B2C/MyLabel\r\n",
      "KxL053E064A1B2C/My Label\n",    "# KxL073E064A1B2C/MyLabel trailing\n",
      "KxL0a3E064A1B2C/My Label\tX\n",
  };
  for (const std::string& line : kLines) {
    std::string text = line;
    // Only the line feed goes, so in the row with "\r\n" the parser still sees the carriage return
    // and must keep it out of the name.
    if (!text.empty() && text.back() == '\n') text.pop_back();  // as the loader reads it
    char name[kLabelNameMax + 1] = "";
    char id[kLabelIdLength + 1] = "";
    ASSERT_EQ(1, ParseCustomMedia(text.c_str(), name, sizeof name, id)) << line;
    // The lookup gets the untouched line, line end included, and returns where the tag starts: 2
    // for the line that begins with "# ".
    const size_t tag = MatchNamedEntry(line, name);
    ASSERT_NE(std::string_view::npos, tag) << line;
    EXPECT_EQ(id, line.substr(tag, kLabelIdLength)) << line;
  }
}

TEST(LabelEntryTest, SeparatorIsARuleOfTheReader) {
  LabelEntry entry;
  // The same kind of entry with a colon is refused under kSlash and accepted under kAny, so each
  // caller chooses how strict it is.
  EXPECT_FALSE(ParseLabelEntry("KxL051E01E00004:Label", Separator::kSlash, &entry));
  ASSERT_TRUE(ParseLabelEntry("x KxL051E01E00004:Label\n", Separator::kAny, &entry));
  EXPECT_EQ(2u, entry.tag);
  EXPECT_EQ("KxL051E01E00004", entry.id);
  EXPECT_EQ("Label", entry.name);
}

TEST(LabelEntryTest, EntryLineIsIdentifierSlashNameLineEnd) {
  char line[kLabelEntryLineSize];
  EXPECT_EQ("KxL0A1E01E73A9C/Papar_Name\n", LabelEntryLine("KxL0A1E01E73A9C", "Papar_Name", line));
  EXPECT_STREQ("KxL0A1E01E73A9C/Papar_Name\n", line);

  const std::string longest(kLabelNameMax, 'n');
  // 63 is hexadecimal for 99, the longest name. Identifier, slash, name and line feed make 117
  // characters, and the buffer needs room for the terminator too.
  EXPECT_EQ("KxL633E064A1B2C/" + longest + "\n", LabelEntryLine("KxL633E064A1B2C", longest, line));
  // No line for a name or an identifier the entry cannot hold.
  EXPECT_EQ("", LabelEntryLine("KxL643E064A1B2C", longest + "n", line));
  EXPECT_STREQ("", line);
  // The identifier is one digit short; its length must be exact, as readers find the name by
  // position.
  EXPECT_EQ("", LabelEntryLine("KxL0A1E01E73A9", "Papar_Name", line));
}

}  // namespace
