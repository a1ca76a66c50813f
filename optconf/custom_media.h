// The list of user-defined label formats of a model: the labels the paper
// size tool registered in the function file, which extend the choices of the
// MediaSize setting. No two entries have the same name or the same
// identifier; the first of each comes first, in the order of the file.
#ifndef KX_OPTCONF_CUSTOM_MEDIA_H_
#define KX_OPTCONF_CUSTOM_MEDIA_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

// The longest name and the longest identifier of a label format.
inline constexpr size_t kMaxCustomMediaField = 32;

// A user-defined label format: its name and identifier as they were added,
// each a C text kept by the list that holds the entry.
struct CustomMediaEntry {
  const char* mediaName;
  const char* mediaId;
};

class CustomMediaBatch;

// The user-defined label formats of the model, in the order they were
// added, no two with the same name or the same identifier. Entries come in
// through AddCustomMedia one at a time, or through a CustomMediaBatch many
// at a time. The texts live in blocks of the list's own, which stay where
// they are while the list grows or moves; a list is moved, never copied,
// and a list moved from is empty. The list takes its memory from malloc:
// without memory an addition is refused and the list stays as it was.
class CustomMediaList {
 public:
  CustomMediaList() = default;
  ~CustomMediaList();
  CustomMediaList(CustomMediaList&& other) noexcept;
  CustomMediaList& operator=(CustomMediaList&& other) noexcept;
  CustomMediaList(const CustomMediaList&) = delete;
  CustomMediaList& operator=(const CustomMediaList&) = delete;

  std::span<const CustomMediaEntry> entries() const { return {entries_, count_}; }
  int32_t entryCount() const { return static_cast<int32_t>(count_); }
  // Index of the entry with this name or identifier, or -1. A lookup goes
  // through the hash indices when single additions have made them, and
  // otherwise walks the texts' hashes, kept beside the entries; either way
  // it compares a text only where the hash is the same.
  int32_t FindByName(std::string_view name) const;
  int32_t FindById(std::string_view id) const;

  // Index of the entry that is the current MediaSize; -1 when the current
  // MediaSize is a standard choice.
  int32_t selectedEntry = -1;

 private:
  friend int AddCustomMedia(CustomMediaList* pList, std::string_view name, std::string_view id);
  friend class CustomMediaBatch;

  // The 32-bit hashes of an entry's two texts.
  struct TextHashes {
    uint32_t name;
    uint32_t id;
  };

  // A hash index of one of the two texts of the entries, which single
  // additions use to refuse a duplicate without comparing it with every
  // entry: open addressing with linear probing, each slot holding an
  // entry's position and the hash of its text, at most three quarters
  // full. The indices are made when the first single addition comes and
  // dropped when a batch begins.
  class Index {
   public:
    Index() = default;
    ~Index() { free(slots_); }
    Index(Index&& other) noexcept
        : slots_(std::exchange(other.slots_, nullptr)),
          slotCount_(std::exchange(other.slotCount_, 0)) {}
    Index& operator=(Index&& other) noexcept {
      std::swap(slots_, other.slots_);
      std::swap(slotCount_, other.slotCount_);
      return *this;
    }
    // Index of the entry whose text (picked by field) equals text, or -1.
    int32_t Find(const CustomMediaEntry* entries, const char* CustomMediaEntry::*field,
                 std::string_view text, uint32_t hash) const;
    // Makes room for count entries in all; false, with the index as it
    // was, when no memory can be had.
    bool MakeRoom(size_t count) { return count <= slotCount_ / 4 * 3 || Grow(count); }
    // Adds the entry; MakeRoom must have made room for it.
    void Insert(int32_t entry, uint32_t hash);
    void Clear() {
      free(std::exchange(slots_, nullptr));
      slotCount_ = 0;
    }

   private:
    struct Slot {
      uint32_t hash;
      int32_t entryAfter;  // the entry's position + 1; 0: empty
    };

    bool Grow(size_t count);
    // The slot where the search for a hash starts, and the slot after i.
    size_t Home(uint32_t hash) const {
      return static_cast<size_t>((static_cast<uint64_t>(hash) * slotCount_) >> 32);
    }
    size_t Next(size_t i) const { return i + 1 == slotCount_ ? 0 : i + 1; }

    Slot* slots_ = nullptr;  // from calloc
    size_t slotCount_ = 0;
  };

  // A block of label texts; the blocks of a list are chained from the last.
  struct TextBlock;

  // Room for one more entry (and its hashes); false without memory.
  bool MakeRoomForEntry();
  // Makes room for count entries in all, when there is memory for them.
  void Reserve(size_t count);
  // Copies name and id, each with its end, into the text blocks and points
  // entry at them; false, with nothing changed that a reader sees, when no
  // memory can be had.
  bool Keep(std::string_view name, std::string_view id, CustomMediaEntry* entry);
  // Makes both indices cover every entry; false without memory.
  bool BuildIndices();
  void Release();

  CustomMediaEntry* entries_ = nullptr;
  TextHashes* hashes_ = nullptr;  // beside entries_, with as much room
  size_t count_ = 0;
  size_t capacity_ = 0;
  TextBlock* lastBlock_ = nullptr;
  size_t textUsed_ = 0;   // bytes in use of the last block
  bool indexed_ = false;  // the indices cover every entry
  Index byName_;
  Index byId_;
};

// Many additions to a list, with the effect of AddCustomMedia on each pair
// in turn but at the cost of a pass over the list instead of a hash lookup
// for each: the pairs go into the list as they come, and End() then drops
// every pair that AddCustomMedia would have refused as a duplicate, keeping
// the first of each name and identifier. Until End() (which the destructor
// calls) the list may hold such duplicates and is not to be read. Without
// memory for a pair, or for the pass at the end, the pairs it concerns are
// dropped as AddCustomMedia drops a pair it has no memory for, and End()
// says so.
class CustomMediaBatch {
 public:
  explicit CustomMediaBatch(CustomMediaList* pList);
  ~CustomMediaBatch() { (void)End(); }
  CustomMediaBatch(const CustomMediaBatch&) = delete;
  CustomMediaBatch& operator=(const CustomMediaBatch&) = delete;

  // Adds the pair, unless either text is longer than kMaxCustomMediaField.
  void Add(std::string_view name, std::string_view id);
  // Returns false when a pair was dropped for want of memory; a pair
  // refused as a duplicate or as too long is no loss.
  bool End();

 private:
  CustomMediaList* list_;
  size_t first_;  // the entries from here on came in through this batch
  bool ended_ = false;
  bool lostPairs_ = false;  // a pair was dropped for want of memory
};

// Appends the pair to the list. Returns the new number of entries; the count
// unchanged when an entry already has the name or the identifier; -1 when
// either is longer than 32 characters or no memory can be had. A refused
// pair leaves the list as it was.
int AddCustomMedia(CustomMediaList* pList, const char* pszName, const char* pszId);
// The same for texts that need not end where they stop.
int AddCustomMedia(CustomMediaList* pList, std::string_view name, std::string_view id);

#endif  // KX_OPTCONF_CUSTOM_MEDIA_H_
