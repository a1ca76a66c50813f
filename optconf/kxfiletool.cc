// Lookup and change of the print configuration tool's settings, and the
// list of user-defined label formats.
#include "optconf/kxfiletool.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The kind of each setting is fixed by its position in the table.
constexpr ParamType kParamTypeByIndex[kParamCount] = {
    PARAM_NUMERIC, PARAM_FIXED,   PARAM_NUMERIC, PARAM_CHOICE, PARAM_CHOICE, PARAM_CHOICE,
    PARAM_NUMERIC, PARAM_NUMERIC, PARAM_CHOICE,  PARAM_CHOICE, PARAM_CHOICE, PARAM_CHOICE,
    PARAM_CHOICE,  PARAM_CHOICE,  PARAM_NUMERIC, PARAM_CHOICE, PARAM_CHOICE,
};

// strtol in base 10, taken as a 32-bit number: a number beyond that range
// saturates as strtol does where long has 32 bits, so that it can never
// wrap into a small in-range value.
int32_t ToInt32(const char* pszText) {
  long number = strtol(pszText, nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

// The label texts are kept in blocks of this size; 64 KiB hold about two
// thousand entries of the usual size.
constexpr size_t kTextBlockSize = 64 * 1024;

// A hash of a label text (at most kMaxCustomMediaField bytes), eight bytes
// at a time, cheap for such short texts; the last step mixes every byte
// into every bit, the low bits that pick a slot among them.
size_t TextHash(std::string_view text) {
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
  return static_cast<size_t>(hash);
}

// Whether the C text equals text byte for byte.
bool SameText(const char* pszText, std::string_view text) {
  return strncmp(pszText, text.data(), text.size()) == 0 && pszText[text.size()] == '\0';
}

}  // namespace

inline int32_t CustomMediaList::Index::Find(const std::vector<CustomMediaEntry>& entries,
                                            std::string_view text, size_t hash) const {
  if (slotCount_ == 0) return -1;
  const uint32_t shortHash = static_cast<uint32_t>(hash);
  for (size_t i = Home(shortHash);; i = Next(i)) {
    const Slot& slot = slots_[i];
    if (slot.entryAfter == 0) return -1;
    const int32_t entry = slot.entryAfter - 1;
    if (slot.hash == shortHash && SameText(entries[static_cast<size_t>(entry)].*field_, text)) {
      return entry;
    }
  }
}

void CustomMediaList::Index::Grow(size_t count) {
  // Room for count at once (when the list is sized in advance), or twice
  // the slots (when it grows entry by entry), whichever is more.
  const size_t size = std::max(count / 3 * 4 + 8, slotCount_ * 2);
  // Memory from calloc is zero, all slots empty, without a pass over it
  // when it is fresh from the system. A slot is read before it is written:
  // writing one slot of every page (of 4 KiB or more) first maps each page
  // once, ready to be written, rather than as a page of zeros that the
  // first write must then copy.
  SlotArray grown(static_cast<Slot*>(calloc(size, sizeof(Slot))));
  if (!grown) throw std::bad_alloc();
  constexpr size_t kSlotsPerPage = 4096 / sizeof(Slot);
  for (size_t i = 0; i < size; i += kSlotsPerPage) {
    *static_cast<volatile int32_t*>(&grown[i].entryAfter) = 0;
  }
  SlotArray old = std::exchange(slots_, std::move(grown));
  const size_t oldCount = std::exchange(slotCount_, size);
  for (size_t from = 0; from < oldCount; ++from) {
    const Slot& slot = old[from];
    if (slot.entryAfter == 0) continue;
    size_t i = Home(slot.hash);
    while (slots_[i].entryAfter != 0) i = Next(i);
    slots_[i] = slot;
  }
}

void CustomMediaList::Index::Insert(int32_t entry, size_t hash) {
  size_t i = Home(static_cast<uint32_t>(hash));
  while (slots_[i].entryAfter != 0) i = Next(i);
  slots_[i] = Slot{static_cast<uint32_t>(hash), entry + 1};
}

void CustomMediaList::Keep(std::string_view name, std::string_view id, CustomMediaEntry* entry) {
  // Both texts have at most kMaxCustomMediaField bytes: they always fit a
  // new block.
  const size_t size = name.size() + 1 + id.size() + 1;
  if (textBlocks_.empty() || kTextBlockSize - textUsed_ < size) {
    if (textBlocks_.size() == textBlocks_.capacity()) {
      textBlocks_.reserve(textBlocks_.size() * 2 + 1);
    }
    textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kTextBlockSize));
    textUsed_ = 0;
  }
  char* kept = textBlocks_.back().get() + textUsed_;
  memcpy(kept, name.data(), name.size());
  kept[name.size()] = '\0';
  entry->mediaName = kept;
  kept += name.size() + 1;
  memcpy(kept, id.data(), id.size());
  kept[id.size()] = '\0';
  entry->mediaId = kept;
  textUsed_ += size;
}

