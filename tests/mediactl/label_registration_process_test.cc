// The built mediactl adding and removing label formats as its own process:
// end to end with a scripted companion, many runs on one model at once,
// failures that change no file, and a file-size limit that makes a file of
// the change fail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <sstream>

#include "tests/mediactl/help_example_registration.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// Only the name varies, so every label made from these arguments has the same size part in its
// identifier: width 30 is 1E in two hexadecimal digits and length 30 is 01E in three.
std::vector<std::string> HelpExampleArgs(const std::string& name) {
  return {"-P", "RX-4410E", "-n", name, "-w", "30",  "-h", "30",  "-g", "3.0",
          "-b", "3",        "-t", "3",  "-r", "1.5", "-l", "1.5", "-S", "1"};
}

// The line ends are dropped, and a final newline adds no empty entry, so the size of the result is
// the number of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test has a model of its own in the shared test root, started afresh.
TEST(LabelRegistrationProcessTest, AddReplaceAndRemoveEndToEnd) {
  ModelTree tree(KX_TEST_ROOT, "mk360wl", TreeSample::kLabelFiles);
  ProcessResult r = RunProcess(KX_TEST_PROGRAM, "mediactl_mk360wl", HelpExampleArgs("Papar_Name"));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_TRUE(FileExists(tree.RecordPath("Papar_Name")));

  auto files = tree.ReadLabelFiles();
  std::vector<std::string> match;
  ASSERT_TRUE(
      RegexSearch(files[TreeFile::kFuncFile], "(KxL0A1E01E[0-9A-F]{5})/Papar_Name\n", &match));
  const std::string id = match[1];
  EXPECT_EQ(kSampleFuncFile + id + "/Papar_Name\n", files[TreeFile::kFuncFile]);
  EXPECT_EQ(kSamplePaperInfFile + id + "/Papar_Name:\t318\t283\n", files[TreeFile::kPaperInfFile]);
  EXPECT_EQ(kSampleImagingAreaFile + id + "\t:\t4.25\t8.50\t80.79\t76.54\n",
            files[TreeFile::kImagingAreaFile]);
  EXPECT_EQ(kSamplePaperDimensionFile + id + "\t:\t85.04\t85.04\n",
            files[TreeFile::kPaperDimensionFile]);

  const std::string program = tree.Path(TreeFile::kCompanion);
  const std::vector<std::vector<std::string>> calls = {
      {program, "-P", "RX-4410E", "-d", "Papar_Name", "-show", "1"},
      HelpExampleRegistration(program, id)};
  EXPECT_EQ(calls, tree.CompanionCalls());

  // Adding the name again replaces the label; chosen as media size, its
  // removal puts the standard size back.
  r = RunProcess(KX_TEST_PROGRAM, "mediactl_mk360wl", HelpExampleArgs("Papar_Name"));
  EXPECT_EQ(0, r.status);
  files = tree.ReadLabelFiles();
  ASSERT_TRUE(
      RegexSearch(files[TreeFile::kPaperInfFile], "(KxL0A1E01E[0-9A-F]{5})/Papar_Name:", &match));
  const std::string newId = match[1];
  EXPECT_EQ(kSampleFuncFile + newId + "/Papar_Name\n", files[TreeFile::kFuncFile]);
  EXPECT_EQ(kSamplePaperInfFile + newId + "/Papar_Name:\t318\t283\n",
            files[TreeFile::kPaperInfFile]);
  WriteFile(tree.Path(TreeFile::kRcFile), "[mk360wl]\nMediaSize=" + newId + "\n");

  r = RunProcess(KX_TEST_PROGRAM, "mediactl_mk360wl", {"-P", "RX-4410E", "-d", "Papar_Name"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  files = tree.ReadLabelFiles();
  EXPECT_EQ(kSampleFuncFile, files[TreeFile::kFuncFile]);
  EXPECT_EQ(kSamplePaperInfFile, files[TreeFile::kPaperInfFile]);
  EXPECT_EQ("[mk360wl]\nMediaSize=50x30\n", files[TreeFile::kRcFile]);
  EXPECT_EQ(kSampleImagingAreaFile, files[TreeFile::kImagingAreaFile]);
  EXPECT_EQ(kSamplePaperDimensionFile, files[TreeFile::kPaperDimensionFile]);
  EXPECT_EQ(5u, tree.CompanionCalls().size());

  // A name never registered: the companion runs, nothing changes, status 0.
  r = RunProcess(KX_TEST_PROGRAM, "mediactl_mk360wl", {"-P", "RX-4410E", "-d", "Papar_Name"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(files, tree.ReadLabelFiles());
  EXPECT_EQ(6u, tree.CompanionCalls().size());
  EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty());
}

TEST(LabelRegistrationProcessTest, FailuresEndWith255AndChangeNoFile) {
  const std::string model = std::string(KX_TEST_ROOT) + "rx4420c/";
  const std::string inf = model + "inf/";
  const std::string noFile = ": No such file or directory\n";
  // A companion program that fails is named on standard error with how it
  // ended.
  const std::string companion = "mediactl_rx4420c: " + model + "lpd/kxpapertoolcups: ";
  const struct {
    int removeStatus;
    int addStatus;
    const char* missing;  // a file of the model's tree taken away, or nullptr
    std::vector<std::string> args;
    size_t calls;  // of the companion program
    std::string out;
    std::string err;
  } kCases[] = {
      // The companion fails in the removal step of an add request...
      {1, 0, nullptr, HelpExampleArgs("New"), 1, "", companion + "exited with status 1\n"},
      {kCompanionKillsItself, 0, nullptr, HelpExampleArgs("New"), 1, "",
       companion + "killed by signal 9 (SIGKILL)\n"},
      // ...or inside the registration.
      {0, 1, nullptr, HelpExampleArgs("New"), 2, "", companion + "exited with status 1\n"},
      {0, kCompanionKillsItself, nullptr, HelpExampleArgs("New"), 2, "",
       companion + "killed by signal 9 (SIGKILL)\n"},
      {2, 0, nullptr, {"-P", "Q", "-d", "Old"}, 1, "", companion + "exited with status 2\n"},
      // ...or cannot be started at all.
      {0, 0, "lpd/kxpapertoolcups", HelpExampleArgs("New"), 0, "",
       "mediactl_rx4420c: cannot start " + model + "lpd/kxpapertoolcups" + noFile},
      {0,
       0,
       "lpd/kxpapertoolcups",
       {"-P", "Q", "-d", "Old"},
       0,
       "",
       "mediactl_rx4420c: cannot start " + model + "lpd/kxpapertoolcups" + noFile},
      // A file failure in the removal gives the system's text of it on
      // standard output; every file failure is named on standard error.
      // Every file of an add is prepared before the companion program hears
      // of the new label: it has heard only of the removal.
      {0,
       0,
       "inf/kxrx4420crc",
       {"-P", "Q", "-d", "Old"},
       1,
       "No such file or directory\n",
       "mediactl_rx4420c: cannot replace " + inf + "kxrx4420crc" + noFile},
      {0, 0, "inf/kxrx4420crc", HelpExampleArgs("Old"), 1, "No such file or directory\n",
       "mediactl_rx4420c: cannot replace " + inf + "kxrx4420crc" + noFile},
      {0, 0, "inf/ImagingArea", HelpExampleArgs("New"), 1, "",
       "mediactl_rx4420c: cannot replace " + inf + "ImagingArea" + noFile},
  };
  for (const auto& c : kCases) {
    ModelTree tree(KX_TEST_ROOT, "rx4420c", TreeSample::kLabelFiles);
    const std::string id = "KxL031E01E00001";
    WriteFile(tree.Path(TreeFile::kFuncFile), kSampleFuncFile + id + "/Old\n");
    WriteFile(tree.Path(TreeFile::kPaperInfFile), kSamplePaperInfFile + id + "/Old:\t1\t1\n");
    tree.WriteCompanion(c.removeStatus, c.addStatus);
    if (c.missing != nullptr) unlink((model + c.missing).c_str());
    const auto before = tree.ReadLabelFiles();
    ProcessResult r = RunProcess(KX_TEST_PROGRAM, "mediactl_rx4420c", c.args);
    const std::string what = c.args[2] + " " + std::to_string(c.removeStatus) + " " +
                             std::to_string(c.addStatus) + " " + (c.missing ? c.missing : "");
    EXPECT_EQ(255, r.status) << what;
    EXPECT_EQ(c.out, r.out) << what;
    EXPECT_EQ(c.err, r.err) << what;
    EXPECT_EQ(before, tree.ReadLabelFiles()) << what;
    EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty()) << what;
    const auto calls = tree.CompanionCalls();
    EXPECT_EQ(c.calls, calls.size()) << what;
    if (!calls.empty()) {
      EXPECT_EQ("-d", calls.at(0).at(3)) << what;
    }
    // An add leaves the label's record, which is written first.
    EXPECT_EQ(c.args[2] == "-n", FileExists(tree.RecordPath(c.args[3]))) << what;
  }
}

// The companion program accepts the removal of the earlier label but
// refuses the new one: the files lose the earlier label as its side did.
TEST(LabelRegistrationProcessTest, RefusedNewLabelStillRemovesTheEarlierOne) {
  ModelTree tree(KX_TEST_ROOT, "rx4420c", TreeSample::kLabelFiles);
  const std::string id = "KxL031E01E00001";
  WriteFile(tree.Path(TreeFile::kFuncFile), kSampleFuncFile + id + "/Old\n");
  WriteFile(tree.Path(TreeFile::kPaperInfFile), kSamplePaperInfFile + id + "/Old:\t1\t1\n");
  WriteFile(tree.Path(TreeFile::kImagingAreaFile), kSampleImagingAreaFile + id + "\t:\t1\n");
  WriteFile(tree.Path(TreeFile::kRcFile), "[rx4420c]\nMediaSize=" + id + "\n");
  tree.WriteCompanion(0, 1);
  ProcessResult r = RunProcess(KX_TEST_PROGRAM, "mediactl_rx4420c", HelpExampleArgs("Old"));
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("mediactl_rx4420c: " + tree.Path(TreeFile::kCompanion) + ": exited with status 1\n",
            r.err);
  const std::map<TreeFile, std::string> expected = {
      {TreeFile::kFuncFile, kSampleFuncFile},
      {TreeFile::kPaperInfFile, kSamplePaperInfFile},
      {TreeFile::kRcFile, "[rx4420c]\nMediaSize=50x30\n"},
      {TreeFile::kImagingAreaFile, kSampleImagingAreaFile},
      {TreeFile::kPaperDimensionFile, kSamplePaperDimensionFile},
  };
  EXPECT_EQ(expected, tree.ReadLabelFiles());
  EXPECT_EQ(2u, tree.CompanionCalls().size());
  EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty());
}

TEST(LabelRegistrationProcessTest, ManyRunsAtOnceLeaveASerialResult) {
  constexpr int kRuns = 16;
  ModelTree tree(KX_TEST_ROOT, "mk330", TreeSample::kLabelFiles);
  // kRuns labels registered before, the settings choosing one of them.
  std::string funcFile = kSampleFuncFile;
  std::string paperInf = kSamplePaperInfFile;
  std::string imagingArea = kSampleImagingAreaFile;
  std::string paperDimension = kSamplePaperDimensionFile;
  for (int i = 0; i < kRuns; ++i) {
    // Exactly enough room: 3 letters, 2 length digits, 5 size digits and 5 number digits make 15
    // characters, plus the null.
    char id[16];
    // The length digits must match the name or the label would not be found: old0 to old9 have 4
    // bytes, old10 to old15 have 5.
    snprintf(id, sizeof id, "KxL%02X1E01E%05X", i < 10 ? 4 : 5, i);
    std::string name = "old" + std::to_string(i);
    funcFile += std::string(id) + "/" + name + "\n";
    paperInf += std::string(id) + "/" + name + ":\t318\t283\n";
    imagingArea += std::string(id) + "\t:\t4.25\t8.50\t80.79\t76.54\n";
    paperDimension += std::string(id) + "\t:\t85.04\t85.04\n";
  }
  WriteFile(tree.Path(TreeFile::kFuncFile), funcFile);
  WriteFile(tree.Path(TreeFile::kPaperInfFile), paperInf);
  WriteFile(tree.Path(TreeFile::kImagingAreaFile), imagingArea);
  WriteFile(tree.Path(TreeFile::kPaperDimensionFile), paperDimension);
  // This is the identifier of old3, so the run that removes old3 also has to reset the media size,
  // while other runs work on the same model.
  WriteFile(tree.Path(TreeFile::kRcFile), "[mk330]\nMediaSize=KxL041E01E00003\n");
  WriteFile(tree.Path(TreeFile::kCompanion), "#!/bin/sh\nexit 0\n", 0755);

  // With standard error sent into the output, the one check for an empty string covers both.
  const ProcessOptions mergedOutput{.errorIntoOutput = true, .beforeStart = {}};
  std::vector<std::unique_ptr<Process>> runs;
  // All processes are started before the first is waited for, additions and removals alternating,
  // so that they compete for the same files.
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(std::make_unique<Process>(KX_TEST_PROGRAM, "mediactl_mk330",
                                             HelpExampleArgs("new" + std::to_string(i)),
                                             mergedOutput));
    runs.push_back(std::make_unique<Process>(
        KX_TEST_PROGRAM, "mediactl_mk330",
        std::vector<std::string>{"-P", "Q", "-d", "old" + std::to_string(i)}, mergedOutput));
  }
  for (const auto& run : runs) {
    const ProcessResult r = run->Wait();
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
  }

  // Exactly the new labels remain, each once and under one identifier in
  // all four files, after the lines that were there before them.
  auto files = tree.ReadLabelFiles();
  std::set<std::string> names;
  const std::vector<std::string> funcLines = Lines(files[TreeFile::kFuncFile]);
  // The sample has 4 lines. Stopping here on a shorter file keeps the iterators below within
  // range.
  ASSERT_EQ(4u + kRuns, funcLines.size());
  EXPECT_EQ(Lines(kSampleFuncFile),
            std::vector<std::string>(funcLines.begin(), funcLines.begin() + 4));
  // Filled from the function file, then used as the reference for the other three files.
  std::map<std::string, std::string> nameOfId;
  for (size_t i = 4; i < funcLines.size(); ++i) {
    std::vector<std::string> m;
    ASSERT_TRUE(RegexMatch(funcLines[i], "(KxL0[45]1E01E[0-9A-F]{5})/(new\\d+)", &m))
        << funcLines[i];
    // Names of equal length give identifiers that differ only in the five clock digits, so two
    // runs using the same clock value would show up here as a failed insertion.
    EXPECT_TRUE(nameOfId.emplace(m[1], m[2]).second) << "identifier twice: " << m[1];
    names.insert(m[2]);
  }
  // There are kRuns appended lines, so kRuns different names mean that none is missing or doubled.
  EXPECT_EQ(static_cast<size_t>(kRuns), names.size());

  // These files repeat the identifier, but only the first also holds the name. The empty group in
  // the other patterns keeps m[2] present, and its zero length skips the name check.
  struct {
    TreeFile file;
    const char* sample;
    std::string pattern;
  } const kAppended[] = {
      {TreeFile::kPaperInfFile, kSamplePaperInfFile, "(KxL[0-9A-F]{12})/(new\\d+):\t318\t283"},
      {TreeFile::kImagingAreaFile, kSampleImagingAreaFile,
       "(KxL[0-9A-F]{12})()\t:\t4.25\t8.50\t80.79\t76.54"},
      {TreeFile::kPaperDimensionFile, kSamplePaperDimensionFile,
       "(KxL[0-9A-F]{12})()\t:\t85.04\t85.04"},
  };
  for (const auto& a : kAppended) {
    const std::string& text = files[a.file];
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the sample. The appended lines are then what follows its length.
    ASSERT_EQ(0u, text.rfind(a.sample, 0)) << tree.Path(a.file);
    ASSERT_EQ('\n', text.back()) << tree.Path(a.file);
    std::set<std::string> seen;
    for (const std::string& line : Lines(text.substr(strlen(a.sample)))) {
      std::vector<std::string> m;
      ASSERT_TRUE(RegexMatch(line, a.pattern, &m)) << line;
      // Checked before the lookup with [], which would otherwise add an empty name for an unknown
      // identifier.
      ASSERT_TRUE(nameOfId.count(m[1])) << line;
      if (m[2].length() > 0) {
        EXPECT_EQ(nameOfId[m[1]], m[2]) << line;
      }
      EXPECT_TRUE(seen.insert(m[1]).second) << line;
    }
    // All identifiers seen are known and different, so kRuns of them make the same set as in the
    // function file.
    EXPECT_EQ(static_cast<size_t>(kRuns), seen.size()) << tree.Path(a.file);
  }
  EXPECT_EQ("[mk330]\nMediaSize=50x30\n", files[TreeFile::kRcFile]);
  EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty());
}

