// Lookup and change of the print configuration tool's settings, and the
// list of user-defined label formats.
#include "optconf/kxfiletool.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

void CopyField(char (&field)[kCustomMediaFieldSize], std::string_view text) {
  memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
}

}  // namespace

int32_t CustomMediaList::FindByName(std::string_view name) const {
  auto found = byName_.find(name);
  return found == byName_.end() ? -1 : found->second;
}

int32_t CustomMediaList::FindById(std::string_view id) const {
  auto found = byId_.find(id);
  return found == byId_.end() ? -1 : found->second;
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
  const std::string_view name(pszName);
  const std::string_view id(pszId);
  if (name.size() > kMaxCustomMediaField || id.size() > kMaxCustomMediaField) return -1;
  if (pList->FindByName(name) >= 0 || pList->FindById(id) >= 0) return pList->entryCount();

  // Every step below either succeeds or leaves the list and its indices as
  // they were.
  const int32_t index = pList->entryCount();
  try {
    // reserve() takes the exact size asked for, so grow by doubling here.
    std::vector<CustomMediaEntry>& entries = pList->entries_;
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() * 2 + 8);
    auto nameSlot = pList->byName_.emplace(std::string(name), index).first;
    try {
      pList->byId_.emplace(std::string(id), index);
    } catch (const std::bad_alloc&) {
      pList->byName_.erase(nameSlot);
      throw;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  CustomMediaEntry entry{};
  CopyField(entry.mediaName, name);
  CopyField(entry.mediaId, id);
  pList->entries_.push_back(entry);  // room was reserved: cannot throw
  return pList->entryCount();
}
