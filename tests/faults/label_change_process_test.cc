// The built mediactl killed at every system call it makes while it adds a
// label, replaces one or removes one (from its first call into the tree on:
// FirstCallIntoTheTree), and made to fail at each step of the change: the label files show the
// label in all of them or in none, the next run (the same command, or one that changes nothing)
// finishes or clears what the killed run left, and a failure is named on standard error.
//
// The program runs under ptrace(2) (tests/support/syscall_trace.h). Its
// calls that flush files to disk are answered without being made: a killed
// process loses nothing the page cache holds, so they matter only to a
// power loss, which these tests do not make.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/model_tree.h"
#include "tests/support/syscall_trace.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kModel[] = "mk330";
constexpr char kProgram[] = "mediactl_mk330";
constexpr char kOldId[] = "KxL031E01E00001";
constexpr char kRecord[] = "kxlabels.commit";

using LabelFiles = std::map<TreeFile, std::string>;

// The label files with the label Old registered (and chosen as the media
// size) or not, and with a label of the help text's example size named
// name registered under id, when name is not empty.
LabelFiles Expected(bool withOld, const std::string& name = "", const std::string& id = "") {
  const std::string old = kOldId;
  LabelFiles files = {
      {TreeFile::kFuncFile, kSampleFuncFile},
      {TreeFile::kPaperInfFile, kSamplePaperInfFile},
      {TreeFile::kRcFile, "[mk330]\nCopies=1\nMediaSize=50x30\n"},
      {TreeFile::kImagingAreaFile, kSampleImagingAreaFile},
      {TreeFile::kPaperDimensionFile, kSamplePaperDimensionFile},
  };
  if (!name.empty()) {
    files[TreeFile::kFuncFile] += id + "/" + name + "\n";
  }
  if (withOld) {
    files[TreeFile::kFuncFile] += old + "/Old\n";
    files[TreeFile::kPaperInfFile] += old + "/Old:\t590\t354\n";
    files[TreeFile::kRcFile] = "[mk330]\nCopies=1\nMediaSize=" + old + "\n";
    files[TreeFile::kImagingAreaFile] += old + "\t:\t4.25\t8.50\t137.48\t76.54\n";
    files[TreeFile::kPaperDimensionFile] += old + "\t:\t141.73\t85.04\n";
  }
  if (!name.empty()) {
    files[TreeFile::kPaperInfFile] += id + "/" + name + ":\t318\t283\n";
    files[TreeFile::kImagingAreaFile] += id + "\t:\t4.25\t8.50\t80.79\t76.54\n";
    files[TreeFile::kPaperDimensionFile] += id + "\t:\t85.04\t85.04\n";
  }
  return files;
}

// Every case starts from the sample tree with Old registered.
ModelTree LayTree() {
  ModelTree tree(KX_TEST_ROOT, kModel, TreeSample::kLabelFiles);
  for (const auto& [file, text] : Expected(true)) tree.Write(file, text);
  return tree;
}

std::vector<std::string> AddArgs(const std::string& name) {
  return {"-P", "Q", "-n", name, "-w", "30",  "-h", "30",  "-g", "3.0",
          "-b", "3", "-t", "3",  "-r", "1.5", "-l", "1.5", "-S", "1"};
}

// A command and the label files it leaves when it is done; newId is the
// identifier of the label it registers, if any.
struct Command {
  const char* what;
  std::vector<std::string> args;
  std::string name;  // the label registered, or empty
  bool keepsOld;
  LabelFiles Done(const std::string& newId) const { return Expected(keepsOld, name, newId); }
};

// Names the command in the test's messages.
void PrintTo(const Command& command, std::ostream* os) { *os << command.what; }

const Command kCommands[] = {
    {"adding New", AddArgs("New"), "New", true},
    {"replacing Old", AddArgs("Old"), "Old", false},
    {"removing Old", {"-P", "Q", "-d", "Old"}, "", false},
};

