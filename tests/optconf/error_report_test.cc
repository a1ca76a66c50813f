/*
 * Pins the exact text that ReportError and ReportErrorPair write for a code, and that the code
 * passed in comes back as the result. A call whose output is compared writes to a CapturedStream
 * of its own, and the whole text is compared, so the uneven spacing around the colons counts too.
 * The last test covers SetterError, which turns a setter's negative result into an error code.
 */
#include "optconf/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(ReportErrorTest, EveryMessageWithAndWithoutSubject) {
  // Codes 3, 4, 5, 9 and 10 leave the subject out even when one is given. Codes 1, 2, 11 and 12
  // drop the subject and its colon when it is null, while 6, 7 and 8 keep the colon, so code 6
  // then gives "Error:  :invalid" with two spaces. Codes 0, 13 and -1 print nothing but are still
  // returned.
  static const struct {
    int code;
    const char* withSubject;
    const char* withoutSubject;
  } kCases[] = {
      {0, "", ""},
      {1, "Error: S :cannot open file !!\n", "Error: cannot open file !!\n"},
      {2, "Error: S :invalid option !!\n", "Error: invalid option !!\n"},
      {3, "Error: exception handling !!\n", "Error: exception handling !!\n"},
      {4, "Error: section not found !!\n", "Error: section not found !!\n"},
      {5, "Error: invalid printer name at rc-file !!\n",
       "Error: invalid printer name at rc-file !!\n"},
      {6, "Error: S :invalid format found in paperinf !!\n",
       "Error:  :invalid format found in paperinf !!\n"},
      {7, "Error: S: paper info not found in paperinf !!\n",
       "Error: : paper info not found in paperinf !!\n"},
      {8, "Error: S: this model is not supported !!\n",
       "Error: : this model is not supported !!\n"},
      {9, "Error: memory allocation failed !!\n", "Error: memory allocation failed !!\n"},
      {10, "Error: error occurred at print phase !!\n",
       "Error: error occurred at print phase !!\n"},
      {11, "Error: S :prohibited item is selected !!\n", "Error: prohibited item is selected !!\n"},
      {12, "Error: S :out of setting range !!\n", "Error: out of setting range !!\n"},
      {13, "", ""},
      {-1, "", ""},
  };
  for (const auto& c : kCases) {
    CapturedStream err;
    EXPECT_EQ(c.code, ReportError(err.file(), c.code, "S")) << c.code;
    EXPECT_EQ(c.withSubject, err.Text()) << c.code;
    CapturedStream bare;
    EXPECT_EQ(c.code, ReportError(bare.file(), c.code, nullptr)) << c.code;
    EXPECT_EQ(c.withoutSubject, bare.Text()) << c.code;
  }
}

TEST(ReportErrorTest, SubjectIsPrintedWholeAndVerbatim) {
  // The 3000 digits would expose a message cut to a fixed buffer, and "%s" a subject used as a
  // format string.
  const std::string subject = "-copy " + std::string(3000, '9') + " %s \"q\"";
  CapturedStream err;
  EXPECT_EQ(12, ReportError(err.file(), 12, subject.c_str()));
  EXPECT_EQ("Error: " + subject + " :out of setting range !!\n", err.Text());

  // The same subject as a switch and its value.
  const std::string value = std::string(3000, '9') + " %s \"q\"";
  CapturedStream pairErr;
  EXPECT_EQ(12, ReportErrorPair(pairErr.file(), 12, "-copy", value.c_str()));
  EXPECT_EQ("Error: " + subject + " :out of setting range !!\n", pairErr.Text());
}

// A subject may be a path into a tree others can write, or a value that
// came from there: shown, never obeyed.
TEST(ReportErrorTest, ControlBytesOfTheSubjectAreShownAsQuestionMarks) {
  // Each control byte becomes one question mark and the printable bytes after it stay: ESC
  // followed by "[2J" gives "?[2J".
  static const struct {
    int code;
    const char* expected;
  } kCases[] = {
      {1, "Error: /t/?[2J?]0;x?/kx :cannot open file !!\n"},
      {2, "Error: /t/?[2J?]0;x?/kx :invalid option !!\n"},
      {6, "Error: /t/?[2J?]0;x?/kx :invalid format found in paperinf !!\n"},
      {7, "Error: /t/?[2J?]0;x?/kx: paper info not found in paperinf !!\n"},
      {8, "Error: /t/?[2J?]0;x?/kx: this model is not supported !!\n"},
      {11, "Error: /t/?[2J?]0;x?/kx :prohibited item is selected !!\n"},
      {12, "Error: /t/?[2J?]0;x?/kx :out of setting range !!\n"},
  };
  for (const auto& c : kCases) {
    CapturedStream err;
    EXPECT_EQ(c.code, ReportError(err.file(), c.code, "/t/\x1B[2J\x1B]0;x\x07/kx"));
    EXPECT_EQ(c.expected, err.Text()) << c.code;
  }
  CapturedStream pair;
  // Bytes from 0x80 up, here a UTF-8 letter, must pass unchanged. Comparing them with 0x20 as
  // signed chars would replace them along with the carriage return.
  EXPECT_EQ(2, ReportErrorPair(pair.file(), 2, "-media", "caf\xC3\xA9\r"));
  EXPECT_EQ("Error: -media caf\xC3\xA9? :invalid option !!\n", pair.Text());
}

TEST(SetterErrorTest, MapsSetterResults) {
  EXPECT_EQ(-3, kSetOutOfRange);
  EXPECT_EQ(-2, kSetNotAllowed);
  EXPECT_EQ(-1, kSetNoSuchChoice);
  EXPECT_EQ(kOutOfRange, SetterError(kSetOutOfRange));
  EXPECT_EQ(kProhibitedItem, SetterError(kSetNotAllowed));
  EXPECT_EQ(kInvalidOption, SetterError(kSetNoSuchChoice));
}

}  // namespace
