// The process's hash key.
#include "common/keyed_hash.h"

#include <sys/auxv.h>

#include "common/regular_file.h"

HashKey ProcessHashKey() {
  char random[16] = {};
  const auto atRandom = getauxval(AT_RANDOM);
  if (atRandom != 0) {
    memcpy(random, reinterpret_cast<const void*>(atRandom), sizeof random);
  } else {
    RandomBytes(random, sizeof random);
  }
  using keyed_hash_internal::Load64;
  const HashKey bytes{Load64(random), Load64(random + 8)};
  // Both halves are hashed under the same 16 bytes, so the two texts must stay different: with
  // equal texts k0 would equal k1, leaving half the key.
  return {SipHash<2, 4>(bytes, "label hash key, first half"),
          SipHash<2, 4>(bytes, "label hash key, second half")};
}
