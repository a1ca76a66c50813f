// mediactl --check and -P <printer> --repair, run in-process on a table of
// damaged trees: one per kind of finding and two with many at once. The
// check lists exactly its lines and changes nothing; the repair makes what
// it may whole, tells the companion program of each label it removes, and a
// check after it lists exactly what the repair printed as remaining.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/change_record.h"
#include "mediactl/command_line.h"
#include "mediactl/mediactl.h"
#include "tests/mediactl/damaged_trees.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// A label of a five-byte name.
constexpr char kZeroNamed[] = "KxL051E01E00005";

// One case serves both parameterised tests. The check test uses damage and check; the repair test
// uses damage and the fields from repair on. A case that changes what is repaired must keep
// repair, removed and repaired in step.
struct Case {
  const char* what;
  Edit damage;         // made to the whole tree
  std::string check;   // what --check prints; its status is 1 unless it is empty
  std::string repair;  // what --repair prints
  // The labels the companion is told to remove, in order.
  std::vector<std::string> removed;
  // The label files after the repair, made from the whole tree; nullptr
  // when the repair changes no file.
  Edit repaired;
  // Whether the step after taking the lock puts the settings file back
  // from its backup, which the repair says on standard error.
  bool putsBackSettings = false;
};

// Columns in a line are parted by tabs, and a line the repair has dealt with starts with
// "repaired". A finding can also vanish without such a line: once the half label with the zero
// byte is removed, its missing record is no longer a finding. That name needs the explicit length
// of 5, as a string built from the bare literal would end at the zero byte, and it is printed with
// a question mark in its place.
const Case kCases[] = {
    {"a whole tree", Whole, "", "", {}, nullptr},
    {"half a label",
     HalfLabel,
     kHalfLine,
     std::string("repaired\t") + kHalfLine,
     {"Half"},
     StandardMediaSize},
    {"an unlisted identifier",
     Unlisted,
     kUnlistedLine,
     std::string("repaired\t") + kUnlistedLine,
     {"Gone"},
     Whole},
    {"an unlisted identifier under the name of a whole label",
     [](TreeText* t) {
       (*t)[TreeFile::kPaperInfFile] += PaperInfLine(kGone, "Keep");
       (*t)[TreeFile::kImagingAreaFile] += ImagingLine(kGone);
     },
     "unlisted\tKxL041E01E00003\tpaperinfmk330pt1,ImagingArea\n",
     "repaired\tunlisted\tKxL041E01E00003\tpaperinfmk330pt1,ImagingArea\n",
     {},
     Whole},
    {"half a label whose name holds a zero byte, which names no label to the companion",
     [](TreeText* t) {
       (*t)[TreeFile::kFuncFile] += FuncLine(kZeroNamed, std::string("Keep\0", 5));
     },
     "half-label\tKeep?\tKxL051E01E00005\tkxmk330func\tpaperinfmk330pt1,ImagingArea,"
     "PaperDimension\n"
     "missing-record\tKeep?\n",
     "repaired\thalf-label\tKeep?\tKxL051E01E00005\tkxmk330func\tpaperinfmk330pt1,ImagingArea,"
     "PaperDimension\n",
     {},
     Whole},
    {"a name twice",
     DuplicateName,
     "duplicate-name\tKeep\n",
     "duplicate-name\tKeep\n",
     {},
     nullptr},
    {"an identifier twice",
     DuplicateId,
     "duplicate-identifier\tKxL041E01E00001\n",
     "duplicate-identifier\tKxL041E01E00001\n",
     {},
     nullptr},
    {"an unknown media size",
     UnknownMediaSize,
     "unknown-media-size\t70x70\n",
     "repaired\tunknown-media-size\t70x70\n",
     {},
     StandardMediaSize},
    {"a media size of no label",
     [](TreeText* t) { (*t)[TreeFile::kRcFile] = Settings("KxL041E01E0000F"); },
     "unknown-media-size\tKxL041E01E0000F\n",
     "repaired\tunknown-media-size\tKxL041E01E0000F\n",
     {},
     StandardMediaSize},
    {"a label without its record",
     MissingRecord,
     "missing-record\tKeep\n",
     "missing-record\tKeep\n",
     {},
     nullptr},
    {"a missing file and its whole copy",
     RestorableFile,
     kRestorableLine,
     std::string("repaired\t") + kRestorableLine,
     {},
     Whole},
    {"a missing file and a copy cut short",
     [](TreeText* t) {
       // The content is copied before the file is marked missing, since that assignment replaces
       // the text. Dropping the last byte is enough for the repair to leave the file missing and
       // report it unmended.
       std::string copy = (*t)[TreeFile::kPaperDimensionFile];
       copy.pop_back();
       t->extra["PaperDimension.$$$"] = {copy, 0644};
       (*t)[TreeFile::kPaperDimensionFile] = kMissing;
     },
     "missing-file\tPaperDimension\tPaperDimension.$$$\n",
     "missing-file\tPaperDimension\tPaperDimension.$$$\n",
     {},
     nullptr},
    {"a missing file and a copy of two links",
     [](TreeText* t) {
       // The copy's content is whole here; its second name alone keeps the repair from using it.
       t->extra["PaperDimension.$$$"] = {(*t)[TreeFile::kPaperDimensionFile], 0644};
       t->links.push_back({"copy", "PaperDimension.$$$"});
       (*t)[TreeFile::kPaperDimensionFile] = kMissing;
     },
     "missing-file\tPaperDimension\tPaperDimension.$$$\n",
     "missing-file\tPaperDimension\tPaperDimension.$$$\n",
     {},
     nullptr},
    {"a missing file without a copy, and half a label that is not judged",
     [](TreeText* t) {
       // The half label is added first and then a label file is taken away. Only the missing file
       // is listed, because the label files cannot be compared with each other while one is
       // absent.
       HalfLabel(t);
       (*t)[TreeFile::kImagingAreaFile] = kMissing;
     },
     "missing-file\tImagingArea\n",
     "missing-file\tImagingArea\n",
     {},
     nullptr},
    {"a missing settings file and its backup",
     [](TreeText* t) {
       // The backup takes the text of the settings file before that is marked missing. This file
       // is put back when the lock is taken, ahead of the repair proper, so the case expects the
       // message on standard error as well as the repaired line.
       t->extra["kxmk330rc.old"] = {(*t)[TreeFile::kRcFile], 0644};
       (*t)[TreeFile::kRcFile] = kMissing;
     },
     "missing-file\tkxmk330rc\tkxmk330rc.old\n",
     "repaired\tmissing-file\tkxmk330rc\tkxmk330rc.old\n",
     {},
     Whole,
     true},
    {"temporary files of ours",
     OurLeftovers,
     kOurLeftoverLines,
     "repaired\tleftover\tcustomtape/Keep.bin.kxnew-0123456789abcdef\ttemporary file of an "
     "interrupted change\n"
     "repaired\tleftover\tcustomtape/kxrecord.kxnew\ttemporary file of an interrupted change\n"
     "repaired\tleftover\tkxmk330func.kxnew-0123456789abcdef\ttemporary file of an interrupted "
     "change\n",
     {},
     Whole},
    {"copies beside their files",
     CopiesBeside,
     kCopiesBesideLines,
     kCopiesBesideLines,
     {},
     nullptr},
    {"a pending change",
     PendingChange,
     "pending-change\n",
     "repaired\tpending-change\n",
     {},
     PendingChangeDone},
    {"a damaged change record",
     DamagedRecord,
     "damaged-change-record\n",
     "damaged-change-record\n",
     {},
     nullptr},
    {"damaged lines", DamagedLines, kDamagedLines, kDamagedLines, {}, nullptr},
    {"every kind at once",
     All({HalfLabel, Unlisted, DuplicateName, DuplicateId, UnknownMediaSize, MissingRecord,
          DamagedFuncLine, RestorableFile, OurLeftovers, CopiesBeside, DamagedRecord}),
     kEveryKind,
     kEveryKind,
     {},
     nullptr},
    {"every kind a repair mends at once, and some it does not",
     All({HalfLabel, Unlisted, DuplicateName, MissingRecord, DamagedFuncLine, RestorableFile,
          OurLeftovers, CopiesBeside, PendingUnknownMediaSize}),
     kRepairableCheck,
     kRepairableRepair,
     {"Half", "Gone"},
     All({DuplicateName, DamagedFuncLine, StandardMediaSize})},
};

