// Lookup and change of the print configuration tool's settings, and the
// list of user-defined label formats.
#include "optconf/kxfiletool.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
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

size_t TextHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Whether the C text equals text byte for byte.
bool SameText(const char* pszText, std::string_view text) {
  return strncmp(pszText, text.data(), text.size()) == 0 && pszText[text.size()] == '\0';
}

}  // namespace

int32_t CustomMediaList::Index::Find(const std::vector<CustomMediaEntry>& entries,
                                     std::string_view text, size_t hash) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  const uint32_t shortHash = static_cast<uint32_t>(hash);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry < 0) return -1;
    if (slot.hash == shortHash &&
        SameText(entries[static_cast<size_t>(slot.entry)].*field_, text)) {
      return slot.entry;
    }
  }
}

void CustomMediaList::Index::MakeRoom(size_t count) {
  // At most three quarters of the slots are in use.
  size_t size = slots_.empty() ? 16 : slots_.size();
  while (size / 4 * 3 < count) size *= 2;
  if (size == slots_.size()) return;
  std::vector<Slot> grown(size, Slot{0, -1});
  const size_t mask = size - 1;
  for (const Slot& slot : slots_) {
    if (slot.entry < 0) continue;
    size_t i = slot.hash & mask;
    while (grown[i].entry >= 0) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots_.swap(grown);
}

void CustomMediaList::Index::Insert(int32_t entry, size_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].entry >= 0) i = (i + 1) & mask;
  slots_[i] = Slot{static_cast<uint32_t>(hash), entry};
}

const char* CustomMediaList::Keep(std::string_view text) {
  // A text has at most kMaxCustomMediaField bytes: it always fits a new block.
  if (textBlocks_.empty() || kTextBlockSize - textUsed_ < text.size() + 1) {
    if (textBlocks_.size() == textBlocks_.capacity()) {
      textBlocks_.reserve(textBlocks_.size() * 2 + 1);
    }
    textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kTextBlockSize));
    textUsed_ = 0;
  }
  char* kept = textBlocks_.back().get() + textUsed_;
  memcpy(kept, text.data(), text.size());
  kept[text.size()] = '\0';
  textUsed_ += text.size() + 1;
  return kept;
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
  if (name.size() > kMaxCustomMediaField || id.size() > kMaxCustomMediaField) return -1;
  const size_t nameHash = TextHash(name);
  const size_t idHash = TextHash(id);
  std::vector<CustomMediaEntry>& entries = pList->entries_;
  if (pList->byName_.Find(entries, name, nameHash) >= 0 ||
      pList->byId_.Find(entries, id, idHash) >= 0) {
    return pList->entryCount();
  }

  // Everything that needs memory comes first; what it changes is unused
  // room, so a failure leaves the list as it was.
  CustomMediaEntry entry{};
  try {
    // reserve() takes the exact size asked for, so grow by doubling here.
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() * 2 + 8);
    pList->byName_.MakeRoom(entries.size() + 1);
    pList->byId_.MakeRoom(entries.size() + 1);
    entry.mediaName = pList->Keep(name);
    entry.mediaId = pList->Keep(id);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int32_t index = pList->entryCount();
  entries.push_back(entry);  // room was reserved: cannot throw
  pList->byName_.Insert(index, nameHash);
  pList->byId_.Insert(index, idHash);
  return pList->entryCount();
}
