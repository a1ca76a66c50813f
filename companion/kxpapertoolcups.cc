// Argument checking of the companion stand-in.
#include "companion/kxpapertoolcups.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Checks a command line against one of two fixed tables, each pairing an option's exact name with
// the kind of value that must follow it. The argument count alone picks the table; Matches then
// walks it in step with argv and has Valid judge each value. The first fault ends the check with
// one message, followed by the usage text and status 2.
enum class Value { kText, kInteger, kTwoDecimals, kLabelId, kOne };

struct Option {
  const char* name;
  Value value;
};

// The two argument lists in the order mediactl passes them.
constexpr Option kRegisterList[] = {
    {"-P", Value::kText},         {"-n", Value::kText},        {"-w", Value::kInteger},
    {"-h", Value::kInteger},      {"-l", Value::kTwoDecimals}, {"-t", Value::kTwoDecimals},
    {"-r", Value::kTwoDecimals},  {"-b", Value::kTwoDecimals}, {"-g", Value::kTwoDecimals},
    {"-S", Value::kInteger},      {"-m", Value::kTwoDecimals}, {"-o", Value::kTwoDecimals},
    {"-specid", Value::kLabelId}, {"-show", Value::kOne},
};
// Must differ in length from kRegisterList, since the lists are told apart by argc alone: fourteen
// pairs give 29, three give 7.
constexpr Option kRemoveList[] = {
    {"-P", Value::kText},
    {"-d", Value::kText},
    {"-show", Value::kOne},
};

bool AllDigits(std::string_view text) {
  // Refusing empty text here is what makes Valid reject a lone "-" and a number such as ".50".
  if (text.empty()) return false;
  for (char c : text) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool Valid(Value kind, std::string_view text) {
  switch (kind) {
    case Value::kText:
      return !text.empty();
    case Value::kInteger:
      if (!text.empty() && text[0] == '-') text.remove_prefix(1);
      return AllDigits(text);
    case Value::kTwoDecimals: {
      if (!text.empty() && text[0] == '-') text.remove_prefix(1);
      size_t point = text.find('.');
      // The point and two digits make three characters: "-1.25" loses its sign, then 4 - 1 == 3
      // passes, while "1.5" gives 2 and fails.
      return point != std::string_view::npos && AllDigits(text.substr(0, point)) &&
             text.size() - point == 3 && AllDigits(text.substr(point + 1));
    }
    case Value::kLabelId:
      // Fifteen is the three-letter prefix plus twelve digits; lower-case a to f fail below.
      if (text.size() != 15 || text.substr(0, 3) != "KxL") return false;
      for (char c : text.substr(3)) {
        if (!isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
      }
      return true;
    case Value::kOne:
      return text == "1";
  }
  return false;
}

const char* Expected(Value kind) {
  switch (kind) {
    case Value::kText:
      return "a non-empty text";
    case Value::kInteger:
      return "a whole number";
    case Value::kTwoDecimals:
      return "a number with two decimals";
    case Value::kLabelId:
      return "KxL and twelve upper-case hexadecimal digits";
    case Value::kOne:
      return "1";
  }
  return "";
}

void PrintUsage(FILE* err) {
  fprintf(err,
          "usage: kxpapertoolcups -P queue -n name -w width -h length -l left -t top"
          " -r right -b bottom -g gap -S kind -m mark -o offset -specid id -show 1\n");
  fprintf(err, "       kxpapertoolcups -P queue -d name -show 1\n");
}

// Checks argv[1..] against list; prints the first fault to err.
template <size_t N>
bool Matches(char* const argv[], const Option (&list)[N], FILE* err) {
  // Pair i sits at argv[2 * i + 1] and argv[2 * i + 2]. Nothing here checks bounds, so the caller
  // must have made sure that argc is 1 + 2 * N.
  for (size_t i = 0; i < N; ++i) {
    const char* option = argv[2 * i + 1];
    const char* value = argv[2 * i + 2];
    if (strcmp(option, list[i].name) != 0) {
      fprintf(err, "kxpapertoolcups: argument %zu is \"%s\", expected \"%s\"\n", 2 * i + 1, option,
              list[i].name);
      return false;
    }
    if (!Valid(list[i].value, value)) {
      fprintf(err, "kxpapertoolcups: value \"%s\" of %s is not %s\n", value, list[i].name,
              Expected(list[i].value));
      return false;
    }
  }
  return true;
}

}  // namespace

int RunKxPaperToolCups(int argc, char* const argv[], FILE* err) {
  constexpr int kRegisterCount = 1 + 2 * static_cast<int>(std::size(kRegisterList));
  constexpr int kRemoveCount = 1 + 2 * static_cast<int>(std::size(kRemoveList));
  bool ok;
  if (argc == kRegisterCount) {
    ok = Matches(argv, kRegisterList, err);
  } else if (argc == kRemoveCount) {
    ok = Matches(argv, kRemoveList, err);
  } else {
    // The counts printed leave out the program name, hence the 1 taken from each.
    fprintf(err, "kxpapertoolcups: %d arguments, expected %d or %d\n", argc - 1, kRegisterCount - 1,
            kRemoveCount - 1);
    ok = false;
  }
  if (ok) return 0;
  PrintUsage(err);
  return 2;
}
