// mediactl's main flow, run in-process on scratch driver trees.
#include "mediactl/mediactl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/tree_folder.h"
#include "tests/support/test_support.h"

namespace {

// A model tree with a customtape folder and a companion program that only
// records that it ran.
class FlowTest : public testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(tree_.Join("rx4410e/inf/customtape"));
    MakeDirs(tree_.Join("rx4410e/lpd"));
    WriteFile(tree_.Join("rx4410e/lpd/kxpapertoolcups"),
              "#!/bin/sh\necho ran >> '" + tree_.Join("rx4410e/lpd/companion.log") + "'\nexit 0\n",
              0755);
  }

  // Puts the program name in front as argv[0], from which the model is taken. Output goes to the
  // fixture's streams, so several calls in one test add up in out_ and err_, and their expected
  // texts must be joined in call order.
  int Run(std::vector<std::string> args, const std::string& name = "mediactl_rx4410e") {
    args.insert(args.begin(), name);
    Argv argv(args);
    return RunMediactl(argv.argc(), argv.argv(), tree_.root(), out_.file(), err_.file());
  }

  // The five label files, empty but for the function file's section line.
  void WriteLabelFiles() {
    // The section line is what allows a label to be listed; without it an add stops with status
    // 255, as FunctionFileThatCannotListTheLabelStopsTheAdd shows. The other four files may be
    // empty.
    const std::string inf = tree_.Join("rx4410e/inf/");
    WriteFile(inf + "kxrx4410efunc", "[CustomTape]\n");
    for (const char* name :
         {"kxrx4410erc", "paperinfrx4410ept1", "ImagingArea", "PaperDimension"}) {
      WriteFile(inf + name, "");
    }
  }

  // No test here deletes the log, so this answers for all runs of the test so far, not just the
  // last one.
  bool CompanionRan() { return FileExists(tree_.Join("rx4410e/lpd/companion.log")); }
  // Lists every entry of the folder, so comparing it with one name also shows that no temporary
  // file was left beside the record.
  std::vector<std::string> Records() { return ListDir(tree_.Join("rx4410e/inf/customtape")); }

  TempDir tree_;
  CapturedStream out_;
  CapturedStream err_;
};

constexpr char kNames[] =
    "the names are mediactl_mk310, mediactl_mk320, mediactl_mk330, mediactl_mk340rx, "
    "mediactl_mk360wl, mediactl_rx4410e, mediactl_rx4420c, mediactl_rx4430ewd, mediactl_rx4430e\n";

TEST_F(FlowTest, NameWithoutModelKeyIsInvalidWhateverTheArguments) {
  EXPECT_EQ(2, Run({}, "mediactl"));
  // The model key is matched with its case: mediactl_rx4410e is accepted, mediactl_RX4410E is not.
  // This call also gives a path, to show which parts of the messages keep it.
  EXPECT_EQ(2, Run({"-P", "Q", "-d", "L"}, "/usr/bin/mediactl_RX4410E"));
  // The name is checked before the arguments, so even a request for help is refused with status 2
  // here.
  EXPECT_EQ(2, Run({"--help"}, "mediactl"));
  // Standard output repeats argv[0] as given, folder included. The three texts follow one another
  // because the runs share one stream.
  EXPECT_EQ(
      "mediactl is invalid.\n\n/usr/bin/mediactl_RX4410E is invalid.\n\n"
      "mediactl is invalid.\n\n",
      out_.Text());
  // The message starts with the last part of the path, but the quoted name is the whole of
  // argv[0].
  EXPECT_EQ(std::string("mediactl: no model in the program name 'mediactl'; ") + kNames +
                "mediactl_RX4410E: no model in the program name '/usr/bin/mediactl_RX4410E'; " +
                kNames + "mediactl: no model in the program name 'mediactl'; " + kNames,
            err_.Text());
  EXPECT_FALSE(CompanionRan());
}

