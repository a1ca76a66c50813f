// The built mediactl in a hostile setting: a file-size limit below the size
// of the label's record, SIGCHLD ignored by the process that starts it, and
// label names that hold control characters.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/mediactl/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// Each test has a model of its own in the shared test root, started afresh.
ModelTree FreshTree(const std::string& model) {
  std::filesystem::remove_all(ModelDirectory(KX_TEST_ROOT, model));
  return ModelTree(KX_TEST_ROOT, model);
}

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// Runs the built tool as mediactl_<model> with args; setup runs in the child
// just before the program starts. The output goes through pipes, which no
// file-size limit applies to; the tool's messages are short enough for the
// pipes to hold them until it has ended.
ProcessResult RunMediactl(
    const std::string& model, const std::vector<std::string>& args,
    const std::function<void()>& setup = [] {}) {
  ProcessResult result;
  std::vector<std::string> all = {"mediactl_" + model};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    setup();
    execv(KX_TEST_PROGRAM, argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Drain(outPipe[0]);
  result.err = Drain(errPipe[0]);
  return result;
}

std::vector<std::string> AddArgs(const std::string& name, const std::string& width) {
  return {"-P", "RX-4410E", "-n", name, "-w", width, "-h", "30", "-S", "1"};
}

TEST(MediactlFaultsTest, RecordUnderAFileSizeLimitIsNeverCut) {
  ModelTree tree = FreshTree("mk310");
  ASSERT_EQ(0, RunMediactl("mk310", AddArgs("Lab", "30")).status);
  const std::string record = CustomTapeRecordPath(tree.root(), "mk310", "Lab");
  const std::string firstRecord = ReadFile(record);
  ASSERT_EQ(132u, firstRecord.size());
  const auto files = tree.ReadLabelFiles();
  const size_t calls = tree.CompanionCalls().size();

  // The limit lies below the record's 132 bytes; SIGXFSZ is at its default.
  auto limitFileSize = [] {
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  };
  const struct {
    const char* what;
    const char* name;
  } kCases[] = {
      {"replacing the record of a label", "Lab"},
      {"a new label", "New"},
  };
  for (const auto& c : kCases) {
    ProcessResult r = RunMediactl("mk310", AddArgs(c.name, "40"), limitFileSize);
    EXPECT_EQ(255, r.status) << c.what;
    EXPECT_EQ("Error: cannot write " + CustomTapeRecordPath(tree.root(), "mk310", c.name) +
                  ": File too large\n",
              r.out)
        << c.what;
    EXPECT_EQ("", r.err) << c.what;
    EXPECT_EQ(firstRecord, ReadFile(record)) << c.what;
    EXPECT_EQ(std::vector<std::string>{"Lab.bin"}, ListDir(tree.Directory() + "/inf/customtape"))
        << c.what;
    EXPECT_EQ(files, tree.ReadLabelFiles()) << c.what;
    EXPECT_EQ(calls, tree.CompanionCalls().size()) << c.what;
  }
}

TEST(MediactlFaultsTest, IgnoredChildSignalDoesNotLoseTheCompanionsStatus) {
  // A parent that ignores SIGCHLD passes that on across exec.
  ModelTree tree = FreshTree("mk320");
  ProcessResult r = RunMediactl("mk320", AddArgs("Lab", "30"), [] { signal(SIGCHLD, SIG_IGN); });
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(2u, tree.CompanionCalls().size());
  EXPECT_NE(std::string::npos, ReadFile(tree.Path(TreeFile::kFuncFile)).find("/Lab\n"));

  r = RunMediactl("mk320", {"-P", "RX-4410E", "-d", "Lab"}, [] { signal(SIGCHLD, SIG_IGN); });
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(kSampleFuncFile, ReadFile(tree.Path(TreeFile::kFuncFile)));
}

TEST(MediactlFaultsTest, LabelNameWithAControlCharacterIsRefused) {
  // Each label is one line of the label files: a line feed in its name
  // would split its lines and leave a label no removal can find. The other
  // control characters would reach the terminal of whoever lists labels.
  ModelTree tree = FreshTree("mk310");
  const std::string help = RunMediactl("mk310", {}).out;
  ASSERT_EQ(0u, help.rfind("=====", 0));
  const auto files = tree.ReadLabelFiles();

  for (const char* name : {"Two\nLines", "Tab\tName", "Back\r", "\x1B[2J\x1B]0;x\x07", "Del\x7F"}) {
    ProcessResult r = RunMediactl("mk310", AddArgs(name, "30"));
    EXPECT_EQ(0, r.status) << name;
    EXPECT_EQ(help, r.out) << name;
    EXPECT_EQ("", r.err) << name;
    EXPECT_EQ(files, tree.ReadLabelFiles()) << name;
    EXPECT_TRUE(ListDir(tree.Directory() + "/inf/customtape").empty()) << name;
    EXPECT_TRUE(tree.CompanionCalls().empty()) << name;
  }
}

}  // namespace
