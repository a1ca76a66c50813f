// Runs pagefit's answers as a filter script does, on a small label-sized
// PostScript job: the rearrangement answer through the real pstops, checked
// in the DSC comments it writes and with Ghostscript's bbox device at the
// label's size, and the copy answer through cp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// A label of 283 by 425 points, the marks 20 points inside each edge.
constexpr double kWidth = 283;
constexpr double kLength = 425;
constexpr double kInset = 20;
constexpr char kJob[] =
    "%!PS-Adobe-3.0\n"
    "%%BoundingBox: 0 0 283 425\n"
    "%%Pages: 1\n"
    "%%EndComments\n"
    "%%BeginProlog\n"
    "%%EndProlog\n"
    "%%BeginSetup\n"
    "%%EndSetup\n"
    "%%Page: 1 1\n"
    "newpath 20 20 moveto 263 20 lineto 263 405 lineto 20 405 lineto closepath fill\n"
    "showpage\n"
    "%%Trailer\n"
    "%%EOF\n";

// The full path of name in $PATH, or "" when it is not there.
std::string FindProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool ToNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// The answer's command and its arguments split at blanks, as the filter
// script's unquoted expansion of CMDARGV splits them.
struct Command {
  std::string name;
  std::vector<std::string> args;
};

Command AskPagefit(const std::string& dots, const std::string& from, const std::string& to,
                   const std::string& sizeFile, std::string* answer) {
  ProcessResult result =
      RunProcess(KX_TEST_PROGRAM, "pagefit",
                 {"job1", "host", "user", "queue", "title", dots, "pstops", from, to, sizeFile});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.err);
  *answer = result.out;
  Command command;
  std::istringstream lines(result.out);
  std::string line;
  if (std::getline(lines, line) && line.rfind("PSCOMMAND=", 0) == 0) {
    command.name = line.substr(10);
  }
  if (std::getline(lines, line) && line.rfind("CMDARGV=", 0) == 0) {
    command.args = Words(line.substr(8));
  }
  return command;
}

// The two numbers before each "translate" in text.
std::vector<std::pair<double, double>> Translations(const std::string& text) {
  std::vector<std::pair<double, double>> found;
  std::vector<std::string> words = Words(text);
  for (size_t i = 2; i < words.size(); ++i) {
    double x;
    double y;
    if (words[i] == "translate" && ToNumber(words[i - 2], &x) && ToNumber(words[i - 1], &y)) {
      found.emplace_back(x, y);
    }
  }
  return found;
}

// The numbers after the first line that starts with key, or none.
std::vector<double> NumbersAfter(const std::string& text, const std::string& key) {
  std::vector<double> numbers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) != 0) continue;
    for (const std::string& word : Words(line.substr(key.size()))) {
      double value;
      if (ToNumber(word, &value)) numbers.push_back(value);
    }
    break;
  }
  return numbers;
}

class PagefitPstopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (dir_.path().find_first_of(" \t\n") != std::string::npos) {
      GTEST_SKIP() << "the scratch folder " << dir_.path()
                   << " holds a blank, which the filter script's word splitting cannot pass";
    }
    job_ = dir_.Join("job.ps");
    result_ = dir_.Join("result.ps");
    WriteFile(job_, kJob);
  }

  TempDir dir_;
  std::string job_;
  std::string result_;
};

TEST_F(PagefitPstopsTest, PstopsFitsThePageOntoTheLabel) {
  const std::string pstops = FindProgram("pstops");
  const std::string gs = FindProgram("gs");
  if (pstops.empty() || gs.empty()) {
    GTEST_SKIP() << "needs pstops (Debian package psutils) and gs (Debian package ghostscript) "
                    "in PATH";
  }
  const std::string sizeFile = dir_.Join("setup.ps");
  WriteFile(sizeFile, "<< /PageSize [283 425] >> setpagedevice\n");
  // The label's length in printer dots: the job's page then ends up 3 mm up.
  char dots[32];
  snprintf(dots, sizeof dots, "%f", kLength / 72 * 300);

  std::string answer;
  Command command = AskPagefit(dots, job_, result_, sizeFile, &answer);
  ASSERT_EQ(
      "PSCOMMAND=pstops\nCMDARGV=-w283.000000 -h425.000000 "
      "1:0@1.0(-0.060000in,0.118110in) " +
          job_ + " " + result_ + "\n",
      answer);
  ASSERT_EQ("pstops", command.name);

  ProcessResult run = RunProcess(FindProgram(command.name), command.name, command.args);
  ASSERT_EQ(0, run.status) << "pstops said: " << run.err;
  const std::string output = ReadFile(result_);

  std::vector<double> media = NumbersAfter(output, "%%DocumentMedia:");
  ASSERT_GE(media.size(), 2u) << "no %%DocumentMedia with a size in:\n" << output;
  EXPECT_NEAR(kWidth, media[0], 0.5);
  EXPECT_NEAR(kLength, media[1], 0.5);

  // The page is moved by the answer's offsets, -0.06 in and 0.118110 in.
  const double dx = -0.06 * 72;
  const double dy = 0.118110 * 72;
  size_t page = output.find("\n%%Page:");
  ASSERT_NE(std::string::npos, page) << output;
  std::vector<std::pair<double, double>> moves = Translations(output.substr(page));
  ASSERT_EQ(1u, moves.size()) << output;
  EXPECT_NEAR(dx, moves[0].first, 0.001);
  EXPECT_NEAR(dy, moves[0].second, 0.001);
  EXPECT_NEAR(3 / 25.4 * 72, moves[0].second, 0.01) << "3 mm up";

  // The bbox device keeps only marks on the page, so the whole mark found
  // where the move puts it shows that the job lands on the label.
  ProcessResult box = RunProcess(gs, "gs",
                                 {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox",
                                  "-dDEVICEWIDTHPOINTS=283", "-dDEVICEHEIGHTPOINTS=425", result_});
  ASSERT_EQ(0, box.status) << box.err;
  std::vector<double> bbox = NumbersAfter(box.out + box.err, "%%HiResBoundingBox:");
  ASSERT_EQ(4u, bbox.size()) << box.out << box.err;
  EXPECT_NEAR(kInset + dx, bbox[0], 0.1);
  EXPECT_NEAR(kInset + dy, bbox[1], 0.1);
  EXPECT_NEAR(kWidth - kInset + dx, bbox[2], 0.1);
  EXPECT_NEAR(kLength - kInset + dy, bbox[3], 0.1);
  EXPECT_GE(bbox[0], 0);
  EXPECT_GE(bbox[1], 0);
  EXPECT_LE(bbox[2], kWidth);
  EXPECT_LE(bbox[3], kLength);
}

TEST_F(PagefitPstopsTest, CopyAnswerCopiesTheJob) {
  const std::string sizeFile = dir_.Join("setup.ps");
  WriteFile(sizeFile, "%!PS-Adobe-3.0\n<< /PageSize [283 425] >> setpagedevice\n");

  std::string answer;
  Command command = AskPagefit("1770.833333", job_, result_, sizeFile, &answer);
  ASSERT_EQ("PSCOMMAND=cp\nCMDARGV=-f " + job_ + " " + result_ + "\n", answer);
  const std::string cp = FindProgram(command.name);
  ASSERT_NE("", cp) << "cp is not in PATH";

  ProcessResult run = RunProcess(cp, command.name, command.args);
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(kJob, ReadFile(result_));
}

}  // namespace