// An empty command line and a lone --help both count as asking for help: status 0 and nothing on
// standard error. The same --help followed by another argument is refused as an unknown option in
// the next test.
TEST_F(FlowTest, HelpAskedForIsNoRefusal) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
    // New streams for each case, so that the help text can be expected at position 0.
    CapturedStream out;
    CapturedStream err;
    Argv argv([&] {
      std::vector<std::string> all{"mediactl_rx4410e"};
      all.insert(all.end(), args.begin(), args.end());
      return all;
    }());
    EXPECT_EQ(0, RunMediactl(argv.argc(), argv.argv(), tree_.root(), out.file(), err.file()));
    // A position of 0 means the output begins with this text. Only the start is checked here; the
    // process test compares the whole help.
    EXPECT_EQ(0u, out.Text().find("===========================\n LPRng Paper Size Tool (v 0.1)\t"));
    EXPECT_EQ("", err.Text());
  }
}

// Every refused command line: the help text on standard output as before,
// status 2, and one line on standard error that names the first argument
// refused and what is accepted. Nothing is touched.
TEST_F(FlowTest, RefusedCommandLinesShowHelpAndSayWhy) {
  static const struct {
    // Most rows have a single fault, so the message shows which check caught it. The limits differ
    // by option: a gap of 0 is accepted, while a margin must be above 0. Numbers must be plain
    // decimals, so "1e2" is refused although it would be 100, and so is "1 " with its trailing
    // space.
    std::vector<std::string> args;
    // Control characters of a refused value appear as '?', so a tab in "L\tM" gives "L?M" and the
    // escape sequence cannot reach the terminal.
    const char* err;  // after "mediactl_rx4410e: "
  } kCases[] = {
      {{"-P"}, "-P needs a value"},
      {{"-h"}, "-h needs a value"},
      {{"-P", "Q", "-n"}, "-n needs a value"},
      {{"-P", "Q", "-x", "1"},
       "-x: unknown option; the options are -P, -n, -d, -w, -h, -g, -t, -b, -l, -r, -S, -m and -o"},
      {{"--help", "x"},
       "--help: unknown option; the options are -P, -n, -d, -w, -h, -g, -t, -b, -l, -r, -S, -m and "
       "-o"},
      {{"-P", "Q", "-n", "L", "-w", "30"}, "-n needs -w and -h"},
      {{"-P", "Q", "-n", "L", "-w", "0", "-h", "30"},
       "-w 0: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-n", "L", "-w", "256", "-h", "30"},
       "-w 256: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-n", "L", "-w", "30abc", "-h", "30"},
       "-w 30abc: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-n", "L", "-w", "3O", "-h", "30"},
       "-w 3O: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "1 "},
       "-h 1 : the length must be a number from 1 to under 100000 mm"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-t", "0"},
       "-t 0: the top margin must be a number above 0 mm"},
      {{"-P", "Q", "-n", "L", "-d", "L", "-w", "30", "-h", "30"}, "-n and -d cannot go together"},
      {{"-P", "Q", "-n", "a/b", "-w", "30", "-h", "30"},
       "-n a/b: the label name must be 1 to 99 bytes, without '/' or control characters"},
      {{"-P", "Q", "-d", "L", "-S", "2"}, "-S 2 needs -m and -o"},
      {{"-P", "Q", "-d", "L", "-S", "abc"},
       "-S abc: the media kind must be a whole number from 0 to 2147483647 (0 continuous tape, 1 "
       "die-cut label, 2 media with marks)"},
      {{"-d", "L"}, "-P queue is required"},
      {{"-P", "Q"}, "-n name or -d name is required"},
      // Values the record, the label files or the companion would get
      // wrong: refused before any earlier label of the name is removed.
      {{"-P", "Q", "-n", "L", "-w", "1e2", "-h", "30"},
       "-w 1e2: the width must be a number from 1 to under 256 mm"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-g", "nan"},
       "-g nan: the gap must be a number of 0 mm or more"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-t", "inf"},
       "-t inf: the top margin must be a number above 0 mm"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-l", "1e400"},
       "-l 1e400: the left margin must be a number above 0 mm"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-S", "4294967297"},
       "-S 4294967297: the media kind must be a whole number from 0 to 2147483647 (0 continuous "
       "tape, 1 die-cut label, 2 media with marks)"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "6000", "-S", "1"},
       "-h 6000: the length must be at most 5548.6 mm, the most the label's record holds"},
      {{"-P", "Q", "-n", "L", "-w", "30", "-h", "30", "-g", "6000"},
       "-g 6000: the gap must be at most 5548.6 mm, the most the label's record holds"},
      {{"-P", "Q", "-n", "L", "-w", "62", "-h", "30", "-S", "2", "-m", "6000", "-o", "1"},
       "-m 6000: the mark must be at most 5548.6 mm, the most the label's record holds"},
      {{"-P", "Q", "-n", "L\tM", "-w", "30", "-h", "30"},
       "-n L?M: the label name must be 1 to 99 bytes, without '/' or control characters"},
      {{"-P", "Q", "-n", "\x1B]0;x\x07", "-w", "30", "-h", "30"},
       "-n ?]0;x?: the label name must be 1 to 99 bytes, without '/' or control characters"},
      {{"-P", "Q", "-d", "L", "-m", "nan"}, "-m nan: the mark must be a number of 0 mm or more"},
  };
  for (const auto& c : kCases) {
    // Each case needs its own streams: the help must start at position 0, and the error text must
    // be this case's line alone.
    CapturedStream out;
    CapturedStream err;
    Argv argv([&] {
      std::vector<std::string> all{"mediactl_rx4410e"};
      all.insert(all.end(), c.args.begin(), c.args.end());
      return all;
    }());
    EXPECT_EQ(2, RunMediactl(argv.argc(), argv.argv(), tree_.root(), out.file(), err.file()))
        << c.err;
    // Kept in a variable because both the start and the number of newlines are checked.
    std::string text = out.Text();
    EXPECT_EQ(0u, text.find("===========================\n LPRng Paper Size Tool (v 0.1)\t"))
        << c.err;
    // 22 formatted lines, one of which ends in an empty line.
    EXPECT_EQ(23, std::count(text.begin(), text.end(), '\n')) << c.err;
    // Comparing the whole text also proves that there is exactly one line, so a second complaint
    // about the same command line would fail the case.
    EXPECT_EQ(std::string("mediactl_rx4410e: ") + c.err + "\n", err.Text());
  }
  // All the cases use the same tree, so one check after the loop covers them all: any refused
  // command line that wrote a record or started the companion would show here.
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(CompanionRan());
}

