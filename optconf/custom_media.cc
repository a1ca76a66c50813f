// The list of user-defined label formats: the entries and their texts, the
// refusal of duplicates one at a time through hash indices and many at a time
// through one sorting pass.
#include "optconf/custom_media.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The label texts are kept in blocks of this size; 64 KiB hold about two
// thousand entries of the usual size.
constexpr size_t kTextBlockSize = 64 * 1024;

// A 32-bit hash of a label text (at most kMaxCustomMediaField bytes),
// eight bytes at a time, cheap for such short texts; the last step mixes
// every byte into every bit, the high bits that pick a bucket and the low
// bits that pick a slot among them.
uint32_t TextHash(std::string_view text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  const char* bytes = text.data();
  const size_t size = text.size();
  uint64_t hash = size;
  auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash = (hash << 31) | (hash >> 33);
  };
  auto load = [bytes](size_t at, size_t count) {
    uint64_t word = 0;
    memcpy(&word, bytes + at, count);
    return word;
  };
  if (size >= 8) {
    // Whole words, and the last eight bytes, which may overlap the last word.
    for (size_t at = 0; at + 8 <= size; at += 8) mix(load(at, 8));
    if (size % 8 != 0) mix(load(size - 8, 8));
  } else if (size >= 4) {
    mix(load(0, 4) | load(size - 4, 4) << 32);
  } else if (size > 0) {
    mix(static_cast<uint64_t>(static_cast<unsigned char>(bytes[0])) |
        static_cast<uint64_t>(static_cast<unsigned char>(bytes[size / 2])) << 8 |
        static_cast<uint64_t>(static_cast<unsigned char>(bytes[size - 1])) << 16);
  }
  // The final mix of MurmurHash3.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash);
}

// Whether the C text equals text byte for byte.
bool SameText(const char* pszText, std::string_view text) {
  return strncmp(pszText, text.data(), text.size()) == 0 && pszText[text.size()] == '\0';
}

// The most entries a list holds, so that every count and position fits the
// 32-bit results of the lookups and of AddCustomMedia.
constexpr size_t kMaxEntries = INT32_MAX - 1;

// A buffer from malloc, freed when it goes.
template <typename T>
struct MallocBuffer {
  explicit MallocBuffer(size_t count) : data(static_cast<T*>(malloc(count * sizeof(T)))) {}
  ~MallocBuffer() { free(data); }
  MallocBuffer(const MallocBuffer&) = delete;
  MallocBuffer& operator=(const MallocBuffer&) = delete;
  T* data;
};

size_t PowerOfTwoAtLeast(size_t count) {
  size_t power = 1;
  while (power < count) power *= 2;
  return power;
}

// Sets flags[i] to 1 for every i below count whose hash (hashOf(i)) equals
// that of another i, and leaves the other flags as they are; sorted has
// room for count hashes, for the work. Returns false, with some flags set,
// when no memory can be had. The hashes are sorted into buckets by their
// top bits, a few hundred to a bucket, and the equal hashes of a bucket are
// found with a small table that stays in the cache: every pass walks its
// memory in order, where one hash table for the whole list would be reached
// at random for every entry. Hashes made to share their top bits only make
// a bucket larger, and its table with it.
template <typename HashOf>
bool MarkSharedHashes(size_t count, HashOf hashOf, uint64_t* sorted, uint8_t* flags) {
  constexpr size_t kBucketSize = 512;
  unsigned bucketBits = 0;
  while (bucketBits < 20 && (size_t{1} << bucketBits) * kBucketSize < count) ++bucketBits;
  const size_t bucketCount = size_t{1} << bucketBits;
  auto bucketOf = [bucketBits](uint32_t hash) {
    return static_cast<size_t>(static_cast<uint64_t>(hash) >> (32 - bucketBits));
  };
  // ends[b] becomes the end of bucket b in sorted, which is where bucket
  // b + 1 starts.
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
    sorted[ends.data[bucketOf(hash)]++] = static_cast<uint64_t>(hash) << 32 | i;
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
      const uint64_t hash = sorted[k] >> 32;
      const size_t position = sorted[k] & 0xFFFFFFFFu;
      for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = table.data[slot];
        if (held == 0) {
          table.data[slot] = hash << 32 | (position + 1);
          break;
        }
        if (held >> 32 == hash) {
          flags[position] = 1;
          flags[(held & 0xFFFFFFFFu) - 1] = 1;
          break;
        }
      }
    }
    from = to;
  }
  return true;
}

}  // namespace

