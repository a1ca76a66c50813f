// pagefit's run (pagefit/pagefit.h) on any page-size file and any length
// argument, against a plain reading of its contract: the page size comes
// from the last line of the leading run of lines that hold "PageSize", read
// with "%f %f" from the text between that line's first "[" and the first
// "]" after it; the answer is the pstops command for a size, a plain copy
// otherwise, and nothing goes to the error stream.
//
// Input: the length argument, a line feed, the command to name, a line
// feed, then the page-size file (FileFromInput).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pagefit/pagefit.h"

namespace {

// The text pagefit keeps between the brackets; the contract's reading
// stands for files whose bracketed text fits.
constexpr size_t kBracketRoom = 64 * 1024;

// The size the contract gives the file; false when the file's bracketed
// text is larger than pagefit keeps.
bool ContractSize(std::string_view file, float* w, float* h) {
  std::string_view found;
  for (std::string_view line : SplitLines(file)) {
    if (line.find("PageSize") == std::string_view::npos) break;
    found = line;
  }
  const size_t open = found.find('[');
  if (open == std::string_view::npos) return true;
  const size_t close = found.find(']', open + 1);
  if (close == std::string_view::npos) return true;
  const std::string bracket(found.substr(open + 1, close - open - 1));
  if (bracket.size() > kBracketRoom) return false;
  (void)sscanf(bracket.c_str(), "%f %f", w, h);
  return true;
}

std::string Printed(double value) {
  const int length = snprintf(nullptr, 0, "%f", value);
  std::string text(static_cast<size_t>(length), '\0');
  snprintf(text.data(), text.size() + 1, "%f", value);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  const std::string shiftDots(TakeLine(&rest));
  const std::string command(TakeLine(&rest));
  const std::string file = FileFromInput(rest);
  static const std::string path = ScratchPath("pagesize");
  WriteWholeFile(path, file);

  // The C texts of the arguments end at their first NUL, as in argv.
  std::vector<std::string> args = {"pagefit", "a1",    "a2",  "a3",     "a4", "a5",
                                   shiftDots, command, "job", "result", path};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  char* outText = nullptr;
  size_t outSize = 0;
  char* errText = nullptr;
  size_t errSize = 0;
  FILE* out = open_memstream(&outText, &outSize);
  FILE* err = open_memstream(&errText, &errSize);
  const int status = RunPagefit(static_cast<int>(args.size()), argv.data(), out, err);
  fclose(out);
  fclose(err);
  const std::string answer(outText, outSize);
  const std::string errors(errText, errSize);
  free(outText);
  free(errText);

  if (status != 0) FuzzFail("a status other than 0");
  if (!errors.empty()) FuzzFail("an error for a readable file", "", errors);
  float w = 0;
  float h = 0;
  if (!ContractSize(file, &w, &h)) return 0;
  std::string expected;
  if (w == 0 && h == 0) {
    expected = "PSCOMMAND=cp\nCMDARGV=-f job result\n";
  } else {
    // The shift is the formula's; only its form is checked here.
    const std::string head = "PSCOMMAND=" + std::string(command.c_str()) + "\nCMDARGV=-w" +
                             Printed(w) + " -h" + Printed(h) + " 1:0@1.0(-0.060000in,";
    const std::string tail = "in) job result\n";
    if (answer.size() < head.size() + tail.size() || answer.compare(0, head.size(), head) != 0 ||
        answer.compare(answer.size() - tail.size(), tail.size(), tail) != 0) {
      FuzzFail("the answer around the shift", head + "<shift>" + tail, answer);
    }
    const std::string shift = answer.substr(head.size(), answer.size() - head.size() - tail.size());
    char* end = nullptr;
    (void)strtod(shift.c_str(), &end);
    if (shift.empty() || *end != '\0') FuzzFail("the shift is no number", "", shift);
    return 0;
  }
  if (answer != expected) FuzzFail("the answer", expected, answer);
  return 0;
}