class TreeAuditTest : public testing::TestWithParam<Case> {
 protected:
  // Runs the program inside the test process, with its name put in front as argv[0]. The captured
  // text replaces that of the run before, so a test must check out_ and err_ before it calls Run()
  // again.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    Argv argv(args);
    CapturedStream out;
    CapturedStream err;
    const int status = RunMediactl(argv.argc(), argv.argv(), dir_.root(), out.file(), err.file());
    out_ = out.Text();
    err_ = err.Text();
    return status;
  }

  // The fixture is built anew for each test, so each case has a temporary root of its own.
  TempDir dir_;
  std::string out_;
  std::string err_;
};

// GoogleTest finds this function by the type of its argument and uses it to show a parameter.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

TEST_P(TreeAuditTest, CheckListsExactlyTheDamageAndChangesNothing) {
  const Case& c = GetParam();
  TreeText text = WholeTree();
  c.damage(&text);
  // The damage is made to the text of the tree, and the text is then laid on disk. The snapshot
  // must come after this step, or it would not describe the damaged tree.
  const ModelTree tree = Lay(dir_.root(), text);
  const auto before = tree.Snapshot();
  EXPECT_EQ(c.check.empty() ? 0 : 1, Run({"--check"}));
  EXPECT_EQ(c.check, out_);
  EXPECT_EQ("", err_);
  EXPECT_EQ(before, tree.Snapshot());
  // The check creates the lock file and leaves it there. The snapshots are equal all the same, so
  // they do not take the lock file into account.
  EXPECT_TRUE(FileExists(tree.Directory() + "/model.lock"));
}