int32_t CustomMediaList::FindByName(std::string_view name) const {
  return byName_.Find(entries_, name, TextHash(name));
}

int32_t CustomMediaList::FindById(std::string_view id) const {
  return byId_.Find(entries_, id, TextHash(id));
}

void CustomMediaList::Reserve(size_t count) {
  try {
    entries_.reserve(count);
    byName_.MakeRoom(count);
    byId_.MakeRoom(count);
  } catch (const std::bad_alloc&) {
    // The list grows entry by entry instead.
  }
}

ParamType GetParamType(int index, const RcInfo* pRcInfo) {
  assert(pRcInfo);
  if (index < 0 || index >= pRcInfo->paramCount || index >= kParamCount) return PARAM_INVALID;
  return kParamTypeByIndex[index];
}

int GetParamIndexByOption(const RcInfo* pRcInfo, const char* pszOption) {
  for (int i = 0; i < pRcInfo->paramCount && i < kParamCount; ++i) {
    const char* option = pRcInfo->params[i].option;
    if (option != nullptr && strcmp(option, pszOption) == 0) return i;
  }
  return -1;
}

int GetParamIndexByKey(const RcInfo* pRcInfo, const char* pszLine, char* pszValue,
                       size_t nValueSize) {
  const char* equals = strchr(pszLine, '=');
  if (equals == nullptr) return -2;
  if (nValueSize > 0) {
    size_t length = strnlen(equals + 1, nValueSize - 1);
    memcpy(pszValue, equals + 1, length);
    pszValue[length] = '\0';
  }
  std::string_view key(pszLine, static_cast<size_t>(equals - pszLine));
  for (int i = 0; i < pRcInfo->paramCount && i < kParamCount; ++i) {
    if (key == pRcInfo->params[i].key) return i;
  }
  return -1;
}

int SetNumericalParam(int index, const char* pszText, RcInfo* pRcInfo, int check) {
  RcParam& param = pRcInfo->params[index];
  int32_t number = ToInt32(pszText);
  if (check != 0 && (number < param.min || number > param.max)) return -3;
  // The settings file may hold any number; the field keeps its low 16 bits.
  param.value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(number)));
  return 0;
}

int SetSelectionParam(int index, const char* pszText, RcInfo* pRcInfo, int check) {
  RcParam& param = pRcInfo->params[index];
  if (param.choiceCount <= 0) return -1;
  for (int i = 0; i < param.choiceCount && i < kMaxChoices; ++i) {
    if (strcmp(param.choiceNames[i], pszText) != 0) continue;
    if (check != 0 && param.allowed[i] != 1) {
      param.selected = -1;
      return -2;
    }
    param.selected = static_cast<int16_t>(i);
    return 0;
  }
  return -1;
}

int AddCustomMedia(CustomMediaList* pList, const char* pszName, const char* pszId) {
  return AddCustomMedia(pList, std::string_view(pszName), std::string_view(pszId));
}

int AddCustomMedia(CustomMediaList* pList, std::string_view name, std::string_view id) {
  return pList->Add(name, id, TextHash(name), TextHash(id));
}

void AddCustomMediaPairs(CustomMediaList* pList, const CustomMediaPair* pairs, size_t count) {
  assert(count <= kMaxCustomMediaPairs);
  size_t nameHashes[kMaxCustomMediaPairs];
  size_t idHashes[kMaxCustomMediaPairs];
  for (size_t i = 0; i < count; ++i) {
    nameHashes[i] = TextHash(pairs[i].name);
    idHashes[i] = TextHash(pairs[i].id);
    pList->byName_.Prefetch(nameHashes[i]);
    pList->byId_.Prefetch(idHashes[i]);
  }
  for (size_t i = 0; i < count; ++i) {
    pList->Add(pairs[i].name, pairs[i].id, nameHashes[i], idHashes[i]);
  }
}

int CustomMediaList::Add(std::string_view name, std::string_view id, size_t nameHash,
                         size_t idHash) {
  if (name.size() > kMaxCustomMediaField || id.size() > kMaxCustomMediaField) return -1;
  if (byName_.Find(entries_, name, nameHash) >= 0 || byId_.Find(entries_, id, idHash) >= 0) {
    return entryCount();
  }

  // Everything that needs memory comes first; what it changes is unused
  // room, so a failure leaves the list as it was.
  CustomMediaEntry entry{};
  try {
    // reserve() takes the exact size asked for, so grow by doubling here.
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() * 2 + 8);
    byName_.MakeRoom(entries_.size() + 1);
    byId_.MakeRoom(entries_.size() + 1);
    Keep(name, id, &entry);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int32_t index = entryCount();
  entries_.push_back(entry);  // room was reserved: cannot throw
  byName_.Insert(index, nameHash);
  byId_.Insert(index, idHash);
  return entryCount();
}
