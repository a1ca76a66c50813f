// The settings module of the print configuration tool: the option table's
// types, the list of user-defined label formats, and the operations that find
// a setting and change it. None of these operations prints; failures come
// back as the small negative results documented below.
#ifndef KX_OPTCONF_KXFILETOOL_H_
#define KX_OPTCONF_KXFILETOOL_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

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

struct CustomMediaPair;

// The user-defined label formats of the model, in the order they were
// added. Entries come in only through AddCustomMedia, which keeps the two
// indices beside the list in step, so that refusing a duplicate does not
// compare the new entry with every earlier one. The texts live in blocks of
// the list's own, which stay where they are while the list grows or moves;
// a list is moved, never copied, and a list moved from is empty.
class CustomMediaList {
 public:
  CustomMediaList() = default;
  CustomMediaList(CustomMediaList&&) noexcept = default;
  CustomMediaList& operator=(CustomMediaList&&) noexcept = default;

  const std::vector<CustomMediaEntry>& entries() const { return entries_; }
  int32_t entryCount() const { return static_cast<int32_t>(entries_.size()); }
  // Index of the entry with this name or identifier, or -1. Names and
  // identifiers are unique within the list.
  int32_t FindByName(std::string_view name) const;
  int32_t FindById(std::string_view id) const;

  // Makes room for count entries in all, so that the indices are sized once
  // for a list whose length can be estimated. Only a hint: the list grows
  // past it as needed, and without memory for it nothing changes.
  void Reserve(size_t count);

  // Index of the entry that is the current MediaSize; -1 when the current
  // MediaSize is a standard choice.
  int32_t selectedEntry = -1;

 private:
  friend int AddCustomMedia(CustomMediaList* pList, std::string_view name, std::string_view id);
  friend void AddCustomMediaPairs(CustomMediaList* pList, const CustomMediaPair* pairs,
                                  size_t count);

  // AddCustomMedia with the hashes of name and id already made.
  int Add(std::string_view name, std::string_view id, size_t nameHash, size_t idHash);

  // A hash index of one of the two texts of the entries: open addressing
  // with linear probing, each slot holding an entry's position and the
  // 32-bit hash of its text, at most three quarters full.
  class Index {
   public:
    explicit Index(const char* CustomMediaEntry::*field) : field_(field) {}
    Index(Index&& other) noexcept
        : field_(other.field_),
          slots_(std::move(other.slots_)),
          slotCount_(std::exchange(other.slotCount_, 0)) {}
    Index& operator=(Index&& other) noexcept {
      slots_ = std::move(other.slots_);
      slotCount_ = std::exchange(other.slotCount_, 0);
      return *this;
    }
    int32_t Find(const std::vector<CustomMediaEntry>& entries, std::string_view text,
                 size_t hash) const;
    // Makes room for count entries in all (at most three quarters of the
    // slots are in use); throws std::bad_alloc, leaving the index as it
    // was, when no memory can be had.
    void MakeRoom(size_t count) {
      if (count > slotCount_ / 4 * 3) Grow(count);
    }
    // Adds the entry; MakeRoom must have made room for it.
    void Insert(int32_t entry, size_t hash);
    // Asks the processor to fetch the slot where a search for hash starts.
    void Prefetch(size_t hash) const {
      if (slotCount_ != 0) __builtin_prefetch(&slots_[Home(static_cast<uint32_t>(hash))]);
    }

   private:
    struct Slot {
      uint32_t hash;
      int32_t entryAfter;  // the entry's position + 1; 0: empty
    };
    struct FreeSlots {
      void operator()(Slot* slots) const { free(slots); }
    };
    using SlotArray = std::unique_ptr<Slot[], FreeSlots>;

    void Grow(size_t count);
    // The slot where the search for a hash starts, and the slot after i:
    // any number of slots can be had, so the index is no larger than its
    // entries need.
    size_t Home(uint32_t hash) const {
      return static_cast<size_t>((static_cast<uint64_t>(hash) * slotCount_) >> 32);
    }
    size_t Next(size_t i) const { return i + 1 == slotCount_ ? 0 : i + 1; }

    const char* CustomMediaEntry::*field_;
    SlotArray slots_;  // from calloc
    size_t slotCount_ = 0;
  };

  // Copies name and id, each with its end, into the text blocks and points
  // entry at them; throws std::bad_alloc, with nothing changed that a
  // reader sees, when no memory can be had.
  void Keep(std::string_view name, std::string_view id, CustomMediaEntry* entry);

  std::vector<CustomMediaEntry> entries_;
  std::vector<std::unique_ptr<char[]>> textBlocks_;
  size_t textUsed_ = 0;  // bytes in use of the last block
  Index byName_{&CustomMediaEntry::mediaName};
  Index byId_{&CustomMediaEntry::mediaId};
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

// A name and an identifier to add.
struct CustomMediaPair {
  std::string_view name;
  std::string_view id;
};

// The largest count AddCustomMediaPairs takes at once.
inline constexpr size_t kMaxCustomMediaPairs = 16;

// AddCustomMedia for each of count (at most kMaxCustomMediaPairs) pairs in
// turn, with the same effect, for a long list faster: the index slots the
// pairs need are fetched from memory together rather than one by one.
void AddCustomMediaPairs(CustomMediaList* pList, const CustomMediaPair* pairs, size_t count);

#endif  // KX_OPTCONF_KXFILETOOL_H_
