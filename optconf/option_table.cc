// The built-in contents of the option table. The order of the settings and
// of each setting's choices is part of the table's meaning: indices are
// stored in nothing, but the settings file is written in this order and the
// first choice is each setting's default.
#include "optconf/option_table.h"

#include <cassert>
#include <iterator>
#include <string_view>

#include "common/media_size.h"

namespace {

// Holds the constant table of settings and turns it into the RcInfo that a run starts from. The
// token, label and code arrays are tied together by position through MakeChoices, and
// kBuiltInParams lists one row per setting. BuiltInRcInfo copies those rows into a fresh RcInfo,
// whose pointers keep referring to the constant arrays here. The kind of a setting is not copied,
// so GetParamType looks it up in the table by the same index.
constexpr const char* kLanguageNames[] = {"us", "canada", "other"};
constexpr const char* kLanguageLabels[] = {"LANG_USA", "LANG_CANADA", "LANG_OTHER"};
// Codes need not equal positions: "other" is choice 2 but has code 0.
constexpr uint16_t kLanguageCodes[] = {1, 2, 0};

constexpr const char* kOnOffNames[] = {"OFF", "ON"};
constexpr const char* kOnOffLabels[] = {"OFF", "ON"};
constexpr uint16_t kOnOffCodes[] = {0, 1};

constexpr const char* kCompressLabels[] = {"Immediately after starting to receive data.",
                                           "After one page of data is received"};

constexpr const char* kHalftoneNames[] = {"ERROR", "BINARY", "DITHER"};
constexpr const char* kHalftoneLabels[] = {"Error Diffusion", "Binary", "Dither"};
constexpr uint16_t kHalftoneCodes[] = {0, 1, 2};

constexpr const char* kQualityNames[] = {"SPEED", "QUALITY"};
constexpr const char* kQualityLabels[] = {"Give priority to print speed",
                                          "Give priority to print quality"};

constexpr const char* kResolutionNames[] = {"300"};
constexpr const char* kResolutionLabels[] = {"Normal(300 x 300 dpi)"};
constexpr uint16_t kResolutionCodes[] = {0};

// A reference to the shared array, so a size added there needs a label and a code at the same
// position below; otherwise the lengths differ and MakeChoices does not compile.
constexpr const auto& kMediaSizeNames = kStandardMediaSizes;
constexpr const char* kMediaSizeLabels[] = {"30mm x 30mm", "40mm x 40mm", "40mm x 50mm",
                                            "40mm x 60mm", "50mm x 30mm", "51mm x 26mm",
                                            "60mm x 60mm", "57mm",        "58mm"};
constexpr uint16_t kMediaSizeCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
static_assert(std::string_view(kMediaSizeNames[kMediaSize50x30]) == kStandardMediaSize);

struct Choices {
  int16_t count;
  const char* const* labels;
  const char* const* names;
  const uint16_t* codes;
};

// N is deduced from all three arrays at once, so lists of unequal length are a compile error and
// one count can serve for all of them.
template <size_t N>
constexpr Choices MakeChoices(const char* const (&labels)[N], const char* const (&names)[N],
                              const uint16_t (&codes)[N]) {
  return {static_cast<int16_t>(N), labels, names, codes};
}

// The count of 0 makes SetSelectionParam return kSetNoSuchChoice before it reads the null arrays.
constexpr Choices kNumeric{0, nullptr, nullptr, nullptr};
constexpr Choices kOnOff = MakeChoices(kOnOffLabels, kOnOffNames, kOnOffCodes);

struct BuiltInParam {
  ParamType kind;
  const char* key;
  const char* option;
  Choices choices;
  int16_t value;  // default of a numeric setting
};

// A row's position is the setting's index and id, so moving a row also means changing
// kLanguageIndex or kMediaSizeIndex when it shifts theirs. Compress and Quality reuse parts of the
// on/off arrays: QUALITY is choice 1 with code 1, as ON is.
constexpr BuiltInParam kBuiltInParams[] = {
    {ParamType::kNumeric, "Copies", "-copy", kNumeric, 1},
    {ParamType::kFixed, "Language", nullptr,
     MakeChoices(kLanguageLabels, kLanguageNames, kLanguageCodes), 0},
    {ParamType::kNumeric, "CutLabel", "-cutlabel", kNumeric, 0},
    {ParamType::kChoice, "CutAtEnd", "-cutend", kOnOff, 0},
    {ParamType::kChoice, "Trimtape", "-trimtape", kOnOff, 0},
    {ParamType::kChoice, "Compress", "-compress",
     MakeChoices(kCompressLabels, kOnOffNames, kOnOffCodes), 0},
    {ParamType::kNumeric, "Brightness", "-brit", kNumeric, 0},
    {ParamType::kNumeric, "Contrast", "-cont", kNumeric, 0},
    {ParamType::kChoice, "Halftone", "-half",
     MakeChoices(kHalftoneLabels, kHalftoneNames, kHalftoneCodes), 0},
    {ParamType::kChoice, "MirrorPrinting", "-mirro", kOnOff, 0},
    {ParamType::kChoice, "RotatePrinting", "-rotate", kOnOff, 0},
    {ParamType::kChoice, "Peeler", "-peeler", kOnOff, 0},
    {ParamType::kChoice, "Quality", "-quality",
     MakeChoices(kQualityLabels, kQualityNames, kOnOffCodes), 0},
    {ParamType::kChoice, "Resolution", "-reso",
     MakeChoices(kResolutionLabels, kResolutionNames, kResolutionCodes), 0},
    {ParamType::kNumeric, "Feed", "-feed", kNumeric, 0},
    {ParamType::kChoice, kMediaSizeKey, "-media",
     MakeChoices(kMediaSizeLabels, kMediaSizeNames, kMediaSizeCodes), 0},
    {ParamType::kChoice, "Collate", "-collate", kOnOff, 0},
};
static_assert(std::size(kBuiltInParams) == kParamCount);
// The settings the tool handles by name stand where their indices say.
static_assert(std::string_view(kBuiltInParams[kLanguageIndex].key) == "Language");
static_assert(kBuiltInParams[kLanguageIndex].kind == ParamType::kFixed);
static_assert(std::string_view(kBuiltInParams[kMediaSizeIndex].key) == kMediaSizeKey);
static_assert(kBuiltInParams[kMediaSizeIndex].kind == ParamType::kChoice);

}  // namespace

