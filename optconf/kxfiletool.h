// The settings module of the print configuration tool: the option table's
// types, the list of user-defined label formats, and the operations that find
// a setting and change it. None of these operations prints; failures come
// back as the small negative results documented below.
#ifndef KX_OPTCONF_KXFILETOOL_H_
#define KX_OPTCONF_KXFILETOOL_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

// Room of the fixed text fields.
inline constexpr int kMaxChoices = 40;
inline constexpr int kParamCount = 17;
inline constexpr size_t kModelNameSize = 32;          // 31 characters and the end
inline constexpr size_t kCustomMediaValueSize = 528;  // 527 characters and the end
// The longest name and the longest identifier of a label format.
inline constexpr size_t kMaxCustomMediaField = 32;

// Indices of the settings the tool handles by name.
inline constexpr int kLanguageIndex = 1;
inline constexpr int kMediaSizeIndex = 15;
// The standard MediaSize choice "50x30", the fallback for a custom label
// format that is no longer listed.
inline constexpr int kMediaSize50x30 = 4;

enum ParamType : int {
  PARAM_CHOICE = 0,
  PARAM_NUMERIC = 1,
  PARAM_FIXED = 2,
  PARAM_INVALID = 3,
};

// One setting. The choice arrays point at the built-in constant tables and
// have choiceCount entries; numeric settings have none.
struct RcParam {
  int16_t id;
  const char* key;     // key in the settings file and the function file
  const char* option;  // command-line switch; nullptr for Language
  int16_t choiceCount;
  const char* const* choiceLabels;
  const char* const* choiceNames;  // the tokens the outside world sees
  const uint16_t* choiceCodes;
  int16_t allowed[kMaxChoices];  // 1: the choice may be selected from the command line
  int16_t max;
  int16_t min;
  int16_t value;     // numeric settings
  int16_t selected;  // choice settings; -1 when no choice is current
};

// The option table of one model.
struct RcInfo {
  char model[kModelNameSize];
  int32_t paramCount;
  RcParam params[kParamCount];
  // The settings-file MediaSize value when it names no standard choice.
  char customMediaValue[kCustomMediaValueSize];
};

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
  // Index of the entry with this name or identifier, or -1. A lookup walks
  // the texts' hashes, kept beside the entries, and compares the text only
  // where the hash is the same.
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
  // full. It is made when the first single addition comes and dropped when
  // a batch ends.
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
// dropped as AddCustomMedia drops a pair it has no memory for.
class CustomMediaBatch {
 public:
  explicit CustomMediaBatch(CustomMediaList* pList);
  ~CustomMediaBatch() { End(); }
  CustomMediaBatch(const CustomMediaBatch&) = delete;
  CustomMediaBatch& operator=(const CustomMediaBatch&) = delete;

  // Adds the pair, unless either text is longer than kMaxCustomMediaField.
  void Add(std::string_view name, std::string_view id);
  void End();

 private:
  CustomMediaList* list_;
  size_t first_;  // the entries from here on came in through this batch
  bool ended_ = false;
};

// The kind of setting index in pRcInfo (which must not be null): PARAM_INVALID
// for an index below 0, not below paramCount, or above 16.
ParamType GetParamType(int index, const RcInfo* pRcInfo);

// Index of the setting whose switch equals pszOption exactly, or -1.
int GetParamIndexByOption(const RcInfo* pRcInfo, const char* pszOption);

// Splits pszLine at its first "=": copies everything after it into pszValue
// (cut to nValueSize - 1 characters; callers give a buffer as large as their
// line buffer, so nothing is cut) and returns the index of the setting whose
// key equals the text before it, or -1 when no key does. Returns -2, leaving
// pszValue untouched, when the line holds no "=". Removes no blanks.
int GetParamIndexByKey(const RcInfo* pRcInfo, const char* pszLine, char* pszValue,
                       size_t nValueSize);

// Sets the numeric setting index from the base-10 number in pszText (no
// digits give 0; the number saturates at the 32-bit range). With check 0
// stores it (keeping its low 16 bits) and returns 0; otherwise returns -3,
// changing nothing, when the number lies outside min..max.
int SetNumericalParam(int index, const char* pszText, RcInfo* pRcInfo, int check);

// Selects the choice of setting index whose token equals pszText. Returns 0
// when it is selected; -1, changing nothing, when no token equals it or the
// setting has no choices; -2 with check on and a choice that is not allowed,
// leaving the setting with no current choice (selected -1).
int SetSelectionParam(int index, const char* pszText, RcInfo* pRcInfo, int check);

// Appends the pair to the list. Returns the new number of entries; the count
// unchanged when an entry already has the name or the identifier; -1 when
// either is longer than 32 characters or no memory can be had. A refused
// pair leaves the list as it was.
int AddCustomMedia(CustomMediaList* pList, const char* pszName, const char* pszId);
// The same for texts that need not end where they stop.
int AddCustomMedia(CustomMediaList* pList, std::string_view name, std::string_view id);

#endif  // KX_OPTCONF_KXFILETOOL_H_