TEST_F(FlowTest, MarginErrorWritesNothing) {
  // The left margin of 2.552 is just under the 2.6 limit, with no rounding up to it, while the
  // right margin of 3 is within the range. The error line therefore names -l alone.
  EXPECT_EQ(2, Run({"-P", "Q", "-n", "Wide", "-w", "62", "-h", "100", "-l", "2.552", "-r", "3"}));
  EXPECT_EQ(
      "  Error: New custom paper failed.\n\n  Margin value error:\n"
      "    The Left Margin [-l] / Right Margin [-r] 's range is 2.6mm-31.0mm\n",
      out_.Text());
  // Standard output gives the range for both margins; only this line tells which one was refused
  // and its value.
  EXPECT_EQ(
      "mediactl_rx4410e: -l 2.552: a label -w 62 wide needs left and right margins of 2.6 to "
      "31.0 mm\n",
      err_.Text());
  // The margins are checked before anything is written, so a refused label leaves neither a record
  // nor a companion call.
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(CompanionRan());
}

TEST_F(FlowTest, RecordIsWrittenBeforeRegistration) {
  // The status is left unchecked, because this tree has no label files for the registration to
  // work on. What counts is that the record is there all the same.
  Run({"-P", "RX-4410E", "-n", "Papar_Name", "-w", "30",  "-h", "30",  "-g", "3.0",
       "-b", "3",        "-t", "3",          "-r", "1.5", "-l", "1.5", "-S", "1"});
  // An assertion that ends the test, since reading the record below makes no sense if it is
  // missing.
  ASSERT_EQ(std::vector<std::string>{"Papar_Name.bin"}, Records());
  std::string record = ReadFile(tree_.Join("rx4410e/inf/customtape/Papar_Name.bin"));
  // The size is fixed first; after that only the first 17 bytes are compared.
  ASSERT_EQ(132u, record.size());
  // The length of 17 has to be given: the bytes contain zeros, and a string built from the pointer
  // alone would end at the first of them, after nine bytes.
  EXPECT_EQ(std::string("\x1B\x69\x55\x77\x01\x3F\x05\x1E\x1E\x00\x00\xB0\x00\x3E\x01\x1C\x01", 17),
            record.substr(0, 17));
}