// The identifier under which the function file lists name, or "".
std::string IdOf(const LabelFiles& files, const std::string& name) {
  std::vector<std::string> match;
  if (name.empty() ||
      !RegexSearch(files.at(TreeFile::kFuncFile), "(KxL[0-9A-F]{12})/" + name + "\n", &match)) {
    return "";
  }
  return match[1];
}

// The regular files of a folder, with contents and mode: what a killed run
// left, to be laid again for a second run that follows it.
using FolderFiles = std::map<std::string, std::pair<std::string, mode_t>>;

FolderFiles Capture(const std::string& folder) {
  FolderFiles files;
  for (const std::string& name : ListDir(folder)) {
    const std::string path = folder + "/" + name;
    if (FileType(path) == S_IFREG) files[name] = {ReadFile(path), FileMode(path)};
  }
  return files;
}

void Restore(const std::string& folder, const FolderFiles& files) {
  for (const std::string& name : ListDir(folder)) {
    const std::string path = folder + "/" + name;
    if (FileType(path) == S_IFREG && files.count(name) == 0) unlink(path.c_str());
  }
  for (const auto& [name, file] : files) {
    const std::string path = folder + "/" + name;
    unlink(path.c_str());
    WriteFile(path, file.first, file.second);
  }
}

ProcessResult RunNext(const std::vector<std::string>& args) {
  return RunTraced(KX_TEST_PROGRAM, kProgram, args, SkipFlushes).result;
}

class LabelChangeKillTest : public testing::TestWithParam<Command> {
 protected:
  void SetUp() override {
    std::string reason;
    if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  }
};

// Killed at every call, then followed by a run that changes nothing and,
// from the same state, by the same command: every file is as before or as
// the command leaves it, and nothing of the killed run is left.
TEST_P(LabelChangeKillTest, KilledAtEveryCallTheLabelIsInAllItsFilesOrInNone) {
  const Command& command = GetParam();
  const LabelFiles before = Expected(true);
  LayTree();
  const long first = FirstCallIntoTheTree(KX_TEST_PROGRAM, kProgram, command.args);
  ASSERT_LT(0, first);
  long calls = 0;
  for (long killAt = first;; ++killAt) {
    ModelTree tree = LayTree();
    const std::string inf = tree.Directory() + "/inf";
    const std::string records = inf + "/customtape";
    const TracedRun killed =
        RunTraced(KX_TEST_PROGRAM, kProgram, command.args, [killAt](const TracedCall& call) {
          if (call.index() == killAt) return TraceAction{TraceAction::kKill, 0};
          return SkipFlushes(call);
        });
    const std::string what = std::string(command.what) + ", killed at call " +
                             std::to_string(killAt) + " of " + std::to_string(killed.calls);
    if (!killed.killed) {
      // The run made fewer calls than that: it ran to its end.
      ASSERT_EQ(0, killed.result.status) << what << killed.result.err;
      const LabelFiles after = tree.ReadLabelFiles();
      EXPECT_EQ(command.Done(IdOf(after, command.name)), after) << what;
      EXPECT_TRUE(TemporaryFilesIn(inf).empty()) << what;
      calls = killAt - 1;
      break;
    }
    const FolderFiles leftInf = Capture(inf);
    const FolderFiles leftRecords = Capture(records);

    // A run that changes nothing finishes or gives up the killed change.
    ProcessResult next = RunNext({"-P", "Q", "-d", "Nothing"});
    EXPECT_EQ(0, next.status) << what;
    EXPECT_EQ("", next.out + next.err) << what;
    LabelFiles files = tree.ReadLabelFiles();
    if (files != before) {
      EXPECT_EQ(command.Done(IdOf(files, command.name)), files) << what;
    }
    EXPECT_TRUE(TemporaryFilesIn(inf).empty()) << what;
    EXPECT_TRUE(TemporaryFilesIn(records).empty()) << what;

    // The same command, from where the killed run left, does it whole.
    Restore(inf, leftInf);
    Restore(records, leftRecords);
    next = RunNext(command.args);
    EXPECT_EQ(0, next.status) << what;
    EXPECT_EQ("", next.out + next.err) << what;
    files = tree.ReadLabelFiles();
    EXPECT_EQ(command.Done(IdOf(files, command.name)), files) << what;
    EXPECT_TRUE(TemporaryFilesIn(inf).empty()) << what;
    EXPECT_TRUE(TemporaryFilesIn(records).empty()) << what;
    if (HasFatalFailure() || testing::Test::HasFailure()) break;
  }
  // A run that reaches the label files makes far more calls than the walk.
  EXPECT_LT(first + 100, calls);
  RecordProperty("calls", static_cast<int>(calls));
  RecordProperty("first", static_cast<int>(first));
}

