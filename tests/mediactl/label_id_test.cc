#include "mediactl/label_id.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/test_support.h"

namespace {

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
    EXPECT_EQ(c.id, CustomLabelId(c.name, c.width, c.length, now)) << c.name;
  }
}

TEST(CustomLabelIdTest, ReadsTheClock) {
  std::string id = CustomLabelId("Papar_Name", 30, 30);
  EXPECT_TRUE(std::regex_match(id, std::regex("KxL0A1E01E[0-9A-F]{5}"))) << id;
}

class LookupLabelTest : public ::testing::Test {
 protected:
  // Looks name up in a file of the given contents; returns the identifier
  // found, or "-" when none (the buffer must then be unchanged).
  std::string Lookup(const std::string& contents, const std::string& name) {
    WriteFile(path_, contents);
    std::string id = "-";
    int found = Lookup_Label(path_, name, &id);
    EXPECT_EQ(found == 1, id != "-") << "result " << found << " with " << id;
    return id;
  }

  TempDir dir_;
  std::string path_ = dir_.Join("file");
};

TEST_F(LookupLabelTest, MatchesTheWholeNameByItsLengthField) {
  static const struct {
    const char* contents;
    const char* name;
    const char* id;
  } kCases[] = {
      {"[CustomTape]\nKxL061E01E00001/Label2\nKxL051E01E00002/Label\n", "Label", "KxL051E01E00002"},
      {"KxL051E01E00001/Label\nKxL051E01E00002/Label\n", "Label", "KxL051E01E00001"},
      {"KxL051E01E00001/Label:\t318\t283\n", "Label", "KxL051E01E00001"},
      {"KxL051E01E00001/Label", "Label", "KxL051E01E00001"},  // no line end
      {"# KxL051E01E00001/Label\n", "Label", "KxL051E01E00001"},
      {"KxL071E01E00003/a/KxL/b\n", "a/KxL/b", "KxL071E01E00003"},
      {"KxL051E01E00004:Label\n", "Label", "KxL051E01E00004"},  // offset 15 not looked at
      {"KxL0a1E01E00005/Papar_Name\n", "Papar_Name", "KxL0a1E01E00005"},
      {"KxL051E01E00001/label\n", "Label", "-"},
      {"KxL061E01E00001/Label2\n", "Label", "-"},
      {"KxL041E01E00001/Label\n", "Label", "-"},
      {"", "Label", "-"},
      {"Label\nKxL\n", "Label", "-"},
      // Damaged length fields: not two hexadecimal digits, above 99, or
      // more name than the line holds.
      {"KxL 51E01E00001/Label\n", "Label", "-"},
      {"KxL5 1E01E00001/Label\n", "Label", "-"},
      {"KxL+51E01E00001/Label\n", "Label", "-"},
      {"KxLG51E01E00001/Label\n", "Label", "-"},
      {"KxL641E01E00001/Label\n", "Label", "-"},
      {"KxLFF1E01E00001/Label\n", "Label", "-"},
      {"KxL061E01E00001/Label", "Label", "-"},
      {"KxL061E01E00001/Label\n", "Label\n", "KxL061E01E00001"},
      {"KxL05", "Label", "-"},
      // Only the first tag of a line counts.
      {"KxL0Z1E01E00001/Other KxL051E01E00002/Label\n", "Label", "-"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.id, Lookup(c.contents, c.name)) << c.contents;
  }
}

TEST_F(LookupLabelTest, LongLinesAreMatchedWhole) {
  // A tag beyond the first 2047 bytes of a line is not the start of a new
  // line, and a name that crosses that point is still read whole.
  std::string filler(5000, 'x');
  EXPECT_EQ("-", Lookup("KxL0Z" + filler + "KxL051E01E00001/Label\n", "Label"));
  EXPECT_EQ("KxL051E01E00001", Lookup(std::string(2030, 'x') + "KxL051E01E00001/Label\n", "Label"));
  EXPECT_EQ("KxL051E01E00002",
            Lookup(filler + "\n" + filler + "KxL051E01E00002/Label" + filler + "\n", "Label"));
}

TEST_F(LookupLabelTest, MissingFileIsNoMatch) {
  std::string id = "unchanged";
  EXPECT_EQ(0, Lookup_Label(dir_.Join("absent"), "Label", &id));
  EXPECT_EQ("unchanged", id);
}

}  // namespace