TEST_F(FlowTest, UnwritableRecordStopsBeforeRegistration) {
  std::string folder = tree_.Join("rx4410e/inf/customtape");
  // Works because SetUp leaves the folder empty. The run does not create the missing folder again;
  // it reports that the record cannot be written.
  rmdir(folder.c_str());
  // The command line is valid, so the failure gives 255, not the 2 of a refused command line.
  EXPECT_EQ(255, Run({"-P", "Q", "-n", "L", "-w", "30", "-h", "30"}));
  EXPECT_EQ("Error: cannot write " + folder + "/L.bin: No such file or directory\n", out_.Text());
  // The companion is started only after the record has been written, so a failed write leaves the
  // printer setup alone.
  EXPECT_FALSE(CompanionRan());
}

TEST_F(FlowTest, LargeValuesTheRecordHoldsAreAccepted) {
  // 5548.6 mm is the last length whose dots fit the record's 16-bit fields.
  WriteLabelFiles();
  // Accepted at 5548.6, while 6000 is refused in RefusedCommandLinesShowHelpAndSayWhy. A 16-bit
  // field ends at 65535 dots, which over 5548.6 mm comes to about 11.81 dots a millimetre.
  EXPECT_EQ(0, Run({"-P", "Q", "-n", "Long", "-w", "30", "-h", "5548.6", "-S", "1", "-l", "1", "-r",
                    "1", "-t", "1", "-b", "1"}));
  // A successful run prints nothing on standard output.
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ(std::vector<std::string>{"Long.bin"}, Records());
  // Removing takes no record, so its values are only checked as values.
  EXPECT_EQ(0, Run({"-P", "Q", "-d", "Long", "-h", "6000", "-g", "6000"}));
  EXPECT_EQ("", out_.Text());
  // The add had listed the label below the section line; the removal takes that line out again and
  // leaves the file as it started.
  EXPECT_EQ("[CustomTape]\n", ReadFile(tree_.Join("rx4410e/inf/kxrx4410efunc")));
}

TEST_F(FlowTest, FunctionFileThatCannotListTheLabelStopsTheAdd) {
  const std::string inf = tree_.Join("rx4410e/inf/");
  const std::string funcFile = inf + "kxrx4410efunc";
  // The old label L is named in two files, so a removal done before the failure would be visible
  // in either of them.
  WriteFile(funcFile, "[SelectionItem]\nKxL011E01E00000/L\n");
  WriteFile(inf + "paperinfrx4410ept1", "KxL011E01E00000/L:\t1\t1\n");
  // The function file is checked before the old label of the same name is removed. In the other
  // order a failed add would also lose the existing label.
  EXPECT_EQ(255, Run({"-P", "Q", "-n", "L", "-w", "30", "-h", "30"}));
  EXPECT_EQ("Error: cannot list a label in " + funcFile + ": it has no [CustomTape] line\n",
            out_.Text());
  // Standard output gets the short reason; the line on standard error adds what the user can do
  // about it.
  EXPECT_EQ("mediactl_rx4410e: cannot list a label in " + funcFile +
                ": has no [CustomTape] line; add it where the label formats are to be listed\n",
            err_.Text());
  // Nothing changed: no record, no companion, no removal of the old label.
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(CompanionRan());
  EXPECT_EQ("[SelectionItem]\nKxL011E01E00000/L\n", ReadFile(funcFile));
  // A removal leaves the files it rewrites with mode 0666, so an unchanged 0644 shows that the
  // file was not even rewritten with the same contents.
  EXPECT_EQ(0644u, FileMode(funcFile));
  EXPECT_EQ("KxL011E01E00000/L:\t1\t1\n", ReadFile(inf + "paperinfrx4410ept1"));
}

