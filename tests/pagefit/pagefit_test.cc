// In-process tests of the page-size helper: its answer for each kind of
// page-size file, the argument count, files that cannot be read, long lines
// and long arguments, and an answer that cannot be written.
#include "pagefit/pagefit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunTool(std::vector<std::string> args) {
  CapturedStream out;
  CapturedStream err;
  args.insert(args.begin(), "pagefit");
  Argv argv(std::move(args));
  int status = RunPagefit(argv.argc(), argv.argv(), out.file(), err.file());
  return {status, out.Text(), err.Text()};
}

// A filter script's ten arguments; the first five are not used.
std::vector<std::string> TenArgs(const std::string& dots, const std::string& command,
                                 const std::string& from, const std::string& to,
                                 const std::string& sizeFile) {
  return {"job1", "host", "user", "queue", "title", dots, command, from, to, sizeFile};
}

constexpr char kCopy[] = "PSCOMMAND=cp\nCMDARGV=-f a b\n";
constexpr char kLabel[] =
    "PSCOMMAND=cmd\nCMDARGV=-w283.000000 -h425.000000 1:0@1.0(-0.060000in,-5.784668in) a b\n";

TEST(PagefitTest, AnswersFromTheLeadingPageSizeLines) {
  const std::string longFill(3000, 'x');
  const struct {
    const char* what;
    const char* dots;
    std::string file;
    std::string out;
  } kCases[] = {
      {"worked example", "0", "PageSize [283 425]\n", kLabel},
      {"label length in dots", "120", "PageSize [283 425]\n",
       "PSCOMMAND=cmd\nCMDARGV=-w283.000000 -h425.000000 1:0@1.0(-0.060000in,-5.384668in) a b\n"},
      {"dots as a hexadecimal number", "0x78", "PageSize [283 425]\n",
       "PSCOMMAND=cmd\nCMDARGV=-w283.000000 -h425.000000 1:0@1.0(-0.060000in,-5.384668in) a b\n"},
      {"dots not a number", "abc", "PageSize [283 425]\n", kLabel},
      {"setpagedevice line", "0", "<< /PageSize [283 425] /ImagingBBox null >> setpagedevice\n",
       kLabel},
      {"first line without PageSize", "0", "%!PS-Adobe-3.0\nPageSize [283 425]\n", kCopy},
      {"two leading PageSize lines", "0", "PageSize [100 200]\nPageSize [283 425]\n", kLabel},
      {"run ends at the first other line", "0",
       "PageSize [283 425]\n%%EndComments\nPageSize [100 200]\n", kLabel},
      {"last line without line feed", "0", "PageSize [100 200]\nPageSize [283 425]", kLabel},
      {"one number", "0", "PageSize [283]\n",
       "PSCOMMAND=cmd\nCMDARGV=-w283.000000 -h0.000000 1:0@1.0(-0.060000in,0.118110in) a b\n"},
      {"number after the bracket", "0", "PageSize [283] 425\n",
       "PSCOMMAND=cmd\nCMDARGV=-w283.000000 -h0.000000 1:0@1.0(-0.060000in,0.118110in) a b\n"},
      {"single precision", "0", "PageSize [175.7 85.05]\n",
       "PSCOMMAND=cmd\nCMDARGV=-w175.699997 -h85.050003 1:0@1.0(-0.060000in,-1.063140in) a b\n"},
      {"not a number is a size", "0", "PageSize [nan 10]\n",
       "PSCOMMAND=cmd\nCMDARGV=-wnan -h10.000000 1:0@1.0(-0.060000in,-0.020779in) a b\n"},
      {"empty first line", "0", "\nPageSize [283 425]\n", kCopy},
      {"empty file", "0", "", kCopy},
      {"no bracket", "0", "PageSize 283 425\n", kCopy},
      {"no closing bracket after the opening one", "0", "PageSize ] [283 425\n", kCopy},
      {"no numbers", "0", "PageSize [a4]\n", kCopy},
      {"both numbers 0", "0", "PageSize [0 0]\n", kCopy},
      // A line longer than any fixed buffer is one line: its size counts,
      // and a later piece of it does not end the run.
      {"long line with its size at the end", "0", "%%PageSize " + longFill + " [283 425]\n",
       kLabel},
      {"long line with PageSize at the end", "0",
       "PageSize [100 200]\n" + longFill + " PageSize [283 425]\n", kLabel},
      {"long line without PageSize", "0", longFill + "\nPageSize [283 425]\n", kCopy},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    std::string path = dir.Join("size");
    WriteFile(path, c.file);
    Outcome outcome = RunTool(TenArgs(c.dots, "cmd", "a", "b", path));
    EXPECT_EQ(c.out, outcome.out) << c.what;
    EXPECT_EQ("", outcome.err) << c.what;
    EXPECT_EQ(0, outcome.status) << c.what;
  }
}

TEST(PagefitTest, OtherThanTenArgumentsGiveNoOutput) {
  TempDir dir;
  std::string path = dir.Join("size");
  WriteFile(path, "PageSize [283 425]\n");
  std::vector<std::string> ten = TenArgs("0", "cmd", "a", "b", path);
  std::vector<std::string> nine(ten.begin() + 1, ten.end());
  std::vector<std::string> eleven = ten;
  eleven.push_back(path);
  for (const auto& args : {std::vector<std::string>{}, nine, eleven}) {
    Outcome outcome = RunTool(args);
    EXPECT_EQ("", outcome.out) << args.size() << " arguments";
    EXPECT_EQ("", outcome.err) << args.size() << " arguments";
    EXPECT_EQ(0, outcome.status) << args.size() << " arguments";
  }
}