INSTANTIATE_TEST_SUITE_P(Commands, LabelChangeKillTest, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<Command>& info) {
                           return std::string(info.param.args[2] == "-d" ? "Remove" : "Add") +
                                  info.param.name;
                         });

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether the call is the n-th of its name (counted by the caller) on a
// file whose path ends in end; a temporary file's name ends in ".kxnew-"
// and its token, which "*" stands for.
struct Step {
  const char* call;
  std::string file;  // the path below inf/, "." for the folder itself
  int occurrence;    // 1 for the first such call
};

bool Matches(const TracedCall& call, const Step& step, const std::string& inf) {
  if (call.Name() != step.call) return false;
  const std::string path = call.Path();
  const std::string file = step.file == "." ? inf : inf + "/" + step.file;
  if (EndsWith(step.file, "*")) {
    const std::string start = file.substr(0, file.size() - 1);
    return path.compare(0, start.size(), start) == 0 &&
           RegexMatch(path.substr(start.size()), "[0-9a-f]{16}");
  }
  return path == file;
}

TEST(LabelChangeFailureTest, AFailedStepIsNamedAndLeavesAllFilesOrNone) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  const Command& add = kCommands[0];
  const Command& remove = kCommands[2];
  const std::string func = "kxmk330func";
  const std::string noSpace = std::string(": ") + strerror(ENOSPC) + "\n";
  const std::string ioError = std::string(": ") + strerror(EIO) + "\n";
  enum Outcome {
    kUnchanged,  // the run fails, every file as it was
    kDecided,    // the run fails after the decision: the next run finishes it
    kDone,       // the run succeeds; the next run clears what it left
  };
  const struct {
    const char* step;
    const Command& command;
    Step fails;
    int error;
    Outcome outcome;
    const char* message;   // "<action> <file>", the start of the line on standard error
    size_t renamedBefore;  // kDecided: the files renamed before the failure
  } kCases[] = {
      // clang-format off
      // Preparing the new versions.
      {"prepare", add, {"openat", "ImagingArea.kxnew-*", 1}, ENOSPC, kUnchanged, "cannot replace ImagingArea", 0},
      {"prepare", add, {"write", "PaperDimension.kxnew-*", 1}, ENOSPC, kUnchanged, "cannot replace PaperDimension", 0},
      {"prepare", add, {"fsync", func + ".kxnew-*", 1}, EIO, kUnchanged, "cannot replace kxmk330func", 0},
      {"prepare", remove, {"write", "kxmk330rc.kxnew-*", 1}, ENOSPC, kUnchanged, "cannot replace kxmk330rc", 0},
      // Writing the record and making it durable. (The first open of the
      // record is the look for one that a run that died left.)
      {"record written", add, {"openat", kRecord, 2}, ENOSPC, kUnchanged, "cannot write kxlabels.commit", 0},
      {"record written", add, {"write", kRecord, 1}, ENOSPC, kUnchanged, "cannot write kxlabels.commit", 0},
      {"record written", add, {"fsync", kRecord, 1}, EIO, kUnchanged, "cannot write kxlabels.commit", 0},
      {"temporaries' names flushed", remove, {"fsync", ".", 1}, EIO, kUnchanged, "cannot write kxlabels.commit", 0},
      {"record written", remove, {"fsync", ".", 2}, EIO, kUnchanged, "cannot write kxlabels.commit", 0},
      // Each rename, in the order of the change.
      {"rename 1", add, {"renameat", func + ".kxnew-*", 1}, EIO, kDecided, "cannot replace kxmk330func", 0},
      {"rename 2", add, {"renameat", "paperinfmk330pt1.kxnew-*", 1}, EIO, kDecided, "cannot replace paperinfmk330pt1", 1},
      {"rename 3", add, {"renameat", "ImagingArea.kxnew-*", 1}, EIO, kDecided, "cannot replace ImagingArea", 2},
      {"rename 4", add, {"renameat", "PaperDimension.kxnew-*", 1}, EIO, kDecided, "cannot replace PaperDimension", 3},
      {"rename 3", remove, {"renameat", "kxmk330rc.kxnew-*", 1}, EIO, kDecided, "cannot replace kxmk330rc", 2},
      {"rename 5", remove, {"renameat", "PaperDimension.kxnew-*", 1}, EIO, kDecided, "cannot replace PaperDimension", 4},
      // After the renames: the folder's flush and the record's removal.
      {"renames flushed", add, {"fsync", ".", 3}, EIO, kDone, nullptr, 0},
      {"record removed", add, {"unlinkat", kRecord, 1}, EIO, kDone, nullptr, 0},
      {"record removed", remove, {"unlinkat", kRecord, 1}, EIO, kDone, nullptr, 0},
      // clang-format on
  };
  const LabelFiles before = Expected(true);
  for (const auto& c : kCases) {
    ModelTree tree = LayTree();
    const std::string inf = tree.Directory() + "/inf";
    const std::string what = std::string(c.step) + ": " + c.command.what + ", " + c.fails.call +
                             " " + c.fails.file + " fails";
    int seen = 0;
    const TracedRun run =
        RunTraced(KX_TEST_PROGRAM, kProgram, c.command.args, [&](const TracedCall& call) {
          if (Matches(call, c.fails, inf) && ++seen == c.fails.occurrence) {
            return TraceAction{TraceAction::kFail, c.error};
          }
          return SkipFlushes(call);
        });
    ASSERT_EQ(1, run.failed) << what << run.result.out << run.result.err;
    const bool removal = &c.command == &remove;
    const auto calls = tree.CompanionCalls();
    ASSERT_FALSE(calls.empty()) << what << run.result.out << run.result.err;
    std::string newId;
    for (const auto& call : calls) {
      if (call.size() == 29) newId = call.at(26);  // -specid
    }
    // Every file is prepared before the companion program hears of a new
    // label: a failure there leaves it told only of the removal.
    if (std::string(c.step) == "prepare") {
      EXPECT_EQ(1u, calls.size()) << what;
    }
    const LabelFiles done = c.command.Done(newId);
    const LabelFiles left = tree.ReadLabelFiles();
    if (c.outcome == kDone) {
      EXPECT_EQ(0, run.result.status) << what;
      EXPECT_EQ("", run.result.out + run.result.err) << what;
      EXPECT_EQ(done, left) << what;
    } else {
      EXPECT_EQ(255, run.result.status) << what;
      // A removal also gives the error's text on standard output, as it
      // always has.
      const std::string reasonText = strerror(c.error);
      EXPECT_EQ(removal ? reasonText + "\n" : "", run.result.out) << what;
      const std::string message = c.message;
      const size_t space = message.find(' ', message.find(' ') + 1);
      EXPECT_EQ(std::string(kProgram) + ": " + message.substr(0, space) + " " + inf + "/" +
                    message.substr(space + 1) + ": " + reasonText + "\n",
                run.result.err)
          << what;
      if (c.outcome == kUnchanged) {
        EXPECT_EQ(before, left) << what;
        EXPECT_TRUE(TemporaryFilesIn(inf).empty()) << what;
      } else {
        // The files before the failed rename are the new ones, the others
        // still the old; the record stays for the next run.
        size_t index = 0;
        for (TreeFile file : kLabelFiles) {
          if (file == TreeFile::kRcFile && before.at(file) == done.at(file)) continue;
          EXPECT_EQ(index < c.renamedBefore ? done.at(file) : before.at(file), left.at(file))
              << what << ": " << tree.Path(file);
          ++index;
        }
        EXPECT_TRUE(FileExists(inf + "/" + kRecord)) << what;
      }
    }
    // The next run finishes what the failed one decided and clears the
    // rest.
    const ProcessResult next = RunNext({"-P", "Q", "-d", "Nothing"});
    EXPECT_EQ(0, next.status) << what;
    EXPECT_EQ("", next.out + next.err) << what;
    EXPECT_EQ(c.outcome == kUnchanged ? before : done, tree.ReadLabelFiles()) << what;
    EXPECT_TRUE(TemporaryFilesIn(inf).empty()) << what;
    EXPECT_TRUE(TemporaryFilesIn(inf + "/customtape").empty()) << what;
  }
}