// A label file a change would replace, or the label's record, that is no
// regular file (a FIFO, a socket, a folder, a link, a device) is refused
// before anything happens: one line, no companion call, no record, nothing
// replaced, for an addition as for a removal.
TEST_F(FlowTest, AFileThatIsNoRegularFileIsRefusedBeforeAnythingHappens) {
  WriteLabelFiles();
  const std::string inf = tree_.Join("rx4410e/inf/");
  const std::string target = tree_.Join("target");
  WriteFile(target, "not a label file\n", 0600);
  const std::vector<std::string> add = {"-P", "Q", "-n", "L", "-w", "30", "-h", "30"};
  const std::vector<std::string> remove = {"-P", "Q", "-d", "L"};
  // Any of them would do; these are the ones each request replaces.
  static const struct {
    const char* name;  // in inf/
    bool adding;
  } kFiles[] = {
      {"kxrx4410efunc", true}, {"kxrx4410erc", false},    {"paperinfrx4410ept1", true},
      {"ImagingArea", true},   {"PaperDimension", false}, {"customtape/L.bin", true},
  };
  for (const auto& f : kFiles) {
    const std::string path = inf + f.name;
    const std::string kept = FileExists(path) ? ReadFile(path) : "";
    for (FileKind kind : kForeignKinds) {
      if (!MakeFileOfKind(kind, path, target)) continue;  // a device node needs root
      const mode_t type = FileType(path);
      CapturedStream out;
      CapturedStream err;
      std::vector<std::string> args = f.adding ? add : remove;
      args.insert(args.begin(), "mediactl_rx4410e");
      Argv argv(args);
      EXPECT_EQ(255, RunMediactl(argv.argc(), argv.argv(), tree_.root(), out.file(), err.file()))
          << f.name << ", " << KindName(kind);
      EXPECT_EQ("", out.Text()) << f.name << ", " << KindName(kind);
      EXPECT_EQ("mediactl_rx4410e: " + path + ": " +
                    (kind == FileKind::kLink ? kReasonLinkInTree : kReasonNotRegular) + "\n",
                err.Text())
          << f.name << ", " << KindName(kind);
      EXPECT_EQ(type, FileType(path)) << f.name << ", " << KindName(kind);
      EXPECT_EQ("not a label file\n", ReadFile(target)) << f.name << ", " << KindName(kind);
      const std::vector<std::string> records = f.adding && std::string(f.name) == "customtape/L.bin"
                                                   ? std::vector<std::string>{"L.bin"}
                                                   : std::vector<std::string>{};
      EXPECT_EQ(records, Records()) << f.name << ", " << KindName(kind);
      EXPECT_FALSE(CompanionRan()) << f.name << ", " << KindName(kind);
      if (kind == FileKind::kFolder) {
        rmdir(path.c_str());
      } else {
        unlink(path.c_str());
      }
    }
    if (!kept.empty() || std::string(f.name) != "customtape/L.bin") WriteFile(path, kept);
  }
}

// A companion that could not be started (a folder or a FIFO in its place)
// is left for its start to report, but it does not let a label file that is
// no regular file pass: that file is named before the record is written.
TEST_F(FlowTest, ACompanionThatCannotStartHidesNoRefusalOfALabelFile) {
  WriteLabelFiles();
  const std::string inf = tree_.Join("rx4410e/inf/");
  const std::string companion = tree_.Join("rx4410e/lpd/kxpapertoolcups");
  const std::vector<std::string> add = {"-P", "Q", "-n", "L", "-w", "30", "-h", "30"};
  const std::vector<std::string> remove = {"-P", "Q", "-d", "L"};
  static const struct {
    FileKind companion;
    FileKind labelFile;
    const char* name;  // in inf/
    bool adding;
  } kCases[] = {
      {FileKind::kFolder, FileKind::kFifo, "ImagingArea", true},
      {FileKind::kFifo, FileKind::kLink, "PaperDimension", false},
  };
  for (const auto& c : kCases) {
    const std::string path = inf + c.name;
    ASSERT_TRUE(MakeFileOfKind(c.companion, companion, ""));
    ASSERT_TRUE(MakeFileOfKind(c.labelFile, path, tree_.Join("elsewhere")));
    CapturedStream out;
    CapturedStream err;
    std::vector<std::string> args = c.adding ? add : remove;
    args.insert(args.begin(), "mediactl_rx4410e");
    Argv argv(args);
    EXPECT_EQ(255, RunMediactl(argv.argc(), argv.argv(), tree_.root(), out.file(), err.file()))
        << c.name;
    EXPECT_EQ("mediactl_rx4410e: " + path + ": " +
                  (c.labelFile == FileKind::kLink ? kReasonLinkInTree : kReasonNotRegular) + "\n",
              err.Text())
        << c.name;
    EXPECT_TRUE(Records().empty()) << c.name;
    RemoveAll(companion);
    unlink(path.c_str());
    WriteFile(path, "");
  }
}

