// Application of the command line's switch/value pairs.
#include "optconf/command_line.h"

#include <cstring>

#include "common/file_error.h"
#include "common/hooks.h"
#include "optconf/error_report.h"
#include "optconf/option_table.h"

namespace {

constexpr int kFirstSwitch = 3;

// The start of the line that follows a numbered message: the program's
// name, the arguments at fault (second may be null) shown as the numbered
// message shows them, and ": ". The caller writes the rest and the end.
void StartAcceptedLine(FILE* err, const char* programName, const char* first, const char* second) {
  PutShown(err, ProgramDisplayName(programName));
  fputs(": ", err);
  PutShown(err, first);
  if (second != nullptr) {
    fputc(' ', err);
    PutShown(err, second);
  }
  fputs(": ", err);
}

// Ends the line and hands status back.
int EndAcceptedLine(FILE* err, int status) {
  fputc('\n', err);
  fflush(err);
  return status;
}

// Writes the words as "A", "A and B" or "A, B and C".
void PutWordList(FILE* err, const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) fputs(i + 1 == count ? " and " : ", ", err);
    fputs(words[i], err);
  }
}

// The choices of param the function file allows, at most kMaxChoices.
int AllowedChoices(const RcParam& param, const char* (&choices)[kMaxChoices]) {
  int count = 0;
  for (int c = 0; c < param.choiceCount && c < kMaxChoices; ++c) {
    if (param.allowed[c] != 0) choices[count++] = param.choiceNames[c];
  }
  return count;
}

// What a failed pair accepts, after its numbered message. Returns code.
int ReportAccepted(int code, char* const argv[], const char* option, const char* value,
                   const RcInfo* rcInfo, FILE* err) {
  const char* programName = argv[0];
  StartAcceptedLine(err, programName, option, value);
  const int index = GetParamIndexByOption(rcInfo, option);
  if (index < 0 || GetParamType(index, rcInfo) == ParamType::kInvalid) {
    fputs("no such switch; the switches are ", err);
    const char* switches[kParamCount + 1];
    int count = 0;
    for (int i = 0; i < rcInfo->paramCount && i < kParamCount; ++i) {
      if (rcInfo->params[i].option != nullptr) switches[count++] = rcInfo->params[i].option;
    }
    switches[count++] = kRcFileSwitch;
    PutWordList(err, switches, count);
    return EndAcceptedLine(err, code);
  }
  const RcParam& param = rcInfo->params[index];
  if (GetParamType(index, rcInfo) == ParamType::kNumeric) {
    fprintf(err, "a whole number from %d to %d", param.min, param.max);
    return EndAcceptedLine(err, code);
  }
  if (index == kMediaSizeIndex && code == kInvalidOption) {
    // The labels may be many: the listing shows them.
    fputs("no media size or label has this name; run ", err);
    PutShown(err, ProgramDisplayName(programName));
    fputs(" -P ", err);
    PutShown(err, argv[2]);
    fputs(" to list the media sizes", err);
    return EndAcceptedLine(err, code);
  }
  const char* choices[kMaxChoices];
  const int count = AllowedChoices(param, choices);
  if (count == 0) {
    fputs("this model allows no choice of it", err);
  } else {
    fputs(code == kProhibitedItem ? "this model allows only " : "the choices are ", err);
    PutWordList(err, choices, count);
    if (index == kMediaSizeIndex) fputs(", and its labels", err);
  }
  return EndAcceptedLine(err, code);
}

// Result of one pair, as a setter result (optconf/kxfiletool.h).
int ApplyPair(const char* option, const char* value, RcInfo* rcInfo, CustomMediaList* customMedia) {
  const int index = GetParamIndexByOption(rcInfo, option);
  switch (GetParamType(index, rcInfo)) {
    case ParamType::kNumeric:
      return SetNumericalParam(index, value, rcInfo, 1);
    case ParamType::kChoice: {
      const int result = SetSelectionParam(index, value, rcInfo, 1);
      if (index != kMediaSizeIndex) return result;
      if (result != kSetNoSuchChoice) {
        customMedia->selectedEntry = -1;  // the standard choice governs
        return result;
      }
      // Standard tokens come first, so a label format named like one is
      // never reached from here. The standard selection is left as it was.
      const int32_t entry = customMedia->FindByName(value);
      if (entry < 0) return kSetNoSuchChoice;
      customMedia->selectedEntry = entry;
      return kSetDone;
    }
    case ParamType::kFixed:
    case ParamType::kInvalid:
      break;
  }
  return kSetNoSuchChoice;
}

}  // namespace

const char* SettingsFilePath(int argc, char* const argv[], const char* defaultPath) {
  const char* path = defaultPath;
  for (int p = kFirstSwitch; p + 1 < argc; p += 2) {
    if (strcmp(argv[p], kRcFileSwitch) == 0) path = argv[p + 1];
  }
  return path;
}

int ApplyCommandParameters(int argc, char* const argv[], RcInfo* rcInfo,
                           CustomMediaList* customMedia, FILE* err) {
  KX_TRACE("optconf", "ApplyCommandParameters");
  for (int p = kFirstSwitch; p + 1 < argc; p += 2) {
    const char* option = argv[p];
    const char* value = argv[p + 1];
    if (strcmp(option, kRcFileSwitch) == 0) continue;
    const int result = ApplyPair(option, value, rcInfo, customMedia);
    if (result == kSetDone) continue;
    const int code = ReportErrorPair(err, SetterError(result), option, value);
    return ReportAccepted(code, argv, option, value, rcInfo, err);
  }
  return kNoError;
}

void ReportCommandForm(int argc, char* const argv[], const RcInfo* rcInfo, FILE* err) {
  if (argc < 2) return;
  const char* programName = argv[0];
  if (strcmp(argv[1], "-P") == 0 && argc == 2) {
    StartAcceptedLine(err, programName, argv[1], nullptr);
    fputs("a printer name must follow it", err);
  } else if (strcmp(argv[1], "-P") != 0) {
    StartAcceptedLine(err, programName, argv[1], argc > 2 ? argv[2] : nullptr);
    fputs("the arguments start with -P and a printer name; -h alone shows the help", err);
  } else {
    // The pairs are whole but for the last argument, which has no value.
    const char* last = argv[argc - 1];
    StartAcceptedLine(err, programName, last, nullptr);
    if (strcmp(last, kRcFileSwitch) == 0 || GetParamIndexByOption(rcInfo, last) >= 0) {
      fputs("a value must follow it", err);
    } else {
      fputs("no such switch, and no value follows it", err);
    }
  }
  EndAcceptedLine(err, 0);
}
