// The list of user-defined label formats: the entries and their texts, the
// memory they take, and the refusal of duplicates many at a time in one
// pass over keyed hashes, comparing texts only where the hashes agree.
#include "optconf/custom_media.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // since Linux 5.14; older kernels refuse it
#endif

namespace {

// The label texts beyond a list's mapping are kept in blocks from malloc of
// this size; 64 KiB hold about two thousand entries of the usual size.
constexpr size_t kTextBlockSize = 64 * 1024;

// The pages of a list's mapping are faulted in this many bytes at a time,
// so that a list never holds much more memory than its entries take.
constexpr size_t kPrefaultChunk = 64 * 1024;

// The most entries a list holds, so that every count and position fits the
// 32-bit results of the lookups.
constexpr size_t kMaxEntries = INT32_MAX - 1;

static_assert(sizeof(CustomMediaEntry) == 16, "a batch's work record takes an entry's room");

size_t RoundUp(size_t size, size_t step) { return (size + step - 1) / step * step; }

size_t PowerOfTwoAtLeast(size_t count) {
  size_t power = 1;
  while (power < count) power *= 2;
  return power;
}

// The text up to its first NUL, where the C text kept for it ends.
std::string_view UpToNul(std::string_view text) {
  const void* nul = memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  return {text.data(), static_cast<size_t>(static_cast<const char*>(nul) - text.data())};
}

// Whether text holds a NUL, looked for a word at a time: the loader's texts
// never do, and a search by call would cost as much as keeping them.
inline bool HasNul(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  auto zeroByte = [](uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    if (zeroByte(keyed_hash_internal::Load64(text.data() + at))) return true;
  }
  const size_t rest = text.size() - at;
  if (rest == 0) return false;
  // The bytes past the text's end as 0xFF, which is no NUL.
  return zeroByte(keyed_hash_internal::LoadTail(text, rest) | ~uint64_t{0} << (8 * rest));
}

// A pair's texts as the list keeps them: the sizes of the identifier and
// of the name in a byte each, then the identifier and the name, each with
// its end. A walk over a batch's texts reads the sizes instead of looking
// for the ends, and a lookup compares a text only where the size is the
// same.
constexpr size_t kPairOverhead = 2 + 2;  // the two sizes, the two ends
static_assert(kPairOverhead == kCustomMediaPairOverhead);
static_assert(kLabelNameMax <= 255 && kMaxCustomMediaId <= 255, "a size takes one byte");

size_t PairSize(std::string_view name, std::string_view id) {
  return kPairOverhead + id.size() + name.size();
}

// Copies the pair (neither text holding a NUL) to room, which has
// PairSize() bytes for it.
CustomMediaEntry CopyPair(char* room, std::string_view name, std::string_view id) {
  room[0] = static_cast<char>(id.size());
  room[1] = static_cast<char>(name.size());
  char* text = room + 2;
  const size_t size = id.size() + 1 + name.size() + 1;
  if (name.data() == id.data() + id.size() + 1) {
    // The identifier, a separator and the name, as an entry line holds
    // them: one copy, with the separator and the byte after the name made
    // the ends of the two texts.
    memcpy(text, id.data(), size - 1);
  } else {
    memcpy(text, id.data(), id.size());
    memcpy(text + id.size() + 1, name.data(), name.size());
  }
  text[id.size()] = '\0';
  text[size - 1] = '\0';
  return {text + id.size() + 1, text};
}

// The entry of the pair kept at pair.
CustomMediaEntry PairAt(const char* pair) {
  const char* id = pair + 2;
  return {id + static_cast<unsigned char>(pair[0]) + 1, id};
}

size_t IdSize(const CustomMediaEntry& entry) {
  return static_cast<size_t>(entry.mediaName - entry.mediaId) - 1;
}
size_t NameSize(const CustomMediaEntry& entry) {
  return static_cast<unsigned char>(entry.mediaId[-1]);
}

// Whether the kept text of keptSize bytes equals text; never a text with a
// NUL, which no kept text holds. Texts of one size mostly differ in their
// last byte (numbered names), which is looked at before the rest.
bool SameText(const char* kept, size_t keptSize, std::string_view text) {
  const size_t size = text.size();
  if (keptSize != size) return false;
  return size == 0 || (kept[size - 1] == text[size - 1] && memcmp(kept, text.data(), size) == 0);
}

bool HasName(const CustomMediaEntry& entry, std::string_view name) {
  return SameText(entry.mediaName, NameSize(entry), name);
}
bool HasId(const CustomMediaEntry& entry, std::string_view id) {
  return SameText(entry.mediaId, IdSize(entry), id);
}

// While a batch is open, the list's array holds a work record in each
// entry's room: the 32-bit hashes of the pair's name and identifier, then
// 8 bytes of scratch for the sorting passes of End(), so that telling the
// duplicates apart takes no memory beyond the entries'. The records are
// read and written through memcpy, since the same bytes become entries.
class WorkRecords {
 public:
  struct Hashes {
    uint32_t name;
    uint32_t id;
  };
  explicit WorkRecords(CustomMediaEntry* entries) : bytes_(reinterpret_cast<char*>(entries)) {}

