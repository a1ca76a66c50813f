/*
 * Checks the strict reading of numbers from text: the whole text must be a number in plain ASCII
 * digits, with no blanks, plus sign, exponent or trailing characters. Whole numbers must also lie
 * within a range given by the caller, and decimal numbers within that of a double. A refused text
 * leaves the caller's value as it was.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(NumberTextTest, WholeNumbers) {
  static const struct {
    std::string text;
    bool read;
    int64_t value;  // when read, in the range -1000..1000
  } kCases[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"-7", true, -7},
      {"-0", true, 0},
      {"007", true, 7},
      {"1000", true, 1000},
      {"-1000", true, -1000},
      {"1001", false, 0},
      {"-1001", false, 0},
      {"99999999999999999999", false, 0},   // beyond 64 bits
      {"-99999999999999999999", false, 0},  // beyond 64 bits
      {"", false, 0},
      {"-", false, 0},
      {"--1", false, 0},
      {"+3", false, 0},
      {" 3", false, 0},
      {"3 ", false, 0},
      {"3\n", false, 0},
      {"3abc", false, 0},
      {"30abc", false, 0},
      {"3O", false, 0},
      {"abc", false, 0},
      {"1.5", false, 0},
      {"1.", false, 0},
      {"1e2", false, 0},
      {"0x10", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"\xd9\xa3", false, 0},  // an Arabic-Indic digit three
  };
  for (const auto& c : kCases) {
    // 4242 lies outside the accepted range, so finding it afterwards shows that a refused text
    // wrote nothing.
    int64_t value = 4242;
    EXPECT_EQ(c.read, ReadWholeNumber(c.text.c_str(), -1000, 1000, &value)) << "[" << c.text << "]";
    EXPECT_EQ(c.read ? c.value : 4242, value) << "[" << c.text << "]";
  }
}

// Both limits belong to the range. The lowest 64-bit value is the delicate one: its digits without
// the sign, 9223372036854775808, are one more than INT64_MAX, so they cannot be held as a positive
// int64_t and then negated.
TEST(NumberTextTest, WholeNumbersAtTheEndsOfTheRange) {
  int64_t value = 0;
  EXPECT_TRUE(ReadWholeNumber("2147483647", 0, INT32_MAX, &value));
  EXPECT_EQ(INT32_MAX, value);
  EXPECT_FALSE(ReadWholeNumber("2147483648", 0, INT32_MAX, &value));
  EXPECT_TRUE(ReadWholeNumber("-9223372036854775808", INT64_MIN, INT64_MAX, &value));
  EXPECT_EQ(INT64_MIN, value);
  EXPECT_TRUE(ReadWholeNumber("9223372036854775807", INT64_MIN, INT64_MAX, &value));
  EXPECT_EQ(INT64_MAX, value);
  EXPECT_FALSE(ReadWholeNumber("9223372036854775808", INT64_MIN, INT64_MAX, &value));
  EXPECT_FALSE(ReadWholeNumber(nullptr, INT64_MIN, INT64_MAX, &value));
}

TEST(NumberTextTest, DecimalNumbers) {
  static const struct {
    // A std::string lets two cases be built from 400 zeros. Too large a number is refused, but one
    // too small for a double is read as 0.
    std::string text;
    bool read;
    double value;
  } kCases[] = {
      {"30", true, 30},
      {"30.7", true, 30.7},
      {"-0.5", true, -0.5},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"-.5", true, -0.5},
      {"0", true, 0},
      {"1" + std::string(400, '0'), false, 0},  // beyond the range of a double
      {"0." + std::string(400, '0') + "1", true, 0},
      {"", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"-.", false, 0},
      {"1.2.3", false, 0},
      {"1..2", false, 0},
      {"+1.5", false, 0},
      {" 1.5", false, 0},
      {"1.5 ", false, 0},
      {"30abc", false, 0},
      {"1e2", false, 0},
      {"1E2", false, 0},
      {"2.5e-1", false, 0},
      {"0x1p3", false, 0},
      {"inf", false, 0},
      {"-infinity", false, 0},
      {"nan", false, 0},
      {"1,5", false, 0},
  };
  for (const auto& c : kCases) {
    double value = 42.5;
    EXPECT_EQ(c.read, ReadDecimalNumber(c.text.c_str(), &value)) << "[" << c.text << "]";
    EXPECT_DOUBLE_EQ(c.read ? c.value : 42.5, value) << "[" << c.text << "]";
    // IsNumberText judges the form alone, so the two functions differ on one case: a 1 with 400
    // zeros is well formed but too large to read. The length test picks out that case; the other
    // long text is read anyway.
    EXPECT_EQ(c.read || c.text.size() > 300, IsNumberText(c.text.c_str(), NumberForm::kDecimal))
        << "[" << c.text << "]";
  }
}

}  // namespace
