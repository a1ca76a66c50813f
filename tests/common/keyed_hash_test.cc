#include "common/keyed_hash.h"

#include <gtest/gtest.h>
#include <sys/auxv.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The key 00 01 .. 0f of the reference implementation's test vectors.
constexpr HashKey kReferenceKey{0x0706050403020100u, 0x0f0e0d0c0b0a0908u};

// The message 00 01 .. (size - 1).
std::string Counting(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>(i);
  return text;
}

TEST(SipHashTest, ReferenceVectors) {
  // SipHash-2-4: the example of the paper's appendix (15 bytes) and the
  // reference implementation's first vectors; SipHash-1-3 is the same code
  // with other round counts.
  static const struct {
    size_t size;
    uint64_t hash;
  } kCases[] = {
      {0, 0x726fdb47dd0e0e31u},
      {1, 0x74f839c593dc67fdu},
      {15, 0xa129ca6149be45e5u},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.hash, (SipHash<2, 4>(kReferenceKey, Counting(c.size)))) << c.size;
  }
}

TEST(SipHashTest, EveryByteAndTheLengthCount) {
  // Texts that differ in one byte, in where a word ends, or only in their
  // length (trailing NULs) hash apart.
  const HashKey key = ProcessHashKey();
  static const std::string_view kTexts[] = {
      {"", 0},           {"\0", 1},          {"\0\0", 2},         "KxL073E064A1B2C",
      "KxL073E064A1B2D", "LKxL073E064A1B2C", "KxL073E064A1B2C\n", "12345678",
      "123456789",       "1234567",
  };
  for (size_t a = 0; a < std::size(kTexts); ++a) {
    for (size_t b = 0; b < std::size(kTexts); ++b) {
      if (a == b) continue;
      EXPECT_NE(SipHash13(key, kTexts[a]), SipHash13(key, kTexts[b])) << a << " " << b;
    }
  }
  EXPECT_EQ(SipHash13(key, "KxL073E064A1B2C"), SipHash13(key, std::string("KxL073E064A1B2C")));
}

TEST(ProcessHashKeyTest, SameInOneProcessAndNotTheKernelsBytes) {
  const HashKey first = ProcessHashKey();
  const HashKey second = ProcessHashKey();
  EXPECT_EQ(first.k0, second.k0);
  EXPECT_EQ(first.k1, second.k1);
  // The stack guard comes from the kernel's bytes: the key must not show
  // them.
  const auto atRandom = getauxval(AT_RANDOM);
  ASSERT_NE(0u, atRandom);
  char bytes[16];
  memcpy(bytes, reinterpret_cast<const void*>(atRandom), sizeof bytes);
  EXPECT_NE(0, memcmp(bytes, &first, sizeof bytes));
  uint64_t halves[2];
  memcpy(halves, bytes, sizeof halves);
  EXPECT_NE(halves[0], first.k0);
  EXPECT_NE(halves[1], first.k1);
}

}  // namespace
