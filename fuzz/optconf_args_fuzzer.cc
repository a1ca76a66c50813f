// optconf's switch/value pairs (optconf/command_line.h) on any arguments,
// applied to the table of the sample model rx4410e (its function file with
// two labels, and its settings file). A run that accepts the pairs saves
// the table: the saved file must load again to the same table. A numeric
// value it accepts is a whole number and nothing else.
//
// Input: the pairs after "-P <queue>", one argument a line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/optconf_support.h"
#include "optconf/command_line.h"
#include "optconf/error_report.h"
#include "optconf/func_file.h"
#include "optconf/kxfiletool.h"
#include "optconf/option_table.h"
#include "optconf/rc_file.h"

namespace {

constexpr char kFuncFile[] =
    "[SelectionItem]\n"
    "Copies={\"1~999\"}\nCutLabel={\"0~99\"}\nCutAtEnd={OFF,ON}\nTrimtape={OFF,ON}\n"
    "Compress={OFF,ON}\nBrightness={\"-5~5\"}\nContrast={\"-5~5\"}\n"
    "Halftone={ERROR,BINARY,DITHER}\nMirrorPrinting={OFF,ON}\nRotatePrinting={OFF,ON}\n"
    "Peeler={OFF,ON}\nQuality={SPEED,QUALITY}\nResolution={300}\nFeed={\"-10~10\"}\n"
    "MediaSize={30x30,40x40,40x50,40x60,50x30,51x26,60x60,57X1,58X1}\nCollate={OFF,ON}\n"
    "[CustomTape]\nKxL073E064A1B2C/MyLabel\nKxL0A28032B0001/Long Label\n";

constexpr char kFuncName[] = "kxargsfunc";
constexpr char kRcName[] = "kxargsrc";

constexpr char kRcFile[] =
    "[rx4410e]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=OFF\n"
    "Brightness=0\nContrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nRotatePrinting=OFF\n"
    "Peeler=OFF\nQuality=SPEED\nResolution=300\nFeed=0\nMediaSize=50x30\nCollate=OFF\n";

// Loads the function file and the settings file at rcPath as a run does.
void Load(const std::string& funcPath, const std::string& rcPath, RcInfo* info,
          CustomMediaList* list) {
  *info = BuiltInRcInfo();
  snprintf(info->model, sizeof info->model, "%s", "rx4410e");
  Messages err;
  if (LoadFuncFileAt(ScratchFolder(), kFuncName, funcPath.c_str(), info, list, err.file()) !=
          kNoError ||
      LoadRcFileAt(ScratchFolder(), kRcName, rcPath.c_str(), info, err.file()) != kNoError) {
    FuzzFail("a settings file does not load");
  }
  ResolveMediaSize(info, list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string funcPath = ScratchPath(kFuncName);
  static const std::string rcPath = ScratchPath(kRcName);
  static const bool written = (WriteWholeFile(funcPath, kFuncFile), true);
  (void)written;
  WriteWholeFile(rcPath, kRcFile);

  std::string_view rest = AsText(data, size);
  std::vector<std::string> args = {"optconf_rx4410e", "-P", "q"};
  while (!rest.empty() && args.size() < 64) args.emplace_back(TakeLine(&rest));
  if (args.size() % 2 == 0) args.pop_back();  // pairs only, as a run that saves has
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  RcInfo info{};
  CustomMediaList list;
  Load(funcPath, rcPath, &info, &list);
  {
    Messages err;
    if (ApplyCommandParameters(static_cast<int>(args.size()), argv.data(), &info, &list,
                               err.file()) != kNoError) {
      return 0;
    }
    // A number is taken only as a whole number: "3abc" is no 3.
    for (size_t p = 3; p + 1 < args.size(); p += 2) {
      const int index = GetParamIndexByOption(&info, args[p].c_str());
      if (GetParamType(index, &info) == ParamType::kNumeric &&
          !IsNumberText(args[p + 1].c_str(), NumberForm::kWhole)) {
        FuzzFail("a numeric value accepted that is no whole number", "", args[p + 1]);
      }
    }
    if (SaveRcFileAt(ScratchFolder(), kRcName, rcPath.c_str(), &info, &list, err.file()) !=
        kNoError) {
      FuzzFail("accepted settings could not be saved");
    }
  }
  RcInfo again{};
  CustomMediaList againList;
  Load(funcPath, rcPath, &again, &againList);
  const std::string before = Meaning(info, list);
  const std::string after = Meaning(again, againList);
  if (before != after) FuzzFail("the saved settings load to another table", before, after);
  return 0;
}
