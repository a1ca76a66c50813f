// The built mediactl in a hostile setting: a file-size limit below the size
// of the label's record, SIGCHLD ignored by the process that starts it,
// label names that hold control characters, tree files that are no regular
// files, and a line of 256 MiB under a limit on memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/label_entry.h"
#include "common/regular_file.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// Runs the built tool as mediactl_<model> with args; setup runs in the child
// just before the program starts.
ProcessResult RunMediactl(
    const std::string& model, const std::vector<std::string>& args,
    const std::function<void()>& setup = [] {}) {
  return RunProcess(KX_TEST_PROGRAM, "mediactl_" + model, args,
                    {.errorIntoOutput = false, .beforeStart = setup});
}

std::vector<std::string> AddArgs(const std::string& name, const std::string& width) {
  return {"-P", "RX-4410E", "-n", name, "-w", width, "-h", "30", "-S", "1"};
}

// Each test starts its own model afresh in the shared test root.
TEST(MediactlFaultsTest, RecordUnderAFileSizeLimitIsNeverCut) {
  ModelTree tree(KX_TEST_ROOT, "mk310", TreeSample::kLabelFiles);
  ASSERT_EQ(0, RunMediactl("mk310", AddArgs("Lab", "30")).status);
  const std::string record = tree.RecordPath("Lab");
  const std::string firstRecord = ReadFile(record);
  ASSERT_EQ(132u, firstRecord.size());
  const auto files = tree.ReadLabelFiles();
  const size_t calls = tree.CompanionCalls().size();

  // The limit lies below the record's 132 bytes; SIGXFSZ is at its default.
  auto limitFileSize = [] { LimitFileSize(100); };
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
    const std::string path = tree.RecordPath(c.name);
    EXPECT_EQ("Error: cannot write " + path + ": File too large\n", r.out) << c.what;
    EXPECT_EQ("mediactl_mk310: cannot write " + path + ": File too large\n", r.err) << c.what;
    EXPECT_EQ(firstRecord, ReadFile(record)) << c.what;
    EXPECT_EQ(std::vector<std::string>{"Lab.bin"}, ListDir(tree.Directory() + "/inf/customtape"))
        << c.what;
    EXPECT_EQ(files, tree.ReadLabelFiles()) << c.what;
    EXPECT_EQ(calls, tree.CompanionCalls().size()) << c.what;
  }
}

TEST(MediactlFaultsTest, IgnoredChildSignalDoesNotLoseTheCompanionsStatus) {
  // A parent that ignores SIGCHLD passes that on across exec.
  ModelTree tree(KX_TEST_ROOT, "mk320", TreeSample::kLabelFiles);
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
  ModelTree tree(KX_TEST_ROOT, "mk310", TreeSample::kLabelFiles);
  const std::string help = RunMediactl("mk310", {}).out;
  ASSERT_EQ(0u, help.rfind("=====", 0));
  const auto files = tree.ReadLabelFiles();

  // The refusal names the label, its control bytes shown as '?'.
  static const struct {
    const char* name;
    const char* shown;
  } kNames[] = {{"Two\nLines", "Two?Lines"},
                {"Tab\tName", "Tab?Name"},
                {"Back\r", "Back?"},
                {"\x1B[2J\x1B]0;x\x07", "?[2J?]0;x?"},
                {"Del\x7F", "Del?"}};
  for (const auto& [name, shown] : kNames) {
    ProcessResult r = RunMediactl("mk310", AddArgs(name, "30"));
    EXPECT_EQ(2, r.status) << name;
    EXPECT_EQ(help, r.out) << name;
    EXPECT_EQ(std::string("mediactl_mk310: -n ") + shown +
                  ": the label name must be 1 to 99 bytes, without '/' or control characters\n",
              r.err)
        << name;
    EXPECT_EQ(files, tree.ReadLabelFiles()) << name;
    EXPECT_TRUE(ListDir(tree.Directory() + "/inf/customtape").empty()) << name;
    EXPECT_TRUE(tree.CompanionCalls().empty()) << name;
  }
}

// A run that meets a FIFO or a device must not wait on it for ever, nor one
// that meets a damaged file spin: past these the child is stopped.
void BoundTime() {
  alarm(20);
  rlimit cpu{30, 30};
  setrlimit(RLIMIT_CPU, &cpu);
}

