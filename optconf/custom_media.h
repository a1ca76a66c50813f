// The list of user-defined label formats of a model: the labels mediactl
// registered in the function file, which extend the choices of the
// MediaSize setting. No two entries have the same name or the same
// identifier; the first of each comes first, in the order of the file.
#ifndef KX_OPTCONF_CUSTOM_MEDIA_H_
#define KX_OPTCONF_CUSTOM_MEDIA_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/keyed_hash.h"
#include "common/label_entry.h"  // kLabelNameMax

// The longest identifier of a label format as the list keeps it. A made
// identifier has kLabelIdLength characters; the settings file may name a
// longer one, which no label then has. A name may be as long as mediactl
// accepts it (kLabelNameMax), so that every label it adds can be chosen.
inline constexpr size_t kMaxCustomMediaId = 32;

// A user-defined label format: its name and identifier as they were added,
// each a C text kept by the list that holds the entry.
struct CustomMediaEntry {
  const char* mediaName;
  const char* mediaId;
};

class CustomMediaBatch;

// The user-defined label formats of the model, in the order they were
// added, no two with the same name or the same identifier. Entries come in
// through a CustomMediaBatch, many at a time. A text added ends at its
// first NUL, as the C text kept for it does. The texts stay where they are
// while the list grows; a list is neither copied nor moved. The list takes
// its memory from malloc, or for a batch that knows its bounds from one
// mapping of its own (see CustomMediaBounds): without memory an addition is
// refused and the list stays as it was.
class CustomMediaList {
 public:
  CustomMediaList() = default;
  ~CustomMediaList();
  CustomMediaList(const CustomMediaList&) = delete;
  CustomMediaList& operator=(const CustomMediaList&) = delete;

  std::span<const CustomMediaEntry> entries() const { return {entries_, count_}; }
  int32_t entryCount() const { return static_cast<int32_t>(count_); }
  // Index of the entry with this name or identifier, or -1. A lookup walks
  // the entries and compares their texts: a run makes one or two.
  int32_t FindByName(std::string_view name) const;
  int32_t FindById(std::string_view id) const;

  // Index of the entry that is the current MediaSize; -1 when the current
  // MediaSize is a standard choice.
  int32_t selectedEntry = -1;

 private:
  friend class CustomMediaBatch;

  // A block of label texts; the blocks of a list are chained in order.
  struct TextBlock;

  // A part of mapping_ whose pages are faulted in a chunk at a time, ahead
  // of their first use: one call for many pages instead of one page fault
  // for each, which costs several times as much.
  struct PrefaultedPart {
    char* populated = nullptr;  // the pages before it are in memory
    char* end = nullptr;
    void Populate(const char* upTo) {
      if (populated != end && upTo > populated) PopulateTo(upTo);
    }
    void PopulateTo(const char* upTo);
  };

  // Sets up mapping_ for the bounds when the list has no memory yet;
  // otherwise, or when no mapping can be had, the list keeps to malloc.
  void MapFor(size_t pairs, size_t textBytes);
  // Room for count entries (or a batch's work records, which take the
  // same room) in one array; false without memory, with the list as it
  // was.
  bool Reserve(size_t count) { return count <= capacity_ || Grow(count); }
  bool Grow(size_t count);
  // Room for size bytes of text after the last text, which a reader never
  // sees until it is pointed at; nullptr without memory.
  char* TextRoom(size_t size);
  bool InMapping(const void* address) const;
  void Release();

  CustomMediaEntry* entries_ = nullptr;  // from malloc, or the start of mapping_
  size_t count_ = 0;
  size_t capacity_ = 0;
  TextBlock* firstBlock_ = nullptr;
  TextBlock* lastBlock_ = nullptr;
  // One anonymous mapping for a batch that knew its bounds: the entries,
  // then a text block. What outgrows it goes to malloc.
  char* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  PrefaultedPart mappedEntries_;
  PrefaultedPart mappedText_;
};

// The bytes a list keeps for a pair besides the bytes of its two texts.
inline constexpr size_t kCustomMediaPairOverhead = 4;

// The most that the pairs of a batch can take, when it is known before they
// come (from the size of the file they are read from): the batch then takes
// the list's memory at once, and faults its pages in as they fill. More
// pairs than that still come in, into memory from malloc.
struct CustomMediaBounds {
  size_t pairs = 0;
  // The bytes of their texts, and kCustomMediaPairOverhead for each pair.
  size_t textBytes = 0;
};

// Many additions to a list, with the effect of adding each pair in turn
// unless an entry before it has its name or its identifier, but at the
// cost of one pass over the list instead of a lookup for each: the pairs go
// into the list as they come, and End() then drops every pair that an
// earlier entry or pair makes a duplicate, keeping the first of each name
// and identifier. The texts are told apart by a hash
// keyed for the process (common/keyed_hash.h), which no file can be made
// to crowd; texts are compared only where the hashes are the same. Until
// End() (which the destructor calls) the list is not to be read. Without
// memory for a pair, or for the pass at the end, the pairs it concerns are
// dropped, the list keeping the others, and End() says so.
class CustomMediaBatch {
 public:
  explicit CustomMediaBatch(CustomMediaList* customMedia, CustomMediaBounds bounds = {});
  ~CustomMediaBatch() { (void)End(); }
  CustomMediaBatch(const CustomMediaBatch&) = delete;
  CustomMediaBatch& operator=(const CustomMediaBatch&) = delete;

  // Adds the pair, unless the name is longer than kLabelNameMax or the
  // identifier longer than kMaxCustomMediaId.
  void Add(std::string_view name, std::string_view id);
  // Returns false when a pair was dropped for want of memory; a pair
  // refused as a duplicate or as too long is no loss.
  bool End();

 private:
  CustomMediaList* list_;
  size_t first_;  // the entries from here on came in through this batch
  // Where the batch's texts start: the block that held the last text
  // before it (nullptr: the first block) and the bytes used in it then.
  CustomMediaList::TextBlock* startBlock_;
  size_t startUsed_;
  bool ended_ = false;
  bool lostPairs_ = false;  // a pair was dropped for want of memory
  HashKey key_;
};

// The 32-bit hash by which a batch tells texts apart: the low half of the
// text's SipHash-1-3 under key, which a batch takes from ProcessHashKey().
uint32_t CustomMediaTextHash(const HashKey& key, std::string_view text);

#endif  // KX_OPTCONF_CUSTOM_MEDIA_H_