TEST_P(TreeAuditTest, RepairMendsWhatItMayAndTheCheckAfterListsTheRest) {
  const Case& c = GetParam();
  TreeText text = WholeTree();
  c.damage(&text);
  const ModelTree tree = Lay(dir_.root(), text);
  const auto before = tree.Snapshot();
  // What must remain is derived from the expected output of the repair, not from its real output.
  // "a name twice" stays listed, so the repair and the check after it both end with 1; "an unknown
  // media size" is mended, so both end with 0.
  const std::string remaining = Remaining(c.repair);
  EXPECT_EQ(remaining.empty() ? 0 : 1, Run({"-P", "Q", "--repair"}));
  EXPECT_EQ(c.repair, out_);
  const std::string rc = tree.Path(TreeFile::kRcFile);
  // The message appears only when the settings file was put back. The other cases demand an empty
  // standard error, mended or not.
  EXPECT_EQ(c.putsBackSettings
                ? std::string(kProgram) + ": " + rc + ": was missing; put back from " + rc +
                      ".old, which a settings save that did not finish left\n"
                : "",
            err_);
  // The expected calls hold the companion's own path first and then its arguments, one call for
  // each removed label. The comparison covers their number and order too, and an empty list
  // demands that the companion was not run.
  std::vector<std::vector<std::string>> told;
  for (const std::string& name : c.removed) {
    told.push_back({tree.Path(TreeFile::kCompanion), "-P", "Q", "-d", name, "-show", "1"});
  }
  EXPECT_EQ(told, tree.CompanionCalls());
  // Without a repaired edit the whole snapshot must be unchanged. With one, only the label files
  // are compared; that other things such as leftovers are gone is shown by the second check below.
  if (c.repaired == nullptr) {
    EXPECT_EQ(before, tree.Snapshot());
  } else {
    TreeText whole = WholeTree();
    // The expected files start from a fresh whole tree, not from the damaged one. For "half a
    // label" the result is therefore the whole tree with StandardMediaSize applied, with no trace
    // of the half label.
    c.repaired(&whole);
    EXPECT_EQ(whole.files, tree.ReadLabelFiles());
  }

  // This run replaces out_ and err_, which is why the repair's output is checked above.
  EXPECT_EQ(remaining.empty() ? 0 : 1, Run({"--check"}));
  EXPECT_EQ(remaining, out_);
  EXPECT_EQ("", err_);
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeAuditTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // GoogleTest takes letters and digits in a parameter's name but no
                           // spaces or punctuation, so "half a label" becomes "halfalabel". The
                           // names must also be unique, so two descriptions that differ only in
                           // spaces or punctuation would clash.
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             // The cast is needed because isalnum is undefined for a negative char
                             // other than EOF.
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// The check reads the record as the run that finishes it would: a record
// whose text is a whole change but that the run would refuse is damaged,
// never pending.
TEST(TreeAuditCommandTest, ARecordTheRunWouldRefuseIsDamaged) {
  const struct {
    const char* what;
    Edit damage;
  } kCases[] = {
      {"a record of two names",
       [](TreeText* t) {
         // PendingChange() runs first in both cases, as it supplies the record that is then given
         // a second name or made too long.
         PendingChange(t);
         t->links.push_back({"second", "kxlabels.commit"});
       }},
      {"a record too large",
       [](TreeText* t) {
         PendingChange(t);
         // Adding the maximum size to a record that already has content takes it past the limit,
         // whatever its own length.
         t->extra["kxlabels.commit"].first += std::string(kMaxChangeRecordSize, '\0');
       }},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    TreeText text = WholeTree();
    c.damage(&text);
    const ModelTree tree = Lay(dir.root(), text);
    Argv argv({kProgram, "--check"});
    CapturedStream out;
    CapturedStream err;
    EXPECT_EQ(1, RunMediactl(argv.argc(), argv.argv(), dir.root(), out.file(), err.file()))
        << c.what;
    // The output is searched rather than compared whole, so other findings may stand beside this
    // one. The search below makes sure the record is not listed as pending too.
    EXPECT_NE(std::string::npos, out.Text().find("damaged-change-record\n"))
        << c.what << out.Text();
    EXPECT_EQ(std::string::npos, out.Text().find("pending-change")) << c.what << out.Text();
    EXPECT_EQ("", err.Text()) << c.what;
  }
}

// The two command lines are recognised only whole; any other line with
// their words is parsed as the pairs it is, and refused.
TEST(TreeAuditCommandTest, OnlyTheWholeLinesAreTheAudit) {
  TempDir dir;
  const ModelTree tree = Lay(dir.root(), WholeTree());
  const auto before = tree.Snapshot();
  const std::string options =
      ": unknown option; the options are -P, -n, -d, -w, -h, -g, -t, -b, "
      "-l, -r, -S, -m and -o";
  const std::string queue = ": the queue name must be 1 to 2047 bytes";
  // One byte more than the longest queue name allowed.
  const std::string longQueue(2048, 'q');
  const struct {
    std::vector<std::string> args;
    std::string refusal;
  } kCases[] = {
      {{"--check", "-P"}, "--check" + options},
      {{"--repair"}, "--repair" + options},
      {{"-P", "Q", "--check"}, "--check" + options},
      {{"-P", "Q", "--repair", "-d"}, "--repair" + options},
      {{"-P", "", "--repair"}, "-P \"\"" + queue},
      {{"-P", longQueue, "--repair"}, "-P " + longQueue + queue},
  };
  // A refused command line prints the help on standard output and the reason on standard error, so
  // the help text is captured once for all cases.
  CapturedStream help;
  DisplayHelp(help.file());
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), kProgram);
    Argv argv(args);
    CapturedStream out;
    CapturedStream err;
    EXPECT_EQ(2, RunMediactl(argv.argc(), argv.argv(), dir.root(), out.file(), err.file()))
        << c.refusal;
    EXPECT_EQ(help.Text(), out.Text()) << c.refusal;
    EXPECT_EQ(std::string(kProgram) + ": " + c.refusal + "\n", err.Text());
  }
  // All the cases share one tree, so a single comparison at the end shows that none of them
  // changed it or called the companion.
  EXPECT_EQ(before, tree.Snapshot());
  EXPECT_TRUE(tree.CompanionCalls().empty());
}

