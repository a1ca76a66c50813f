// A keyed hash for texts that whoever may write a model's files chooses:
// SipHash (Aumasson and Bernstein, "SipHash: a fast short-input PRF",
// 2012) under a key of the run's own. Without the key nobody can tell which
// texts share a hash, so no file can be made to crowd the hash tables of a
// run.
#ifndef KX_COMMON_KEYED_HASH_H_
#define KX_COMMON_KEYED_HASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The 128-bit key: k0 from the key's first eight bytes and k1 from the
// last eight, each read little-endian.
struct HashKey {
  uint64_t k0;
  uint64_t k1;
};

namespace keyed_hash_internal {

inline uint64_t RotateLeft(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// sizeof(Word) bytes as a little-endian number.
template <typename Word>
uint64_t Load(const char* bytes) {
  Word word = 0;
  memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof word == 8) word = __builtin_bswap64(word);
  if constexpr (sizeof word == 4) word = __builtin_bswap32(word);
  if constexpr (sizeof word == 2) word = __builtin_bswap16(word);
#endif
  return word;
}

inline uint64_t Load64(const char* bytes) { return Load<uint64_t>(bytes); }

// The last count bytes (0 to 7) of text as a little-endian number, read
// with as few loads as can be had without reading outside the text: texts
// here are a few dozen bytes, and a call to copy a handful of bytes would
// cost more than the rest of the hash.
inline uint64_t LoadTail(std::string_view text, size_t count) {
  if (count == 0) return 0;
  const char* end = text.data() + text.size();
  if (text.size() >= 8) return Load64(end - 8) >> (64 - 8 * count);
  // A shorter text is the whole tail: two loads that overlap in its middle.
  const char* bytes = text.data();
  if (count >= 4) return Load<uint32_t>(bytes) | Load<uint32_t>(end - 4) << (8 * (count - 4));
  if (count >= 2) return Load<uint16_t>(bytes) | Load<uint16_t>(end - 2) << (8 * (count - 2));
  return static_cast<unsigned char>(bytes[0]);
}

struct SipState {
  uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = RotateLeft(v1, 13);
    v1 ^= v0;
    v0 = RotateLeft(v0, 32);
    v2 += v3;
    v3 = RotateLeft(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = RotateLeft(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = RotateLeft(v1, 17);
    v1 ^= v2;
    v2 = RotateLeft(v2, 32);
  }
};

}  // namespace keyed_hash_internal

// SipHash-c-d of text under key: kCompressionRounds rounds for each
// eight-byte word of the text (the last word padded with zeros and the
// text's length in its top byte), kFinalRounds at the end.
template <int kCompressionRounds, int kFinalRounds>
[[gnu::always_inline]] inline uint64_t SipHash(const HashKey& key, std::string_view text) {
  using keyed_hash_internal::Load64;
  keyed_hash_internal::SipState s{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du,
                                  key.k0 ^ 0x6c7967656e657261u, key.k1 ^ 0x7465646279746573u};
  auto absorb = [&s](uint64_t word) {
    s.v3 ^= word;
    for (int i = 0; i < kCompressionRounds; ++i) s.Round();
    s.v0 ^= word;
  };
  const char* bytes = text.data();
  const size_t size = text.size();
  const size_t whole = size & ~size_t{7};
  for (size_t at = 0; at < whole; at += 8) absorb(Load64(bytes + at));
  absorb(keyed_hash_internal::LoadTail(text, size - whole) | static_cast<uint64_t>(size) << 56);
  s.v2 ^= 0xff;
  for (int i = 0; i < kFinalRounds; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// SipHash-1-3, which the label lists use: the variant with the fewest
// rounds that its authors still count as keyed, at a cost of a few
// nanoseconds for a label's texts.
inline uint64_t SipHash13(const HashKey& key, std::string_view text) {
  return SipHash<1, 3>(key, text);
}

// The key of this process, the same at every call: made from the 16 random
// bytes the kernel hands every process at its start (getauxval(AT_RANDOM)),
// which never blocks, or from getrandom() where the kernel gave none. The
// bytes are not the key itself but hashed into it, since the C library
// takes its stack guard from the same bytes: whatever the timing of a run
// may tell about the key tells nothing about them.
HashKey ProcessHashKey();

#endif  // KX_COMMON_KEYED_HASH_H_