struct CustomMediaList::TextBlock {
  TextBlock* previous;
  char text[kTextBlockSize];
};

CustomMediaList::~CustomMediaList() { Release(); }

CustomMediaList::CustomMediaList(CustomMediaList&& other) noexcept { *this = std::move(other); }

CustomMediaList& CustomMediaList::operator=(CustomMediaList&& other) noexcept {
  std::swap(entries_, other.entries_);
  std::swap(hashes_, other.hashes_);
  std::swap(count_, other.count_);
  std::swap(capacity_, other.capacity_);
  std::swap(lastBlock_, other.lastBlock_);
  std::swap(textUsed_, other.textUsed_);
  std::swap(indexed_, other.indexed_);
  std::swap(byName_, other.byName_);
  std::swap(byId_, other.byId_);
  std::swap(selectedEntry, other.selectedEntry);
  other.Release();
  return *this;
}

void CustomMediaList::Release() {
  free(std::exchange(entries_, nullptr));
  free(std::exchange(hashes_, nullptr));
  count_ = 0;
  capacity_ = 0;
  while (lastBlock_ != nullptr) free(std::exchange(lastBlock_, lastBlock_->previous));
  textUsed_ = 0;
  indexed_ = false;
  byName_.Clear();
  byId_.Clear();
  selectedEntry = -1;
}

int32_t CustomMediaList::Index::Find(const CustomMediaEntry* entries,
                                     const char* CustomMediaEntry::*field, std::string_view text,
                                     uint32_t hash) const {
  if (slotCount_ == 0) return -1;
  for (size_t i = Home(hash);; i = Next(i)) {
    const Slot& slot = slots_[i];
    if (slot.entryAfter == 0) return -1;
    const int32_t entry = slot.entryAfter - 1;
    if (slot.hash == hash && SameText(entries[entry].*field, text)) return entry;
  }
}

bool CustomMediaList::Index::Grow(size_t count) {
  // Room for count at once, or twice the slots (when it grows entry by
  // entry), whichever is more.
  const size_t size = std::max(count / 3 * 4 + 8, slotCount_ * 2);
  Slot* grown = static_cast<Slot*>(calloc(size, sizeof(Slot)));
  if (grown == nullptr) return false;
  Slot* old = std::exchange(slots_, grown);
  const size_t oldCount = std::exchange(slotCount_, size);
  for (size_t from = 0; from < oldCount; ++from) {
    if (old[from].entryAfter != 0) Insert(old[from].entryAfter - 1, old[from].hash);
  }
  free(old);
  return true;
}

void CustomMediaList::Index::Insert(int32_t entry, uint32_t hash) {
  size_t i = Home(hash);
  while (slots_[i].entryAfter != 0) i = Next(i);
  slots_[i] = Slot{hash, entry + 1};
}

void CustomMediaList::Reserve(size_t count) {
  if (count <= capacity_ || count > kMaxEntries) return;
  // Each array keeps the room it got, so that a failure of the second
  // leaves both usable at the old capacity.
  auto* entries = static_cast<CustomMediaEntry*>(realloc(entries_, count * sizeof *entries_));
  if (entries == nullptr) return;
  entries_ = entries;
  auto* hashes = static_cast<TextHashes*>(realloc(hashes_, count * sizeof *hashes_));
  if (hashes == nullptr) return;
  hashes_ = hashes;
  capacity_ = count;
}