// The tape record comes before the label's change, on its own: the add
// goes on only once the record's name is on disk, or a power loss could
// leave the label without its record.
TEST(LabelChangeFailureTest, AFailedFlushOfTheRecordsFolderStopsTheAddBeforeTheLabelFiles) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  ModelTree tree = LayTree();
  const std::string records = tree.Directory() + "/inf/customtape";
  const std::string record = tree.RecordPath("New");
  const TracedRun run =
      RunTraced(KX_TEST_PROGRAM, kProgram, AddArgs("New"), [&records](const TracedCall& call) {
        if (call.Name() == "fsync" && call.Path() == records) {
          return TraceAction{TraceAction::kFail, EIO};
        }
        return SkipFlushes(call);
      });
  ASSERT_EQ(1, run.failed) << run.result.out << run.result.err;
  const std::string ioError = strerror(EIO);
  EXPECT_EQ(255, run.result.status);
  EXPECT_EQ("Error: cannot write " + record + ": " + ioError + "\n", run.result.out);
  EXPECT_EQ(std::string(kProgram) + ": cannot write " + record + ": " + ioError + "\n",
            run.result.err);
  EXPECT_EQ(Expected(true), tree.ReadLabelFiles());
  EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty());
  EXPECT_TRUE(TemporaryFilesIn(records).empty());
}

