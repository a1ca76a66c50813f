// The settings file reader (optconf/rc_file.h) on any file, as a run reads
// it: the function file first (here the same bytes, so that the input can
// hold the label entries its MediaSize names), then the settings, then the
// MediaSize settled. Whatever was read must survive a save: the file
// SaveRcFileAt writes loads again to the same table, and saving that table
// writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/regular_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/optconf_support.h"
#include "optconf/error_report.h"
#include "optconf/func_file.h"
#include "optconf/kxfiletool.h"
#include "optconf/option_table.h"
#include "optconf/rc_file.h"

namespace {

constexpr char kFuncName[] = "kxfuzzfunc";
constexpr char kRcName[] = "kxfuzzrc";

// Loads the function file and then the settings file into a fresh table,
// as a run for the model "rx4410e" does.
int Load(const std::string& funcPath, const std::string& rcPath, RcInfo* info,
         CustomMediaList* list) {
  *info = BuiltInRcInfo();
  snprintf(info->model, sizeof info->model, "%s", "rx4410e");
  Messages err;
  if (LoadFuncFileAt(ScratchFolder(), kFuncName, funcPath.c_str(), info, list, err.file()) !=
      kNoError) {
    FuzzFail("the function file was refused");
  }
  const int status = LoadRcFileAt(ScratchFolder(), kRcName, rcPath.c_str(), info, err.file());
  ResolveMediaSize(info, list);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = AsText(data, size);
  if (input.size() > kMaxLineLength) return 0;  // no line past the cap
  static const std::string funcPath = ScratchPath(kFuncName);
  static const std::string rcPath = ScratchPath(kRcName);
  WriteWholeFile(funcPath, input);
  WriteWholeFile(rcPath, input);

  RcInfo read{};
  CustomMediaList readList;
  // A settings file that fails to load is not saved by any run.
  if (Load(funcPath, rcPath, &read, &readList) != kNoError) return 0;
  if (read.params[kMediaSizeIndex].selected < 0 && readList.selectedEntry < 0) {
    FuzzFail("MediaSize left with neither a choice nor a label");
  }

  {
    Messages err;
    if (SaveRcFileAt(ScratchFolder(), kRcName, rcPath.c_str(), &read, &readList, err.file()) !=
        kNoError) {
      FuzzFail("the settings read could not be saved");
    }
  }
  const std::string saved = ReadWholeFile(rcPath);

  RcInfo again{};
  CustomMediaList againList;
  if (Load(funcPath, rcPath, &again, &againList) != kNoError) {
    FuzzFail("the saved settings file does not load", "", saved);
  }
  const std::string before = Meaning(read, readList);
  const std::string after = Meaning(again, againList);
  if (before != after) FuzzFail("the saved settings load to another table", before, after);

  {
    Messages err;
    if (SaveRcFileAt(ScratchFolder(), kRcName, rcPath.c_str(), &again, &againList, err.file()) !=
        kNoError) {
      FuzzFail("the settings loaded again could not be saved");
    }
  }
  const std::string resaved = ReadWholeFile(rcPath);
  if (resaved != saved) FuzzFail("a second save writes other bytes", saved, resaved);
  return 0;
}