TEST(PagefitTest, UnreadableFileGivesTheErrorLineOnly) {
  TempDir dir;
  // A folder opens as a stream but fails at its first read, as root too.
  // A FIFO would block the open or the read, and a device such as /dev/zero
  // answer without end: only a regular file is read.
  const std::string fifo = dir.Join("fifo");
  ASSERT_TRUE(MakeFileOfKind(FileKind::kFifo, fifo));
  for (const std::string& path : {dir.Join("missing"), dir.path(), fifo, std::string("/dev/zero"),
                                  std::string("/dev/null")}) {
    Outcome outcome = RunTool(TenArgs("0", "cmd", "a", "b", path));
    EXPECT_EQ("", outcome.out) << path;
    EXPECT_EQ("ERROR:pagefit terminates.\n", outcome.err) << path;
    EXPECT_EQ(0, outcome.status) << path;
  }
}

// A link in the size file's place is no file the filter wrote: it is not
// followed, even to a file that would give a size.
TEST(PagefitTest, ALinkIsNotFollowed) {
  TempDir dir;
  const std::string sized = dir.Join("sized");
  WriteFile(sized, "PageSize [283 425]\n");
  const std::string link = dir.Join("link");
  ASSERT_EQ(0, symlink(sized.c_str(), link.c_str()));
  EXPECT_EQ(kLabel, RunTool(TenArgs("0", "cmd", "a", "b", sized)).out);
  Outcome outcome = RunTool(TenArgs("0", "cmd", "a", "b", link));
  EXPECT_EQ("", outcome.out);
  EXPECT_EQ("ERROR:pagefit terminates.\n", outcome.err);
  EXPECT_EQ(0, outcome.status);
}

// Only the first MiB is read, and the answer is the one for a file that
// ends there: a line cut by the end still counts, and what follows it,
// however far, is never reached. A sparse file of 4 GiB thus costs what a
// small one does.
TEST(PagefitTest, OnlyTheFirstMiBIsRead) {
  constexpr off_t kMiB = 1024 * 1024;
  TempDir dir;
  const std::string path = dir.Join("size");
  static const struct {
    off_t laterLineAt;  // where "\nPageSize [1 1]\n" is written
    const char* answer;
  } kCases[] = {
      {kMiB - 40,
       "PSCOMMAND=cmd\nCMDARGV=-w1.000000 -h1.000000 1:0@1.0(-0.060000in,0.104221in) "
       "a b\n"},
      {kMiB, kLabel},
      {off_t{4} * 1024 * kMiB, kLabel},
  };
  for (const auto& c : kCases) {
    WriteFile(path, "PageSize [100 200]\nPageSize [283 425] ");
    ASSERT_EQ(0, truncate(path.c_str(), c.laterLineAt)) << c.laterLineAt;
    FILE* file = fopen(path.c_str(), "a");
    ASSERT_NE(nullptr, file);
    fputs("\nPageSize [1 1]\n", file);
    ASSERT_EQ(0, fclose(file));
    Outcome outcome = RunTool(TenArgs("0", "cmd", "a", "b", path));
    EXPECT_EQ(c.answer, outcome.out) << c.laterLineAt;
    EXPECT_EQ("", outcome.err) << c.laterLineAt;
  }
}

TEST(PagefitTest, LongArgumentsAreWrittenWhole) {
  TempDir dir;
  std::string sized = dir.Join("sized");
  WriteFile(sized, "PageSize [283 425]\n");
  std::string plain = dir.Join("plain");
  WriteFile(plain, "%!PS\n");
  const std::string command = "/usr/bin/" + std::string(5000, 'c');
  const std::string from = dir.Join(std::string(4000, 'f'));
  const std::string to = dir.Join(std::string(4000, 't'));

  Outcome outcome = RunTool(TenArgs("0", command, from, to, sized));
  EXPECT_EQ("PSCOMMAND=" + command +
                "\nCMDARGV=-w283.000000 -h425.000000 1:0@1.0(-0.060000in,-5.784668in) " + from +
                " " + to + "\n",
            outcome.out);
  EXPECT_EQ("", outcome.err);

  outcome = RunTool(TenArgs("0", command, from, to, plain));
  EXPECT_EQ("PSCOMMAND=cp\nCMDARGV=-f " + from + " " + to + "\n", outcome.out);
  EXPECT_EQ("", outcome.err);
}

TEST(PagefitTest, FailedWriteIsReported) {
  TempDir dir;
  std::string path = dir.Join("size");
  WriteFile(path, "PageSize [283 425]\n");
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(nullptr, full) << "/dev/full is needed to make the write fail";
  CapturedStream err;
  Argv argv({"pagefit", "1", "2", "3", "4", "5", "0", "cmd", "a", "b", path});
  EXPECT_EQ(0, RunPagefit(argv.argc(), argv.argv(), full, err.file()));
  fclose(full);
  EXPECT_EQ("ERROR:pagefit terminates.\n", err.Text());
}

}  // namespace