  Hashes hashes(size_t i) const {
    Hashes hashes;
    memcpy(&hashes, bytes_ + i * kSize, sizeof hashes);
    return hashes;
  }
  void set_hashes(size_t i, Hashes hashes) { memcpy(bytes_ + i * kSize, &hashes, sizeof hashes); }
  uint64_t scratch(size_t i) const {
    uint64_t value;
    memcpy(&value, bytes_ + i * kSize + kScratchOffset, sizeof value);
    return value;
  }
  void set_scratch(size_t i, uint64_t value) {
    memcpy(bytes_ + i * kSize + kScratchOffset, &value, sizeof value);
  }

 private:
  static constexpr size_t kSize = sizeof(CustomMediaEntry);
  static constexpr size_t kScratchOffset = sizeof(Hashes);
  char* bytes_;
};

// A buffer from malloc, freed when it goes.
template <typename T>
struct MallocBuffer {
  explicit MallocBuffer(size_t count)
      : data(count > 0 ? static_cast<T*>(malloc(count * sizeof(T))) : nullptr) {}
  ~MallocBuffer() { free(data); }
  MallocBuffer(const MallocBuffer&) = delete;
  MallocBuffer& operator=(const MallocBuffer&) = delete;
  T* data;
};

bool TestBit(const uint64_t* bits, size_t i) { return (bits[i / 64] >> (i % 64) & 1) != 0; }
void SetBit(uint64_t* bits, size_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }

// Sets the bit of every i below count whose hash (hashOf(i)) equals that of
// another i, and leaves the other bits as they are; the records' scratch is
// the work space. Returns false, with some bits set, when no memory can be
// had. The hashes are sorted into buckets by their top bits, a few hundred
// to a bucket, and the equal hashes of a bucket are found with a small table
// that stays in the cache: every pass walks its memory in order, where one
// hash table for the whole list would be reached at random for every entry.
// Keyed hashes fill the buckets evenly; only texts that are the same share
// a bucket beyond that, and each is found at the first slot it tries.
template <typename HashOf>
bool MarkSharedHashes(size_t count, HashOf hashOf, WorkRecords records, uint64_t* marks) {
  constexpr size_t kBucketSize = 512;
  unsigned bucketBits = 0;
  while (bucketBits < 20 && (size_t{1} << bucketBits) * kBucketSize < count) ++bucketBits;
  const size_t bucketCount = size_t{1} << bucketBits;
  auto bucketOf = [bucketBits](uint32_t hash) {
    return static_cast<size_t>(static_cast<uint64_t>(hash) >> (32 - bucketBits));
  };
  // ends[b] becomes the end of bucket b in the scratch, which is where
  // bucket b + 1 starts.
  MallocBuffer<uint32_t> ends(bucketCount);
  if (ends.data == nullptr) return false;
  memset(ends.data, 0, bucketCount * sizeof(uint32_t));
  for (size_t i = 0; i < count; ++i) ++ends.data[bucketOf(hashOf(i))];
  size_t largest = 0;
  uint32_t start = 0;
  for (size_t b = 0; b < bucketCount; ++b) {
    largest = std::max<size_t>(largest, ends.data[b]);
    start += std::exchange(ends.data[b], start);
  }
  // Each hash with its position; ends[b] moves from the bucket's start to
  // its end.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t hash = hashOf(i);
    records.set_scratch(ends.data[bucketOf(hash)]++, static_cast<uint64_t>(hash) << 32 | i);
  }
  // A slot holds a hash and its position + 1; 0 is empty.
  MallocBuffer<uint64_t> table(PowerOfTwoAtLeast(2 * largest));
  if (table.data == nullptr) return false;
  size_t from = 0;
  for (size_t b = 0; b < bucketCount; ++b) {
    const size_t to = ends.data[b];
    const size_t mask = PowerOfTwoAtLeast(2 * (to - from)) - 1;
    memset(table.data, 0, (mask + 1) * sizeof(uint64_t));
    for (size_t k = from; k < to; ++k) {
      const uint64_t sorted = records.scratch(k);
      const uint64_t hash = sorted >> 32;
      const size_t position = sorted & 0xFFFFFFFFu;
      for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = table.data[slot];
        if (held == 0) {
          table.data[slot] = hash << 32 | (position + 1);
          break;
        }
        if (held >> 32 == hash) {
          SetBit(marks, position);
          SetBit(marks, (held & 0xFFFFFFFFu) - 1);
          break;
        }
      }
    }
    from = to;
  }
  return true;
}