// A tree that cannot be read ends both with 255 and the reason, and the
// repair changes nothing.
TEST(TreeAuditCommandTest, ATreeThatCannotBeReadIsAFailure) {
  const struct {
    const char* what;
    Edit damage;
    std::string error;  // what err says after the program's name and the tree's folder
    // What is done to the tree once it is laid.
    std::function<void(const ModelTree&)> then = nullptr;
  } kCases[] = {
      {"a label file of two names",
       [](TreeText* t) {
         t->links.push_back({"second", "ImagingArea"});
       },
       "/inf/ImagingArea: has more than one hard link; replace it with a copy of its own\n"},
      {"a line past the cap",
       [](TreeText* t) { (*t)[TreeFile::kPaperDimensionFile] += std::string(1 << 21, 'x'); },
       "/inf/PaperDimension: " + std::string(strerror(EFBIG)) + "\n"},
      {"a FIFO in place of a label file", Whole,
       "/inf/ImagingArea: is no regular file; the driver tree must hold the file itself\n",
       [](const ModelTree& tree) {
         const std::string path = tree.Path(TreeFile::kImagingAreaFile);
         // The regular file has to go first, since mkfifo fails with EEXIST on a name in use. A
         // plain blocking open of a FIFO for reading would wait for a writer, so the refusal also
         // keeps the run from hanging.
         EXPECT_EQ(0, unlink(path.c_str()));
         EXPECT_EQ(0, mkfifo(path.c_str(), 0644));
       }},
  };
  for (const auto& c : kCases) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--check"}, std::vector<std::string>{"-P", "Q", "--repair"}}) {
      // Each command gets a tree of its own, so the check cannot affect what the repair finds.
      TempDir dir;
      TreeText text = WholeTree();
      c.damage(&text);
      const ModelTree tree = Lay(dir.root(), text);
      // This must come before the snapshot, which otherwise would record the tree without the
      // change and differ afterwards.
      if (c.then != nullptr) c.then(tree);
      const auto before = tree.Snapshot();
      std::vector<std::string> args = command;
      args.insert(args.begin(), kProgram);
      Argv argv(args);
      CapturedStream out;
      CapturedStream err;
      EXPECT_EQ(255, RunMediactl(argv.argc(), argv.argv(), dir.root(), out.file(), err.file()))
          << c.what;
      EXPECT_EQ("", out.Text()) << c.what;
      EXPECT_EQ(std::string(kProgram) + ": " + tree.Directory() + c.error, err.Text()) << c.what;
      EXPECT_EQ(before, tree.Snapshot()) << c.what;
    }
  }
  // An empty root lacks even the model's folder, so the error names that folder and not a file in
  // it.
  TempDir empty;
  CapturedStream out;
  CapturedStream err;
  Argv argv({kProgram, "--check"});
  EXPECT_EQ(255, RunMediactl(argv.argc(), argv.argv(), empty.root(), out.file(), err.file()));
  EXPECT_EQ("", out.Text());
  EXPECT_EQ(std::string(kProgram) + ": " + empty.root() + "mk330: " + strerror(ENOENT) + "\n",
            err.Text());
}