// Runs the built tool as mediactl_<model> under a file-size limit; SIGXFSZ
// is left at its default, so the tool must cope with the limit itself. Its
// standard error and standard output both land in out.
ProcessResult RunWithFileSizeLimit(const std::string& model, const std::vector<std::string>& args,
                                   rlim_t limit) {
  // The hook puts the limit on the tool's process alone; the test itself goes on writing files
  // larger than the limit.
  return RunProcess(KX_TEST_PROGRAM, "mediactl_" + model, args,
                    {.errorIntoOutput = true, .beforeStart = [limit] { LimitFileSize(limit); }});
}

TEST(LabelRegistrationProcessTest, WriteFailureKeepsTheFileWhole) {
  std::string big;
  // At 30 bytes a line this takes about 8,700 lines, so the number stays at five digits and each
  // identifier keeps its 15 characters.
  for (int i = 0; big.size() < 256 * 1024; ++i) {
    big += "KxL041E01E" + std::to_string(10000 + i) + "\t:\t85.04\t85.04\n";
  }
  // A quarter of the big file, yet ample for the small sample files, so only the rewrite of the
  // big one fails.
  constexpr rlim_t kLimit = 64 * 1024;

  // Adding: the paper-dimension file cannot be written, so none changes.
  ModelTree tree(KX_TEST_ROOT, "rx4430e", TreeSample::kLabelFiles);
  WriteFile(tree.Path(TreeFile::kPaperDimensionFile), big, 0640);
  const auto before = tree.ReadLabelFiles();
  // A completed rewrite leaves mode 0666, so the 0640 given above would reveal a file that was
  // replaced even by equal contents.
  const auto modes = tree.LabelFileModes();
  ProcessResult r = RunWithFileSizeLimit("rx4430e", HelpExampleArgs("New"), kLimit);
  EXPECT_EQ(255, r.status);
  const std::string cannot = "mediactl_rx4430e: cannot replace " + tree.Directory() + "/inf/";
  EXPECT_EQ(cannot + "PaperDimension: File too large\n", r.out);
  EXPECT_EQ(before, tree.ReadLabelFiles());
  EXPECT_EQ(modes, tree.LabelFileModes());
  EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty());

  // Removing: the settings file cannot be written; its error is reported.
  WriteFile(tree.Path(TreeFile::kPaperDimensionFile), kSamplePaperDimensionFile);
  ASSERT_EQ(0, RunProcess(KX_TEST_PROGRAM, "mediactl_rx4430e", HelpExampleArgs("New")).status);
  const std::string settings = "[rx4430e]\n" + big;
  WriteFile(tree.Path(TreeFile::kRcFile), settings, 0640);
  // Taken with New registered. The failed removal must leave its lines in all the files, not only
  // in the settings file that could not be written.
  const auto registered = tree.ReadLabelFiles();
  r = RunWithFileSizeLimit("rx4430e", {"-P", "Q", "-d", "New"}, kLimit);
  EXPECT_EQ(255, r.status);
  // Both streams land here: first the bare system text from standard output, then the message from
  // standard error that names the file.
  EXPECT_EQ("File too large\n" + cannot + "kxrx4430erc: File too large\n", r.out);
  EXPECT_EQ(registered, tree.ReadLabelFiles());
  EXPECT_EQ(0640u, FileMode(tree.Path(TreeFile::kRcFile)));
  EXPECT_TRUE(TemporaryFilesIn(tree.Directory() + "/inf").empty());
}

}  // namespace