ParamType GetParamType(int index, const RcInfo* rcInfo) {
  assert(rcInfo);
  // Negative results of the lookups, such as -1 for an unknown key, end here as kInvalid. The
  // second bound protects the table should paramCount exceed it.
  if (index < 0 || index >= rcInfo->paramCount || index >= kParamCount) return ParamType::kInvalid;
  return kBuiltInParams[index].kind;
}

RcInfo BuiltInRcInfo() {
  // Value initialization clears the allowed flags and leaves both text fields empty.
  RcInfo info{};
  info.paramCount = kParamCount;
  for (int i = 0; i < kParamCount; ++i) {
    const BuiltInParam& builtIn = kBuiltInParams[i];
    RcParam& param = info.params[i];
    param.id = static_cast<int16_t>(i);
    param.key = builtIn.key;
    param.option = builtIn.option;
    param.choiceCount = builtIn.choices.count;
    param.choiceLabels = builtIn.choices.labels;
    param.choiceNames = builtIn.choices.names;
    param.choiceCodes = builtIn.choices.codes;
    // With the range 0..0, a checked SetNumericalParam accepts only 0 until a function file range
    // is applied; even "1", the default of Copies, is refused.
    param.max = 0;
    param.min = 0;
    param.value = builtIn.value;
    // Also set for numeric settings, which have no choice 0 to refer to.
    param.selected = 0;
  }
  // Language is fixed, and all its choices count as allowed.
  for (int i = 0; i < info.params[kLanguageIndex].choiceCount; ++i) {
    info.params[kLanguageIndex].allowed[i] = 1;
  }
  return info;
}
