// Numbers typed on the tools' command lines, read whole. A value is a
// number only when every byte of it belongs to the number: "30abc", "1 ",
// "+3", "1e2", "inf" and "" are not numbers, so that a typo ("3O" with a
// letter O) is refused instead of becoming another value. Both tools read
// their numeric options through here, and only through here.
#ifndef KX_COMMON_NUMBER_TEXT_H_
#define KX_COMMON_NUMBER_TEXT_H_

#include <cstdint>

// The forms a number may take.
enum class NumberForm {
  kWhole,    // an optional leading '-', then one or more digits
  kDecimal,  // as kWhole, with at most one '.' among the digits ("2.5",
             // ".5", "5.")
};

// True when text (nullptr counts as empty) is, from its first byte to its
// last, a number of the given form.
bool IsNumberText(const char* text, NumberForm form);

// Reads text as a whole number (NumberForm::kWhole) and checks it against
// min..max, as strtonum(3) does. Returns true with *value set, or false,
// leaving *value untouched, when text is not of that form or its number
// lies outside min..max (also one too large for any integer type).
bool ReadWholeNumber(const char* text, int64_t min, int64_t max, int64_t* value);

// Reads text as a decimal number (NumberForm::kDecimal). Returns true with
// *value set, or false, leaving *value untouched, when text is not of that
// form or its value is beyond the range of a double (many hundred digits).
// The digits are converted by strtod in the "C" locale, which the tools
// never leave, so the decimal point is always '.'.
bool ReadDecimalNumber(const char* text, double* value);

#endif  // KX_COMMON_NUMBER_TEXT_H_
