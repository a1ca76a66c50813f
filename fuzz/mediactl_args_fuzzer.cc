// mediactl's command line (mediactl/command_line.h) on any arguments, and
// what a run computes from an accepted line before it touches a file: the
// record's range check, the margin range and the tape record itself. The
// sanitizers are the judge here: no value may overflow a conversion or a
// field on the way. Every refusal says why, and every size accepted is a
// number and nothing else.
//
// Input: the arguments after the program name, one a line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "fuzz/fuzz_support.h"
#include "mediactl/command_line.h"
#include "mediactl/label_geometry.h"
#include "mediactl/tape_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  std::vector<std::string> args = {"mediactl_rx4410e"};
  while (!rest.empty() && args.size() < 64) args.emplace_back(TakeLine(&rest));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The same steps as the run, in its order. Every refusal says why.
  LabelGeometry geometry;
  geometry.model = "rx4410e";
  OptionMarks marks;
  std::string refusal;
  if (!ParseCommandLine(static_cast<int>(args.size()), argv.data(), &geometry, &marks, &refusal)) {
    if (refusal.empty()) FuzzFail("a line refused without a reason");
    return 0;
  }
  if (!marks.queueGiven || marks.addRequested == marks.removeRequested) {
    FuzzFail("a line accepted without a queue or without exactly one of -n and -d");
  }
  // Every size taken is a number and nothing else.
  for (const char* text :
       {marks.widthText, marks.lengthText, marks.gapText, marks.topText, marks.bottomText,
        marks.leftText, marks.rightText, marks.markText, marks.markOffsetText}) {
    if (text != nullptr && !IsNumberText(text, NumberForm::kDecimal)) {
      FuzzFail("a size accepted that is no number", "", text);
    }
  }
  geometry.resolution = kResolutionDpi;
  geometry.headDots = kHeadDots;
  if (marks.addRequested && !CheckRecordHolds(geometry, marks, &refusal)) {
    if (refusal.empty() || FindRecordOverflow(geometry) == RecordOverflow::kNone) {
      FuzzFail("a label the record holds refused, or refused without a reason");
    }
    return 0;
  }
  MarginRange range;
  if (!MarginsFit(geometry, &range)) {
    char* text = nullptr;
    size_t textSize = 0;
    FILE* out = open_memstream(&text, &textSize);
    DisplayMarginError(out, range);
    fclose(out);
    free(text);
    if (MarginRefusal(geometry, marks, range).empty())
      FuzzFail("a margin refused without a reason");
    return 0;
  }
  uint8_t body[kTapeBodySize] = {};
  FillTapeRecord(geometry, body);
  return 0;
}