bool CustomMediaList::MakeRoomForEntry() {
  if (count_ < capacity_) return true;
  if (count_ >= kMaxEntries) return false;
  Reserve(std::min(capacity_ * 2 + 8, kMaxEntries));
  return count_ < capacity_;
}

bool CustomMediaList::Keep(std::string_view name, std::string_view id, CustomMediaEntry* entry) {
  // Both texts have at most kMaxCustomMediaField bytes: they always fit a
  // new block.
  const size_t size = name.size() + 1 + id.size() + 1;
  if (lastBlock_ == nullptr || kTextBlockSize - textUsed_ < size) {
    auto* block = static_cast<TextBlock*>(malloc(sizeof(TextBlock)));
    if (block == nullptr) return false;
    block->previous = lastBlock_;
    lastBlock_ = block;
    textUsed_ = 0;
  }
  char* kept = lastBlock_->text + textUsed_;
  if (name.data() == id.data() + id.size() + 1) {
    // The identifier, a separator and the name, as an entry line holds
    // them: one copy, with the separator and the byte after the name made
    // the ends of the two texts.
    memcpy(kept, id.data(), size - 1);
    kept[id.size()] = '\0';
    kept[size - 1] = '\0';
    entry->mediaId = kept;
    entry->mediaName = kept + id.size() + 1;
  } else {
    memcpy(kept, name.data(), name.size());
    kept[name.size()] = '\0';
    entry->mediaName = kept;
    kept += name.size() + 1;
    memcpy(kept, id.data(), id.size());
    kept[id.size()] = '\0';
    entry->mediaId = kept;
  }
  textUsed_ += size;
  return true;
}

bool CustomMediaList::BuildIndices() {
  if (indexed_) return true;
  if (!byName_.MakeRoom(count_ + 1) || !byId_.MakeRoom(count_ + 1)) return false;
  for (size_t i = 0; i < count_; ++i) {
    byName_.Insert(static_cast<int32_t>(i), hashes_[i].name);
    byId_.Insert(static_cast<int32_t>(i), hashes_[i].id);
  }
  indexed_ = true;
  return true;
}

