/*
 * Checks how a setting in an RcInfo is found and then changed. A command-line switch or a
 * "Key=value" line is turned into an index, the index fixes the kind of setting, and the setters
 * store a number or a choice there. The setters' last argument is 1 to enforce the range or the
 * allowed flags and 0 to skip that check. Each test works on its own RcInfo from BuiltInRcInfo, so
 * changes do not carry over between tests.
 */
#include "optconf/kxfiletool.h"

#include <gtest/gtest.h>

#include "optconf/option_table.h"

namespace {

TEST(GetParamIndexByOptionTest, FindsOnlyExactSwitches) {
  const RcInfo info = BuiltInRcInfo();
  static const struct {
    const char* text;
    int index;
  } kCases[] = {
      {"-copy", 0},   {"-collate", 16}, {"-media", 15}, {"-Copy", -1},   {"copy", -1},
      {"Copies", -1}, {"-copy ", -1},   {"", -1},       {"-rcfile", -1}, {"Language", -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.index, GetParamIndexByOption(&info, c.text)) << c.text;
  }
  RcInfo empty = info;
  // The count bounds the search: the entry for "-copy" is still in the array but must no longer be
  // found.
  empty.paramCount = 0;
  EXPECT_EQ(-1, GetParamIndexByOption(&empty, "-copy"));
}

TEST(GetParamIndexByKeyTest, SplitsAtTheFirstEqualsSign) {
  const RcInfo info = BuiltInRcInfo();
  // The two failures differ. An unknown key gives -1 but its value is still copied out, as "2" for
  // "copies=2"; a line without an equals sign gives -2 and leaves the buffer alone. A filled
  // buffer therefore does not prove a match.
  static const struct {
    const char* line;
    int index;
    const char* value;  // what the value buffer holds afterwards
  } kCases[] = {
      {"Copies=2", 0, "2"},         {"Copies=", 0, ""},    {"=Copies=2", -1, "Copies=2"},
      {"MediaSize=a=b", 15, "a=b"}, {"copies=2", -1, "2"}, {"Language=us", 1, "us"},
      {"Copies", -2, "untouched"},  {"", -2, "untouched"},
  };
  for (const auto& c : kCases) {
    char value[64] = "untouched";
    EXPECT_EQ(c.index, GetParamIndexByKey(&info, c.line, value, sizeof value)) << c.line;
    EXPECT_STREQ(c.value, value) << c.line;
  }
}

TEST(GetParamIndexByKeyTest, NeverWritesPastTheValueBuffer) {
  const RcInfo info = BuiltInRcInfo();
  // The array is larger than the size of 4 passed below, so a write past the limit would show in
  // value[4]. Three digits and the NUL fill the four bytes allowed.
  char value[6] = "xxxxx";
  EXPECT_EQ(0, GetParamIndexByKey(&info, "Copies=1234567890", value, 4));
  EXPECT_STREQ("123", value);
  EXPECT_EQ('x', value[4]);
}

TEST(GetParamTypeTest, KindIsFixedByIndex) {
  RcInfo info = BuiltInRcInfo();
  static const struct {
    int index;
    ParamType type;
  } kCases[] = {
      {-1, ParamType::kInvalid},   {0, ParamType::kNumeric}, {1, ParamType::kFixed},
      {2, ParamType::kNumeric},    {3, ParamType::kChoice},  {14, ParamType::kNumeric},
      {15, ParamType::kChoice},    {16, ParamType::kChoice}, {17, ParamType::kInvalid},
      {1000, ParamType::kInvalid},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.type, GetParamType(c.index, &info)) << c.index;
  // Index 14 was numeric above; with ten settings it lies past the end.
  info.paramCount = 10;
  EXPECT_EQ(ParamType::kInvalid, GetParamType(14, &info));
}

TEST(SetNumericalParamTest, CheckedAgainstTheInclusiveRange) {
  RcInfo info = BuiltInRcInfo();
  info.params[0].min = 1;
  info.params[0].max = 10;
  // From the command line a number is whole or refused: "5abc" is no 5.
  static const struct {
    // 4294967297 and -4294967295 both become 1 when cut to 32 bits, which is inside 1 to 10, so
    // the range must be tested before any narrowing.
    const char* text;
    int result;
    int value;  // value afterwards, starting from 7
  } kCases[] = {
      {"1", 0, 1},
      {"10", 0, 10},
      {"0", -3, 7},
      {"11", -3, 7},
      {"abc", -3, 7},
      {"5abc", -3, 7},
      {"  3", -3, 7},
      {"+4", -3, 7},
      {"-1", -3, 7},
      {"4294967297", -3, 7},
      {"-4294967295", -3, 7},
      {"", -3, 7},
      {"1.5", -3, 7},
      {"3 ", -3, 7},
      {"05", 0, 5},
      {"3\n", -3, 7},
      {"99999999999999999999", -3, 7},
  };
  for (const auto& c : kCases) {
    // Set again for each case, so that a refused text is seen to leave the old value in place.
    info.params[0].value = 7;
    EXPECT_EQ(c.result, SetNumericalParam(0, c.text, &info, 1)) << c.text;
    EXPECT_EQ(c.value, info.params[0].value) << c.text;
  }
}

// The settings file is read as it always was: a number at the start of the
// value counts.
TEST(SetNumericalParamTest, UncheckedStoresAnyNumberInSixteenBits) {
  RcInfo info = BuiltInRcInfo();
  static const struct {
    // Only the low 16 bits are kept, as a signed number: 70000 - 65536 = 4464, and 32768 becomes
    // -32768. Text without a number stores 0 and still succeeds.
    const char* text;
    int value;
  } kCases[] = {
      {"500", 500}, {"-7", -7}, {"x", 0}, {"70000", 4464}, {"32768", -32768}, {"5abc", 5},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(0, SetNumericalParam(6, c.text, &info, 0)) << c.text;
    EXPECT_EQ(c.value, info.params[6].value) << c.text;
  }
}

TEST(SetSelectionParamTest, TokensOnlyAndTheAllowedCheck) {
  RcInfo info = BuiltInRcInfo();
  RcParam& quality = info.params[12];
  quality.allowed[1] = 1;

  EXPECT_EQ(0, SetSelectionParam(12, "QUALITY", &info, 1));
  EXPECT_EQ(1, quality.selected);
  // Labels never match, nor tokens in another case.
  EXPECT_EQ(-1, SetSelectionParam(12, "Give priority to print speed", &info, 1));
  // Turning the check off skips only the allowed flags; an unknown token still fails and keeps the
  // current choice.
  EXPECT_EQ(-1, SetSelectionParam(12, "speed", &info, 0));
  EXPECT_EQ(1, quality.selected);
  // A forbidden choice leaves no current choice; unchecked it is selected.
  EXPECT_EQ(-2, SetSelectionParam(12, "SPEED", &info, 1));
  // Unlike -1, the result -2 has already overwritten the earlier choice, so a caller cannot count
  // on it after this refusal.
  EXPECT_EQ(-1, quality.selected);
  EXPECT_EQ(0, SetSelectionParam(12, "SPEED", &info, 0));
  EXPECT_EQ(0, quality.selected);

  EXPECT_EQ(-1, SetSelectionParam(15, "57x1", &info, 0));
  EXPECT_EQ(0, SetSelectionParam(15, "57X1", &info, 0));
  EXPECT_EQ(7, info.params[15].selected);
  // A setting without choices.
  EXPECT_EQ(-1, SetSelectionParam(0, "1", &info, 0));
}

}  // namespace