// The kept entries among those whose hash another entry shares, by the
// hash of one of their texts: open addressing with linear probing, at most
// half full, each slot a hash and the entry's position + 1 (0: empty).
class SuspectIndex {
 public:
  SuspectIndex() = default;
  ~SuspectIndex() { free(slots_); }
  SuspectIndex(const SuspectIndex&) = delete;
  SuspectIndex& operator=(const SuspectIndex&) = delete;

  // Room for count entries; false without memory.
  bool Make(size_t count) {
    mask_ = PowerOfTwoAtLeast(2 * count) - 1;
    slots_ = static_cast<uint64_t*>(calloc(mask_ + 1, sizeof(uint64_t)));
    return slots_ != nullptr;
  }
  // Whether an entry held has the text (picked by field) text.
  bool Holds(const CustomMediaEntry* entries, const char* CustomMediaEntry::*field,
             const char* text, uint32_t hash) const {
    for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const uint64_t held = slots_[slot];
      if (held == 0) return false;
      if (held >> 32 == hash && strcmp(entries[(held & 0xFFFFFFFFu) - 1].*field, text) == 0) {
        return true;
      }
    }
  }
  void Insert(uint32_t hash, size_t position) {
    size_t slot = hash & mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    slots_[slot] = static_cast<uint64_t>(hash) << 32 | (position + 1);
  }

 private:
  uint64_t* slots_ = nullptr;
  size_t mask_ = 0;
};

}  // namespace

struct CustomMediaList::TextBlock {
  TextBlock* next;
  size_t size;  // bytes of room for text after the header
  size_t used;
  char* text() { return reinterpret_cast<char*>(this + 1); }
};

void CustomMediaList::PrefaultedPart::PopulateTo(const char* upTo) {
  const size_t wanted = RoundUp(static_cast<size_t>(upTo - populated), kPrefaultChunk);
  char* to = populated + std::min(wanted, static_cast<size_t>(end - populated));
  // A kernel that cannot populate leaves the pages to fault in one by one
  // as they are first written.
  if (madvise(populated, static_cast<size_t>(to - populated), MADV_POPULATE_WRITE) != 0) to = end;
  populated = to;
}

CustomMediaList::~CustomMediaList() { Release(); }

bool CustomMediaList::InMapping(const void* address) const {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto start = reinterpret_cast<uintptr_t>(mapping_);
  return mapping_ != nullptr && at >= start && at - start < mappingSize_;
}

void CustomMediaList::Release() {
  if (!InMapping(entries_)) free(entries_);
  entries_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  for (TextBlock* block = firstBlock_; block != nullptr;) {
    TextBlock* next = block->next;
    if (!InMapping(block)) free(block);
    block = next;
  }
  firstBlock_ = nullptr;
  lastBlock_ = nullptr;
  if (mapping_ != nullptr) munmap(mapping_, mappingSize_);
  mapping_ = nullptr;
  mappingSize_ = 0;
  mappedEntries_ = {};
  mappedText_ = {};
  selectedEntry = -1;
}

