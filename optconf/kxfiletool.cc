// Lookup and change of optconf's settings.
#include "optconf/kxfiletool.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/number_text.h"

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

}  // namespace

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
  int32_t number = 0;
  if (check != 0) {
    // A typo must not become a setting: "3abc" is no 3, and "1.5" no 1.
    int64_t whole = 0;
    if (!ReadWholeNumber(pszText, param.min, param.max, &whole)) return -3;
    number = static_cast<int32_t>(whole);
  } else {
    number = ToInt32(pszText);
  }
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