int32_t CustomMediaList::FindByName(std::string_view name) const {
  const uint32_t hash = TextHash(name);
  if (indexed_) return byName_.Find(entries_, &CustomMediaEntry::mediaName, name, hash);
  for (size_t i = 0; i < count_; ++i) {
    if (hashes_[i].name == hash && SameText(entries_[i].mediaName, name)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t CustomMediaList::FindById(std::string_view id) const {
  const uint32_t hash = TextHash(id);
  if (indexed_) return byId_.Find(entries_, &CustomMediaEntry::mediaId, id, hash);
  for (size_t i = 0; i < count_; ++i) {
    if (hashes_[i].id == hash && SameText(entries_[i].mediaId, id)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

CustomMediaBatch::CustomMediaBatch(CustomMediaList* pList) : list_(pList), first_(pList->count_) {
  // The indices would go stale as the batch adds; single additions make
  // them anew.
  list_->indexed_ = false;
  list_->byName_.Clear();
  list_->byId_.Clear();
}

void CustomMediaBatch::Add(std::string_view name, std::string_view id) {
  CustomMediaList& list = *list_;
  if (ended_ || name.size() > kMaxCustomMediaField || id.size() > kMaxCustomMediaField) return;
  CustomMediaEntry entry{};
  if (!list.MakeRoomForEntry() || !list.Keep(name, id, &entry)) {
    lostPairs_ = true;
    return;
  }
  list.entries_[list.count_] = entry;
  list.hashes_[list.count_] = CustomMediaList::TextHashes{TextHash(name), TextHash(id)};
  ++list.count_;
}

bool CustomMediaBatch::End() {
  if (ended_) return !lostPairs_;
  ended_ = true;
  CustomMediaList& list = *list_;
  const size_t count = list.count_;
  if (count == first_) return !lostPairs_;
  // An entry whose name hash and identifier hash no other entry has is
  // unique; only the others, the suspects, are compared by their texts,
  // in their order, against the suspects kept before them. The entries
  // from before the batch are unique among themselves and come first, so
  // they are all kept.
  const CustomMediaList::TextHashes* hashes = list.hashes_;
  MallocBuffer<uint8_t> suspect(count);
  MallocBuffer<uint64_t> sorted(count);  // for both passes
  bool ok = suspect.data != nullptr && sorted.data != nullptr;
  if (ok) memset(suspect.data, 0, count);
  auto nameHash = [hashes](size_t i) { return hashes[i].name; };
  auto idHash = [hashes](size_t i) { return hashes[i].id; };
  ok = ok && MarkSharedHashes(count, nameHash, sorted.data, suspect.data);
  ok = ok && MarkSharedHashes(count, idHash, sorted.data, suspect.data);
  size_t suspects = 0;
  for (size_t i = 0; ok && i < count; ++i) suspects += suspect.data[i];
  if (ok && suspects > 0) {
    CustomMediaList::Index names;
    CustomMediaList::Index ids;
    ok = names.MakeRoom(suspects) && ids.MakeRoom(suspects);
    constexpr uint8_t kDuplicate = 2;
    for (size_t i = 0; ok && i < count; ++i) {
      if (suspect.data[i] == 0) continue;
      const CustomMediaEntry& entry = list.entries_[i];
      if (names.Find(list.entries_, &CustomMediaEntry::mediaName, entry.mediaName,
                     hashes[i].name) >= 0 ||
          ids.Find(list.entries_, &CustomMediaEntry::mediaId, entry.mediaId, hashes[i].id) >= 0) {
        suspect.data[i] = kDuplicate;
        continue;
      }
      names.Insert(static_cast<int32_t>(i), hashes[i].name);
      ids.Insert(static_cast<int32_t>(i), hashes[i].id);
    }
    size_t kept = first_;
    for (size_t i = first_; ok && i < count; ++i) {
      if (suspect.data[i] == kDuplicate) continue;
      list.entries_[kept] = list.entries_[i];
      list.hashes_[kept] = list.hashes_[i];
      ++kept;
    }
    if (ok) list.count_ = kept;
  }
  // Without memory to tell the duplicates, none of the batch's pairs is
  // kept. Their texts stay in the blocks until the list goes.
  if (!ok) {
    list.count_ = first_;
    lostPairs_ = true;
  }
  return !lostPairs_;
}

int AddCustomMedia(CustomMediaList* pList, const char* pszName, const char* pszId) {
  return AddCustomMedia(pList, std::string_view(pszName), std::string_view(pszId));
}

int AddCustomMedia(CustomMediaList* pList, std::string_view name, std::string_view id) {
  CustomMediaList& list = *pList;
  if (name.size() > kMaxCustomMediaField || id.size() > kMaxCustomMediaField) return -1;
  const uint32_t nameHash = TextHash(name);
  const uint32_t idHash = TextHash(id);
  if (!list.BuildIndices()) return -1;
  if (list.byName_.Find(list.entries_, &CustomMediaEntry::mediaName, name, nameHash) >= 0 ||
      list.byId_.Find(list.entries_, &CustomMediaEntry::mediaId, id, idHash) >= 0) {
    return list.entryCount();
  }
  // Everything that needs memory comes first; what it changes is unused
  // room, so a failure leaves the list as it was.
  CustomMediaEntry entry{};
  if (!list.MakeRoomForEntry() || !list.byName_.MakeRoom(list.count_ + 1) ||
      !list.byId_.MakeRoom(list.count_ + 1) || !list.Keep(name, id, &entry)) {
    return -1;
  }
  const auto index = static_cast<int32_t>(list.count_);
  list.entries_[list.count_] = entry;
  list.hashes_[list.count_] = CustomMediaList::TextHashes{nameHash, idHash};
  ++list.count_;
  list.byName_.Insert(index, nameHash);
  list.byId_.Insert(index, idHash);
  return list.entryCount();
}
