// Conversions of the paper size tool's decimal values to integers. Values
// come from the command line unchecked at the top (1e300 is a valid margin),
// and a C++ conversion of an out-of-range double is undefined, so these give
// the result the printer's original arithmetic gives on such input instead:
// the lowest integer of the type, which its callers then cut to the low bits
// their fields hold.
#ifndef KX_MEDIACTL_NUMERIC_H_
#define KX_MEDIACTL_NUMERIC_H_

#include <cmath>
#include <cstdint>
#include <limits>

// value truncated toward zero; INT64_MIN when it is not representable.
inline int64_t TruncToInt64(double value) {
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(value);
}

// value truncated toward zero; INT32_MIN when it is not representable.
inline int32_t TruncToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

#endif  // KX_MEDIACTL_NUMERIC_H_