// A label run removes the temporary of a record that a killed run left by
// its one name, and lists no folder of records, which holds one record per
// label. Temporaries that earlier builds named after their record are left
// to the repair, which lists the folder.
TEST(LabelChangeFailureTest, ALabelRunRemovesTheRecordsTemporaryWithoutListingTheRecords) {
  std::string reason;
  if (!SyscallTracingWorks(&reason)) GTEST_SKIP() << reason;
  for (const Command& command : kCommands) {
    ModelTree tree = LayTree();
    const std::string records = tree.Directory() + "/inf/customtape";
    const std::string older = std::string("Old.bin.kxnew-") + "0123456789abcdef";
    WriteFile(records + "/" + kTapeRecordTemporary, "half", 0644);
    WriteFile(records + "/" + older, "", 0600);
    std::vector<std::string> listed;
    const TracedRun run =
        RunTraced(KX_TEST_PROGRAM, kProgram, command.args, [&listed](const TracedCall& call) {
          if (call.Name() == "getdents64") listed.push_back(call.Path());
          return SkipFlushes(call);
        });
    ASSERT_EQ(0, run.result.status) << command.what << run.result.out << run.result.err;
    for (const std::string& folder : listed) EXPECT_NE(records, folder) << command.what;
    EXPECT_EQ(std::vector<std::string>{older}, TemporaryFilesIn(records)) << command.what;
  }
}

}  // namespace
