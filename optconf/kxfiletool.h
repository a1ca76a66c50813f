// The settings module of optconf: the option table's
// types and the operations that find a setting and change it, with the list
// of user-defined label formats (optconf/custom_media.h) that extends the
// MediaSize choices. None of these operations prints; failures come back as
// the small negative results documented below.
#ifndef KX_OPTCONF_KXFILETOOL_H_
#define KX_OPTCONF_KXFILETOOL_H_

#include <cstddef>
#include <cstdint>

#include "optconf/custom_media.h"

// Room of the fixed text fields.
inline constexpr int kMaxChoices = 40;
inline constexpr int kParamCount = 17;
inline constexpr size_t kModelNameSize = 32;          // 31 characters and the end
inline constexpr size_t kCustomMediaValueSize = 528;  // 527 characters and the end

// Indices of the settings the tool handles by name, checked against the
// built-in table (optconf/option_table.cc).
inline constexpr int kLanguageIndex = 1;
inline constexpr int kMediaSizeIndex = 15;
// The standard MediaSize choice "50x30", the fallback for a custom label
// format that is no longer listed.
inline constexpr int kMediaSize50x30 = 4;

// Results of the setters below.
inline constexpr int kSetDone = 0;
inline constexpr int kSetNoSuchChoice = -1;
inline constexpr int kSetNotAllowed = -2;
inline constexpr int kSetOutOfRange = -3;

// The kind of a setting: a choice among tokens, a number within a range,
// or one the command line cannot change (Language).
enum class ParamType : int {
  kChoice = 0,
  kNumeric = 1,
  kFixed = 2,
  kInvalid = 3,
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

// Index of the setting whose switch equals option exactly, or -1.
int GetParamIndexByOption(const RcInfo* rcInfo, const char* option);

// Splits line at its first "=": copies everything after it into value
// (cut to valueSize - 1 characters; callers give a buffer as large as their
// line buffer, so nothing is cut) and returns the index of the setting whose
// key equals the text before it, or -1 when no key does. Returns -2, leaving
// value untouched, when the line holds no "=". Removes no blanks.
int GetParamIndexByKey(const RcInfo* rcInfo, const char* line, char* value, size_t valueSize);

// Sets the numeric setting index from the base-10 number in text. With
// check 0, as the settings file is read, the number is read as strtol does
// (no digits give 0; it saturates at the 32-bit range) and stored, keeping
// its low 16 bits; returns kSetDone. Otherwise, as the command line is applied,
// text must be a whole number and nothing else (an optional '-' and
// digits: common/number_text.h) within min..max; returns kSetOutOfRange, changing
// nothing, when it is not ("3abc", "1.5", "", "+3", " 3" and numbers past
// the 32-bit range included).
int SetNumericalParam(int index, const char* text, RcInfo* rcInfo, int check);

// Selects the choice of setting index whose token equals text. Returns
// kSetDone when it is selected; kSetNoSuchChoice, changing nothing, when no
// token equals it or the setting has no choices; kSetNotAllowed with check
// on and a choice that is not allowed,
// leaving the setting with no current choice (selected -1).
int SetSelectionParam(int index, const char* text, RcInfo* rcInfo, int check);

#endif  // KX_OPTCONF_KXFILETOOL_H_
