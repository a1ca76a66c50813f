// Whole reading of the numbers of a command line.
#include "common/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool IsNumberText(const char* text, NumberForm form) {
  if (text == nullptr) return false;
  const char* c = text;
  if (*c == '-') ++c;
  bool digits = false;
  bool point = false;
  for (; *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9') {
      digits = true;
    } else if (*c == '.' && form == NumberForm::kDecimal && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

bool ReadWholeNumber(const char* text, int64_t min, int64_t max, int64_t* value) {
  if (!IsNumberText(text, NumberForm::kWhole)) return false;
  // The form leaves strtoll nothing to skip and nothing to stop at: only
  // its range is in question.
  errno = 0;
  const long long number = strtoll(text, nullptr, 10);
  if (errno == ERANGE || number < min || number > max) return false;
  *value = number;
  return true;
}

bool ReadDecimalNumber(const char* text, double* value) {
  if (!IsNumberText(text, NumberForm::kDecimal)) return false;
  const double number = strtod(text, nullptr);
  // Past the range of a double strtod gives an infinity; below it a value
  // at or near 0, which is still the number written, only rounded.
  if (!std::isfinite(number)) return false;
  *value = number;
  return true;
}
