// The process's hash key.
#include "common/keyed_hash.h"

#include <sys/auxv.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

HashKey ProcessHashKey() {
  char random[16] = {};
  const auto atRandom = getauxval(AT_RANDOM);
  if (atRandom != 0) {
    memcpy(random, reinterpret_cast<const void*>(atRandom), sizeof random);
  } else if (getrandom(random, sizeof random, GRND_NONBLOCK) !=
             static_cast<ssize_t>(sizeof random)) {
    // A kernel without either: the clock, the process number and where the
    // stack was laid out still differ from run to run.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t parts[2] = {
        static_cast<uint64_t>(now.tv_sec) ^ static_cast<uint64_t>(now.tv_nsec) << 20,
        static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&now)};
    memcpy(random, parts, sizeof random);
  }
  using keyed_hash_internal::Load64;
  const HashKey bytes{Load64(random), Load64(random + 8)};
  return {SipHash<2, 4>(bytes, "label hash key, first half"),
          SipHash<2, 4>(bytes, "label hash key, second half")};
}
