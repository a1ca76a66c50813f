// Lookup and change of optconf's settings.
#include "optconf/kxfiletool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/number_text.h"

namespace {

// strtol in base 10, taken as a 32-bit number: a number beyond that range
// saturates as strtol does where long has 32 bits, so that it can never
// wrap into a small in-range value.
int32_t ToInt32(const char* text) {
  long number = strtol(text, nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

}  // namespace

int GetParamIndexByOption(const RcInfo* rcInfo, const char* option) {
  for (int i = 0; i < rcInfo->paramCount && i < kParamCount; ++i) {
    const char* candidate = rcInfo->params[i].option;
    if (candidate != nullptr && strcmp(candidate, option) == 0) return i;
  }
  return -1;
}

int GetParamIndexByKey(const RcInfo* rcInfo, const char* line, char* value, size_t valueSize) {
  const char* equals = strchr(line, '=');
  if (equals == nullptr) return -2;
  if (valueSize > 0) {
    size_t length = strnlen(equals + 1, valueSize - 1);
    memcpy(value, equals + 1, length);
    value[length] = '\0';
  }
  std::string_view key(line, static_cast<size_t>(equals - line));
  for (int i = 0; i < rcInfo->paramCount && i < kParamCount; ++i) {
    if (key == rcInfo->params[i].key) return i;
  }
  return -1;
}

int SetNumericalParam(int index, const char* text, RcInfo* rcInfo, int check) {
  RcParam& param = rcInfo->params[index];
  int32_t number = 0;
  if (check != 0) {
    // A typo must not become a setting: "3abc" is no 3, and "1.5" no 1.
    int64_t whole = 0;
    if (!ReadWholeNumber(text, param.min, param.max, &whole)) return kSetOutOfRange;
    number = static_cast<int32_t>(whole);
  } else {
    number = ToInt32(text);
  }
  // The settings file may hold any number; the field keeps its low 16 bits.
  param.value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(number)));
  return kSetDone;
}

int SetSelectionParam(int index, const char* text, RcInfo* rcInfo, int check) {
  RcParam& param = rcInfo->params[index];
  if (param.choiceCount <= 0) return kSetNoSuchChoice;
  for (int i = 0; i < param.choiceCount && i < kMaxChoices; ++i) {
    if (strcmp(param.choiceNames[i], text) != 0) continue;
    if (check != 0 && param.allowed[i] != 1) {
      param.selected = -1;
      return kSetNotAllowed;
    }
    param.selected = static_cast<int16_t>(i);
    return kSetDone;
  }
  return kSetNoSuchChoice;
}