// A run that may not write the lock file reads the tree as it is, and says
// so; what it finds is listed as ever.
TEST(TreeAuditCommandTest, CheckWithoutTheLockReadsTheTreeAsItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
  TempDir dir;
  // The run under another user must be able to pass through the temporary folder to reach the
  // tree.
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  TreeText text = WholeTree();
  MissingRecord(&text);
  const ModelTree tree = Lay(dir.root(), text);
  const auto before = tree.Snapshot();
  CapturedStream out;
  CapturedStream err;
  // The change of user cannot be undone, so it happens in a child and the test process stays root.
  const ProcessResult result = RunInChild([&] {
    // The group is changed first, because after setuid the process would no longer have the right
    // to do so. The status 126 differs from the expected 1, so a failed change of user is not
    // taken for a check that ran.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 126;
    Argv argv({kProgram, "--check"});
    return RunMediactl(argv.argc(), argv.argv(), dir.root(), out.file(), err.file());
  });
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("missing-record\tKeep\n", out.Text());
  EXPECT_EQ(std::string(kProgram) + ": cannot lock " + tree.Directory() +
                "/model.lock: " + strerror(EACCES) + "; the tree is read as it is\n",
            err.Text());
  EXPECT_EQ(before, tree.Snapshot());
  // With no right to create the lock file the run goes on without it and leaves none behind.
  EXPECT_FALSE(FileExists(tree.Directory() + "/model.lock"));
}

// A companion program that refuses a removal stops the repair before any
// label file changes.
TEST(TreeAuditCommandTest, RepairStopsWhenTheCompanionRefusesARemoval) {
  TempDir dir;
  TreeText text = WholeTree();
  HalfLabel(&text);
  const ModelTree tree = Lay(dir.root(), text);
  // The companion laid with the tree is replaced by one that exits with status 1, which the error
  // below reports.
  tree.WriteCompanion(1, 0);
  const auto before = tree.ReadLabelFiles();
  Argv argv({kProgram, "-P", "Q", "--repair"});
  CapturedStream out;
  CapturedStream err;
  EXPECT_EQ(255, RunMediactl(argv.argc(), argv.argv(), dir.root(), out.file(), err.file()));
  // No repaired line may be printed for the label, because its removal was not carried out.
  EXPECT_EQ("", out.Text());
  EXPECT_EQ(
      std::string(kProgram) + ": " + tree.Path(TreeFile::kCompanion) + ": exited with status 1\n",
      err.Text());
  EXPECT_EQ(before, tree.ReadLabelFiles());
  // The companion is told of the removal before the label files are written. One recorded call
  // together with unchanged files shows that order, and that the refused call is not tried again.
  EXPECT_EQ(1u, tree.CompanionCalls().size());
}

}  // namespace