// Replacing a registered label while one of the five files is something
// other than a regular file: the run fails on that file with status 255,
// the text of its error and nothing of it replaced, read or followed.
void CheckForeignTreeFiles(FileKind kind) {
  const struct {
    FileKind kind;
    int error;
  } kErrors[] = {{FileKind::kFifo, EINVAL},
                 {FileKind::kSocket, ENXIO},
                 {FileKind::kFolder, EISDIR},
                 {FileKind::kLink, ELOOP},
                 {FileKind::kDevice, EINVAL}};
  int error = 0;
  for (const auto& e : kErrors) {
    if (e.kind == kind) error = e.error;
  }
  for (TreeFile file : kLabelFiles) {
    ModelTree tree(KX_TEST_ROOT, "mk310", TreeSample::kLabelFiles);
    ASSERT_EQ(0, RunMediactl("mk310", AddArgs("Lab", "30")).status);
    const std::string secret = tree.root() + "secret";
    WriteFile(secret, "root only\n", 0600);
    const std::string path = tree.Path(file);
    if (!MakeFileOfKind(kind, path, secret)) GTEST_SKIP() << "making a device node needs root";
    const mode_t type = FileType(path);

    ProcessResult r = RunMediactl("mk310", AddArgs("Lab", "30"), BoundTime);
    const std::string what = std::string(KindName(kind)) + " as " + path;
    EXPECT_EQ(255, r.status) << what;
    // A failure inside the registration prints nothing; one in the removal
    // before it prints the error's text.
    EXPECT_TRUE(r.out.empty() || r.out == std::string(strerror(error)) + "\n") << what << r.out;
    EXPECT_EQ(type, FileType(path)) << what;
    EXPECT_EQ("root only\n", ReadFile(secret)) << what;
    EXPECT_EQ(0600u, FileMode(secret)) << what;
    for (TreeFile other : kLabelFiles) {
      if (other == file) continue;
      EXPECT_EQ(std::string::npos, ReadFile(tree.Path(other)).find("root only")) << what;
    }
    EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty()) << what;
  }
}

TEST(MediactlFaultsTest, TreeFileThatIsAFifo) { CheckForeignTreeFiles(FileKind::kFifo); }
TEST(MediactlFaultsTest, TreeFileThatIsASocket) { CheckForeignTreeFiles(FileKind::kSocket); }
TEST(MediactlFaultsTest, TreeFileThatIsAFolder) { CheckForeignTreeFiles(FileKind::kFolder); }
TEST(MediactlFaultsTest, TreeFileThatIsALinkOutOfTheTree) {
  CheckForeignTreeFiles(FileKind::kLink);
}
TEST(MediactlFaultsTest, TreeFileThatIsADevice) { CheckForeignTreeFiles(FileKind::kDevice); }

// Lines of the file that are neither lines it had nor lines of the label:
// what a run may leave is the file as it was or complete.
std::vector<std::string> ForeignLines(const std::string& before, const std::string& after,
                                      const std::string& oldId) {
  std::vector<std::string> foreign;
  size_t start = 0;
  while (start < after.size()) {
    size_t end = after.find('\n', start);
    end = end == std::string::npos ? after.size() : end + 1;
    const std::string line = after.substr(start, end - start);
    const bool known = before.find(line) != std::string::npos || line.find("KxL") == 0 ||
                       line == "MediaSize=50x30\n";
    if (!known || line.back() != '\n') foreign.push_back(line);
    start = end;
  }
  // Nothing but the old label's lines may be gone.
  start = 0;
  while (start < before.size()) {
    size_t end = before.find('\n', start);
    end = end == std::string::npos ? before.size() : end + 1;
    const std::string line = before.substr(start, end - start);
    if (line.find(oldId) == std::string::npos && after.find(line) == std::string::npos) {
      foreign.push_back("lost: " + line);
    }
    start = end;
  }
  return foreign;
}

TEST(MediactlFaultsTest, LineOf256MiBUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  constexpr off_t kLine = off_t{256} << 20;
  auto limitMemory = [] {
    BoundTime();
    rlimit memory{160u << 20, 160u << 20};
    if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(126);
  };
  for (TreeFile file : kLabelFiles) {
    ModelTree tree(KX_TEST_ROOT, "mk310", TreeSample::kLabelFiles);
    ASSERT_EQ(0, RunMediactl("mk310", AddArgs("Old", "30")).status);
    const auto before = tree.ReadLabelFiles();
    const std::string funcBefore = before.at(TreeFile::kFuncFile);
    const size_t at = funcBefore.find("/Old\n");
    ASSERT_NE(std::string::npos, at);
    const std::string oldId = funcBefore.substr(at - kLabelIdLength, kLabelIdLength);

    // A hole of 256 MiB and a line feed: a few KiB of disk.
    const std::string path = tree.Path(file);
    const off_t size = static_cast<off_t>(before.at(file).size());
    ASSERT_EQ(0, truncate(path.c_str(), size + kLine));
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(1, write(fd, "\n", 1));
    close(fd);

    ProcessResult r = RunMediactl("mk310", AddArgs("Old", "30"), limitMemory);
    const std::string what = path;
    EXPECT_TRUE(r.status == 0 || r.status == 255) << what << ": status " << r.status;
    EXPECT_TRUE(r.out.empty() || r.out == std::string(strerror(kLineTooLongError)) + "\n")
        << what << r.out;
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(size + kLine + 1, st.st_size) << what;
    for (TreeFile other : kLabelFiles) {
      if (other == file) continue;
      EXPECT_TRUE(ForeignLines(before.at(other), ReadFile(tree.Path(other)), oldId).empty())
          << what << " left " << tree.Path(other) << " half written:\n"
          << ReadFile(tree.Path(other));
    }
    EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty()) << what;
    unlink(path.c_str());
  }
}

}  // namespace