void CustomMediaList::MapFor(size_t pairs, size_t textBytes) {
  if (mapping_ != nullptr || capacity_ != 0 || firstBlock_ != nullptr) return;
  // Bounds past these come from no file that could be read anyway.
  if (pairs == 0 || pairs > kMaxEntries || textBytes > SIZE_MAX / 4) return;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t entryPart = RoundUp(pairs * sizeof(CustomMediaEntry), page);
  const size_t textPart = RoundUp(sizeof(TextBlock) + textBytes, page);
  void* mapped = mmap(nullptr, entryPart + textPart, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return;
  mapping_ = static_cast<char*>(mapped);
  mappingSize_ = entryPart + textPart;
  entries_ = reinterpret_cast<CustomMediaEntry*>(mapping_);
  capacity_ = entryPart / sizeof(CustomMediaEntry);
  mappedEntries_ = {mapping_, mapping_ + entryPart};
  mappedText_ = {mapping_ + entryPart, mapping_ + mappingSize_};
  auto* block = reinterpret_cast<TextBlock*>(mapping_ + entryPart);
  mappedText_.Populate(block->text());
  *block = TextBlock{nullptr, textPart - sizeof(TextBlock), 0};
  firstBlock_ = block;
  lastBlock_ = block;
}

bool CustomMediaList::Grow(size_t count) {
  if (count > kMaxEntries) return false;
  const size_t grown = std::min(std::max(count, capacity_ * 2 + 8), kMaxEntries);
  CustomMediaEntry* entries = nullptr;
  if (InMapping(entries_)) {
    // Outgrown the mapping: on in memory from malloc, which can grow.
    entries = static_cast<CustomMediaEntry*>(malloc(grown * sizeof *entries_));
    if (entries == nullptr) return false;
    memcpy(static_cast<void*>(entries), entries_, count_ * sizeof *entries_);
    mappedEntries_ = {};
  } else {
    entries = static_cast<CustomMediaEntry*>(realloc(entries_, grown * sizeof *entries_));
    if (entries == nullptr) return false;
  }
  entries_ = entries;
  capacity_ = grown;
  return true;
}

char* CustomMediaList::TextRoom(size_t size) {
  TextBlock* block = lastBlock_;
  // A pair, at most kLabelNameMax + kMaxCustomMediaId + kPairOverhead bytes,
  // fits a new block.
  if (block == nullptr || block->size - block->used < size) {
    block = static_cast<TextBlock*>(malloc(sizeof(TextBlock) + kTextBlockSize));
    if (block == nullptr) return nullptr;
    *block = TextBlock{nullptr, kTextBlockSize, 0};
    (lastBlock_ != nullptr ? lastBlock_->next : firstBlock_) = block;
    lastBlock_ = block;
    mappedText_ = {};  // the mapped block, if any, is full
  }
  char* room = block->text() + block->used;
  mappedText_.Populate(room + size);
  block->used += size;
  return room;
}

int32_t CustomMediaList::FindByName(std::string_view name) const {
  for (size_t i = 0; i < count_; ++i) {
    if (HasName(entries_[i], name)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CustomMediaList::FindById(std::string_view id) const {
  for (size_t i = 0; i < count_; ++i) {
    if (HasId(entries_[i], id)) return static_cast<int32_t>(i);
  }
  return -1;
}

CustomMediaBatch::CustomMediaBatch(CustomMediaList* customMedia, CustomMediaBounds bounds)
    : list_(customMedia), first_(customMedia->count_), key_(ProcessHashKey()) {
  list_->MapFor(bounds.pairs, bounds.textBytes);
  startBlock_ = list_->lastBlock_;
  startUsed_ = startBlock_ != nullptr ? startBlock_->used : 0;
}

void CustomMediaBatch::Add(std::string_view name, std::string_view id) {
  CustomMediaList& list = *list_;
  if (ended_ || name.size() > kLabelNameMax || id.size() > kMaxCustomMediaId) return;
  if (HasNul(name) || HasNul(id)) {
    name = UpToNul(name);
    id = UpToNul(id);
  }
  char* room = nullptr;
  if (!list.Reserve(list.count_ + 1) || (room = list.TextRoom(PairSize(name, id))) == nullptr) {
    lostPairs_ = true;
    return;
  }
  // The entry itself is made at the end, from the texts; until then its
  // room holds the pair's hashes.
  (void)CopyPair(room, name, id);
  list.mappedEntries_.Populate(reinterpret_cast<const char*>(list.entries_ + list.count_ + 1));
  WorkRecords(list.entries_)
      .set_hashes(list.count_, {CustomMediaTextHash(key_, name), CustomMediaTextHash(key_, id)});
  ++list.count_;
}

bool CustomMediaBatch::End() {
  if (ended_) return !lostPairs_;
  ended_ = true;
  CustomMediaList& list = *list_;
  const size_t count = list.count_;
  const size_t first = first_;
  if (count == first) return !lostPairs_;
  // An entry whose name hash and identifier hash no other entry has is
  // unique; only the others, the suspects, are compared by their texts, in
  // their order, against the suspects kept before them. The entries from
  // before the batch are unique among themselves and come first, so they
  // are all kept; their records take their room meanwhile, and they wait
  // in a copy.
  WorkRecords records(list.entries_);
  MallocBuffer<CustomMediaEntry> before(first);
  MallocBuffer<uint64_t> suspects((count + 63) / 64);
  bool ok = (first == 0 || before.data != nullptr) && suspects.data != nullptr;
  if (ok && first > 0) {
    memcpy(static_cast<void*>(before.data), list.entries_, first * sizeof(CustomMediaEntry));
    for (size_t i = 0; i < first; ++i) {
      records.set_hashes(i, {CustomMediaTextHash(key_, before.data[i].mediaName),
                             CustomMediaTextHash(key_, before.data[i].mediaId)});
    }
  }
  if (ok) {
    memset(suspects.data, 0, (count + 63) / 64 * sizeof(uint64_t));
  }
  auto nameHash = [records](size_t i) { return records.hashes(i).name; };
  auto idHash = [records](size_t i) { return records.hashes(i).id; };
  ok = ok && MarkSharedHashes(count, nameHash, records, suspects.data);
  ok = ok && MarkSharedHashes(count, idHash, records, suspects.data);
  size_t suspectCount = 0;
  for (size_t w = 0; ok && w < (count + 63) / 64; ++w) {
    // Bit by bit: a count of bits by the builtin would need the compiler's
    // support library, and suspects are few.
    for (uint64_t bits = suspects.data[w]; bits != 0; bits &= bits - 1) ++suspectCount;
  }
  SuspectIndex names;
  SuspectIndex ids;
  if (ok && suspectCount > 0) ok = names.Make(suspectCount) && ids.Make(suspectCount);
  if (!ok) {
    // Without memory to tell the duplicates, none of the batch's pairs is
    // kept. Their texts stay in the blocks until the list goes.
    if (first > 0 && before.data != nullptr) {
      memcpy(static_cast<void*>(list.entries_), before.data, first * sizeof(CustomMediaEntry));
    }
    list.count_ = first;
    lostPairs_ = true;
    return false;
  }
  // The batch's texts, pair after pair, from where they start. An entry is
  // written over records that have been read: the kept entries come no
  // later than the pairs they are made from.
  CustomMediaList::TextBlock* block = startBlock_ != nullptr ? startBlock_ : list.firstBlock_;
  size_t at = startBlock_ != nullptr ? startUsed_ : 0;
  auto nextPair = [&block, &at]() {
    while (at == block->used) {
      block = block->next;
      at = 0;
    }
    const char* pair = block->text() + at;
    at += kPairOverhead + static_cast<unsigned char>(pair[0]) + static_cast<unsigned char>(pair[1]);
    return PairAt(pair);
  };
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const CustomMediaEntry entry = i < first ? before.data[i] : nextPair();
    if (TestBit(suspects.data, i)) {
      const WorkRecords::Hashes hashes = records.hashes(i);
      if (i >= first &&
          (names.Holds(list.entries_, &CustomMediaEntry::mediaName, entry.mediaName, hashes.name) ||
           ids.Holds(list.entries_, &CustomMediaEntry::mediaId, entry.mediaId, hashes.id))) {
        continue;
      }
      names.Insert(hashes.name, kept);
      ids.Insert(hashes.id, kept);
    }
    list.entries_[kept++] = entry;
  }
  list.count_ = kept;
  return !lostPairs_;
}

uint32_t CustomMediaTextHash(const HashKey& key, std::string_view text) {
  return static_cast<uint32_t>(SipHash13(key, text));
}
