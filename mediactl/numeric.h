// Conversions of mediactl's decimal values to integers. A C++
// conversion of an out-of-range double is undefined, so each of these says
// what it gives instead, and its name says which rule it follows.
#ifndef KX_MEDIACTL_NUMERIC_H_
#define KX_MEDIACTL_NUMERIC_H_

#include <cstdint>
#include <limits>

// value truncated toward zero; INT64_MIN when it is not representable (NaN
// included). This is what the printer's original arithmetic gives on such
// input, and the record's fields then keep the low bits of it.
inline int64_t TruncToInt64OrMin(double value) {
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(value);
}

// value truncated toward zero; INT32_MIN when it is not representable (NaN
// included), as TruncToInt64OrMin.
inline int32_t TruncToInt32OrMin(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

// value truncated toward zero; beyond the 32-bit range it stops at the
// nearer end, and NaN gives INT32_MIN.
inline int32_t TruncToInt32Saturating(double value) {
  if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(value < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

#endif  // KX_MEDIACTL_NUMERIC_H_