TEST_F(FlowTest, MissingModelTreeIsReported) {
  // mk310 is a known model, so the name passes, but SetUp made a tree for rx4410e only. The result
  // is a failure with 255, not the "is invalid." answer.
  EXPECT_EQ(255, Run({"-P", "Q", "-d", "L"}, "mediactl_mk310"));
  EXPECT_EQ("Error: no driver tree for model mk310 at " + tree_.Join("mk310") + "\n", out_.Text());
  EXPECT_EQ("mediactl_mk310: " + tree_.Join("mk310") + ": No such file or directory\n",
            err_.Text());
}

// An older settings save killed between renaming the settings file to its
// backup and writing the new one left the settings only in the backup: the
// next run puts them back, says so, and goes on. A backup beside the
// settings file may be the only whole copy too: no run of mediactl removes
// it.
TEST_F(FlowTest, SettingsOnlyInTheBackupComeBack) {
  WriteLabelFiles();
  const std::string rc = tree_.Join("rx4410e/inf/kxrx4410erc");
  const std::vector<std::string> add = {"-P", "Q", "-n", "Shelf", "-w", "50", "-h", "25"};
  ASSERT_EQ(0, Run(add));
  const std::string settings = "[rx4410e]\nCopies=4\n";
  WriteFile(rc + ".old", settings, 0640);
  ASSERT_EQ(0, unlink(rc.c_str()));
  // The earlier Shelf goes, and with it a settings line that named it.
  EXPECT_EQ(0, Run(add));
  EXPECT_EQ("", out_.Text());
  EXPECT_EQ("mediactl_rx4410e: " + rc + ": was missing; put back from " + rc +
                ".old, which a settings save that did not finish left\n",
            err_.Text());
  EXPECT_EQ(settings, ReadFile(rc));
  EXPECT_FALSE(FileExists(rc + ".old"));

  WriteFile(rc + ".old", "[rx4410e]\nCopies=9\n");
  CapturedStream out;
  CapturedStream err;
  for (const std::vector<std::string>& args :
       {add, std::vector<std::string>{"-P", "Q", "-d", "Shelf"}}) {
    std::vector<std::string> all = {"mediactl_rx4410e"};
    all.insert(all.end(), args.begin(), args.end());
    Argv argv(all);
    EXPECT_EQ(0, RunMediactl(argv.argc(), argv.argv(), tree_.root(), out.file(), err.file()));
    EXPECT_EQ("[rx4410e]\nCopies=9\n", ReadFile(rc + ".old")) << args[2];
  }
  EXPECT_EQ("", out.Text() + err.Text());
  EXPECT_EQ(settings, ReadFile(rc));
}

TEST_F(FlowTest, AllocationFailureEndsTheRunWithItsFailureStatus) {
#if defined(__SANITIZE_ADDRESS__)
  // Skipped, because under the sanitizer the limit would fail for reasons that have nothing to do
  // with the code tested.
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  // A long line, within the limit of a line, that the lookup must hold
  // while the address space has room for a quarter of it.
  const std::string func = tree_.Join("rx4410e/inf/kxrx4410efunc");
  // 900 KiB for one line, against the 256 KiB of growth allowed below, so the memory for holding
  // it cannot be had.
  const std::string contents = "[CustomTape]\n" + std::string(900 * 1024, 'x') + "\n";
  WriteFile(func, contents);
  // The limit is set in a child process, so the test program itself keeps its memory and can still
  // do the checks.
  const ProcessResult child = RunInChild([&] {
    LimitMemoryGrowth(256 * 1024);
    const int status = Run({"-P", "Q", "-d", "L"});
    // The message may still sit in the child's copy of the stream buffer. Flushing puts it into
    // the file, where the parent's out_.Text() can read it.
    fflush(out_.file());
    return status;
  });
  // Checked first, because a child ended by a signal has no exit status worth comparing; an
  // uncaught allocation failure would show up here.
  ASSERT_EQ(0, child.killedBy) << "ended by signal " << child.killedBy;
  EXPECT_EQ(255, child.status);
  EXPECT_EQ("Cannot allocate memory\n", out_.Text());
  // Compared without printing, since a mismatch would otherwise print 900 KiB.
  EXPECT_TRUE(contents == ReadFile(func));
  EXPECT_EQ((std::vector<std::string>{"customtape", "kxrx4410efunc"}),
            ListDir(tree_.Join("rx4410e/inf")));  // no temporary file
}

}  // namespace
