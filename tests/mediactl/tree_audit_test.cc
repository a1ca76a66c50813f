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

#include "mediactl/command_line.h"
#include "mediactl/mediactl.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kModel[] = "mk330";
constexpr char kProgram[] = "mediactl_mk330";
constexpr char kMissing[] = "(missing)";

// Identifiers of labels with names of four bytes.
constexpr char kKeep[] = "KxL041E01E00001";
constexpr char kHalf[] = "KxL041E01E00002";
constexpr char kGone[] = "KxL041E01E00003";
constexpr char kKept[] = "KxL041E01E00004";

constexpr char kToken[] = "0123456789abcdef";

std::string FuncLine(const std::string& id, const std::string& name) {
  return id + "/" + name + "\n";
}
std::string PaperInfLine(const std::string& id, const std::string& name) {
  return id + "/" + name + ":\t590\t354\n";
}
std::string ImagingLine(const std::string& id) { return id + "\t:\t4.25\t8.50\t137.48\t76.54\n"; }
std::string DimensionLine(const std::string& id) { return id + "\t:\t141.73\t85.04\n"; }
std::string Settings(const std::string& mediaSize) {
  return "[mk330]\nCopies=1\nMediaSize=" + mediaSize + "\nCutting=OFF\n";
}

// What a tree holds: the five label files (kMissing for one that is not
// there), other files of inf/ by their names there, and the labels whose
// tape record inf/customtape/ holds.
struct TreeText {
  std::map<TreeFile, std::string> files;
  std::map<std::string, std::pair<std::string, mode_t>> extra;
  std::vector<std::string> records;
  std::vector<std::pair<std::string, std::string>> links;  // a second name, the file in inf/

  std::string& operator[](TreeFile file) { return files[file]; }
  void AddLabel(const std::string& id, const std::string& name) {
    files[TreeFile::kFuncFile] += FuncLine(id, name);
    files[TreeFile::kPaperInfFile] += PaperInfLine(id, name);
    files[TreeFile::kImagingAreaFile] += ImagingLine(id);
    files[TreeFile::kPaperDimensionFile] += DimensionLine(id);
    records.push_back(name);
  }
};

// The whole tree every case starts from: the sample files and one label,
// Keep, chosen as the media size.
TreeText WholeTree() {
  TreeText tree;
  tree[TreeFile::kFuncFile] = kSampleFuncFile;
  tree[TreeFile::kPaperInfFile] = kSamplePaperInfFile;
  tree[TreeFile::kImagingAreaFile] = kSampleImagingAreaFile;
  tree[TreeFile::kPaperDimensionFile] = kSamplePaperDimensionFile;
  tree[TreeFile::kRcFile] = Settings(kKeep);
  tree.AddLabel(kKeep, "Keep");
  return tree;
}

ModelTree Lay(const std::string& root, const TreeText& text) {
  ModelTree tree(root, kModel, TreeSample::kLabelFiles);
  const std::string inf = tree.Directory() + "/inf/";
  for (const auto& [file, contents] : text.files) {
    if (contents == kMissing) {
      unlink(tree.Path(file).c_str());
    } else {
      tree.Write(file, contents);
    }
  }
  for (const auto& [name, file] : text.extra) WriteFile(inf + name, file.first, file.second);
  for (const std::string& name : text.records) WriteFile(inf + "customtape/" + name + ".bin", "");
  for (const auto& [name, file] : text.links) {
    EXPECT_EQ(0, link((inf + file).c_str(), (inf + name).c_str())) << name;
  }
  return tree;
}

using Edit = std::function<void(TreeText*)>;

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
};

// The parts of the cases.
void HalfLabel(TreeText* t) {
  (*t)[TreeFile::kFuncFile] += FuncLine(kHalf, "Half");
  (*t)[TreeFile::kPaperInfFile] += PaperInfLine(kHalf, "Half");
  (*t)[TreeFile::kRcFile] = Settings(kHalf);
  t->records.push_back("Half");
}
constexpr char kHalfLine[] =
    "half-label\tHalf\tKxL041E01E00002\tkxmk330func,paperinfmk330pt1\tImagingArea,PaperDimension\n";
void Unlisted(TreeText* t) {
  (*t)[TreeFile::kPaperInfFile] += PaperInfLine(kGone, "Gone");
  (*t)[TreeFile::kImagingAreaFile] += ImagingLine(kGone);
  (*t)[TreeFile::kPaperDimensionFile] += DimensionLine(kGone);
}
constexpr char kUnlistedLine[] =
    "unlisted\tKxL041E01E00003\tpaperinfmk330pt1,ImagingArea,PaperDimension\n";
void DuplicateName(TreeText* t) { t->AddLabel(kKept, "Keep"); }
void DuplicateId(TreeText* t) {
  (*t)[TreeFile::kFuncFile] += FuncLine(kKeep, "Kept");
  t->records.push_back("Kept");
}
void UnknownMediaSize(TreeText* t) { (*t)[TreeFile::kRcFile] = Settings("70x70"); }
void MissingRecord(TreeText* t) { t->records.clear(); }
void RestorableFile(TreeText* t) {
  t->extra["paperinfmk330pt1.$$$"] = {(*t)[TreeFile::kPaperInfFile], 0644};
  (*t)[TreeFile::kPaperInfFile] = kMissing;
}
constexpr char kRestorableLine[] = "missing-file\tpaperinfmk330pt1\tpaperinfmk330pt1.$$$\n";
void OurLeftovers(TreeText* t) {
  t->extra[std::string("kxmk330func.kxnew-") + kToken] = {"half written", 0600};
  t->extra[std::string("customtape/Keep.bin.kxnew-") + kToken] = {"", 0600};
}
constexpr char kOurLeftoverLines[] =
    "leftover\tcustomtape/Keep.bin.kxnew-0123456789abcdef\ttemporary file of an interrupted "
    "change\n"
    "leftover\tkxmk330func.kxnew-0123456789abcdef\ttemporary file of an interrupted change\n";
void CopiesBeside(TreeText* t) {
  t->extra["ImagingArea.$$$"] = {"", 0644};
  t->extra["kxmk330rc.old"] = {Settings("50x30"), 0644};
}
constexpr char kCopiesBesideLines[] =
    "leftover\tImagingArea.$$$\tan older tool's copy beside ImagingArea; which of the two is "
    "whole is for the administrator to judge\n"
    "leftover\tkxmk330rc.old\ta backup beside kxmk330rc; which of the two is whole is for the "
    "administrator to judge\n";
// A decided change of the settings file that a run that died left.
void PendingChange(TreeText* t) {
  const std::string temporary = std::string("kxmk330rc.kxnew-") + kToken;
  t->extra["kxlabels.commit"] = {"kx-label-change 1\nkxmk330rc " + temporary + "\nend\n", 0600};
  t->extra[temporary] = {Settings("30x30"), 0666};
}
void PendingChangeDone(TreeText* t) { (*t)[TreeFile::kRcFile] = Settings("30x30"); }
// One that leaves the settings naming no label.
void PendingUnknownMediaSize(TreeText* t) {
  PendingChange(t);
  t->extra[std::string("kxmk330rc.kxnew-") + kToken].first = Settings("70x70");
}
void DamagedRecord(TreeText* t) { t->extra["kxlabels.commit"] = {"not a change record\n", 0600}; }
void DamagedFuncLine(TreeText* t) {
  (*t)[TreeFile::kFuncFile] += "KxL0X1E01E00005/Bad\n";  // no identifier
}
void DamagedLines(TreeText* t) {
  DamagedFuncLine(t);
  (*t)[TreeFile::kPaperInfFile] += "KxL051E01E00006/Keep:\t590\t354\n";    // name of 4, not 5
  (*t)[TreeFile::kImagingAreaFile] += "KxL0a1E01E00007\t:\t1\t1\t1\t1\n";  // lower case
}
constexpr char kDamagedLines[] =
    "damaged-line\tkxmk330func\t6\n"
    "damaged-line\tpaperinfmk330pt1\t4\n"
    "damaged-line\tImagingArea\t3\n";

Edit All(std::vector<Edit> edits) {
  return [edits](TreeText* t) {
    for (const Edit& edit : edits) edit(t);
  };
}

void Whole(TreeText*) {}
void StandardMediaSize(TreeText* t) { (*t)[TreeFile::kRcFile] = Settings("50x30"); }

// Every kind of finding at once (a damaged change record rather than a
// pending change); a repair then changes nothing.
const std::string kEveryKind =
    std::string(kHalfLine) + kUnlistedLine +
    "duplicate-name\tKeep\n"
    "duplicate-identifier\tKxL041E01E00001\n"
    "unknown-media-size\t70x70\n"
    "missing-record\tKeep\n"
    "missing-record\tHalf\n"
    "missing-record\tKept\n" +
    kRestorableLine +
    "leftover\tImagingArea.$$$\tan older tool's copy beside ImagingArea; which of the two is "
    "whole is for the administrator to judge\n" +
    kOurLeftoverLines +
    "leftover\tkxmk330rc.old\ta backup beside kxmk330rc; which of the two is whole is for the "
    "administrator to judge\n"
    "damaged-change-record\n"
    "damaged-line\tkxmk330func\t9\n";

// Every kind a repair mends, and some it leaves; the pending change leaves
// a media size of no label, which only the check after it finds.
const std::string kRepairableCheck =
    std::string(kHalfLine) + kUnlistedLine +
    "duplicate-name\tKeep\n"
    "missing-record\tKeep\n"
    "missing-record\tHalf\n" +
    kRestorableLine +
    "leftover\tImagingArea.$$$\tan older tool's copy beside ImagingArea; which of the two is "
    "whole is for the administrator to judge\n" +
    kOurLeftoverLines +
    "leftover\tkxmk330rc.old\ta backup beside kxmk330rc; which of the two is whole is for the "
    "administrator to judge\n"
    "pending-change\n"
    "damaged-line\tkxmk330func\t8\n";
const std::string kRepairableRepair =
    "repaired\tleftover\tcustomtape/Keep.bin.kxnew-0123456789abcdef\ttemporary file of an "
    "interrupted change\n"
    "repaired\tleftover\tkxmk330func.kxnew-0123456789abcdef\ttemporary file of an interrupted "
    "change\n"
    "repaired\tpending-change\n"
    "repaired\t" +
    std::string(kRestorableLine) + "repaired\t" + kHalfLine + "repaired\t" + kUnlistedLine +
    "repaired\tunknown-media-size\t70x70\n"
    "duplicate-name\tKeep\n"
    "missing-record\tKeep\n" +
    kCopiesBesideLines + "damaged-line\tkxmk330func\t7\n";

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
       HalfLabel(t);
       (*t)[TreeFile::kImagingAreaFile] = kMissing;
     },
     "missing-file\tImagingArea\n",
     "missing-file\tImagingArea\n",
     {},
     nullptr},
    {"a missing settings file and its backup",
     [](TreeText* t) {
       t->extra["kxmk330rc.old"] = {(*t)[TreeFile::kRcFile], 0644};
       (*t)[TreeFile::kRcFile] = kMissing;
     },
     "missing-file\tkxmk330rc\tkxmk330rc.old\n",
     "missing-file\tkxmk330rc\tkxmk330rc.old\n",
     {},
     nullptr},
    {"temporary files of ours",
     OurLeftovers,
     kOurLeftoverLines,
     "repaired\tleftover\tcustomtape/Keep.bin.kxnew-0123456789abcdef\ttemporary file of an "
     "interrupted change\n"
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

// The lines of text that a repair leaves: those not marked "repaired".
std::string Remaining(const std::string& text) {
  std::string remaining;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start) + 1;
    const std::string line = text.substr(start, end - start);
    if (line.rfind("repaired\t", 0) != 0) remaining += line;
    start = end;
  }
  return remaining;
}

class TreeAuditTest : public testing::TestWithParam<Case> {
 protected:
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

  TempDir dir_;
  std::string out_;
  std::string err_;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

TEST_P(TreeAuditTest, CheckListsExactlyTheDamageAndChangesNothing) {
  const Case& c = GetParam();
  TreeText text = WholeTree();
  c.damage(&text);
  const ModelTree tree = Lay(dir_.root(), text);
  const auto before = tree.Snapshot();
  EXPECT_EQ(c.check.empty() ? 0 : 1, Run({"--check"}));
  EXPECT_EQ(c.check, out_);
  EXPECT_EQ("", err_);
  EXPECT_EQ(before, tree.Snapshot());
  EXPECT_TRUE(FileExists(tree.Directory() + "/model.lock"));
}

TEST_P(TreeAuditTest, RepairMendsWhatItMayAndTheCheckAfterListsTheRest) {
  const Case& c = GetParam();
  TreeText text = WholeTree();
  c.damage(&text);
  const ModelTree tree = Lay(dir_.root(), text);
  const auto before = tree.Snapshot();
  const std::string remaining = Remaining(c.repair);
  EXPECT_EQ(remaining.empty() ? 0 : 1, Run({"-P", "Q", "--repair"}));
  EXPECT_EQ(c.repair, out_);
  EXPECT_EQ("", err_);
  std::vector<std::vector<std::string>> told;
  for (const std::string& name : c.removed) {
    told.push_back({tree.Path(TreeFile::kCompanion), "-P", "Q", "-d", name, "-show", "1"});
  }
  EXPECT_EQ(told, tree.CompanionCalls());
  if (c.repaired == nullptr) {
    EXPECT_EQ(before, tree.Snapshot());
  } else {
    TreeText whole = WholeTree();
    c.repaired(&whole);
    EXPECT_EQ(whole.files, tree.ReadLabelFiles());
  }

  EXPECT_EQ(remaining.empty() ? 0 : 1, Run({"--check"}));
  EXPECT_EQ(remaining, out_);
  EXPECT_EQ("", err_);
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeAuditTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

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
  } kCases[] = {
      {"a label file of two names",
       [](TreeText* t) {
         t->links.push_back({"second", "ImagingArea"});
       },
       "/inf/ImagingArea: has more than one hard link; replace it with a copy of its own\n"},
      {"a line past the cap",
       [](TreeText* t) { (*t)[TreeFile::kPaperDimensionFile] += std::string(1 << 21, 'x'); },
       "/inf/PaperDimension: " + std::string(strerror(EFBIG)) + "\n"},
  };
  for (const auto& c : kCases) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--check"}, std::vector<std::string>{"-P", "Q", "--repair"}}) {
      TempDir dir;
      TreeText text = WholeTree();
      c.damage(&text);
      const ModelTree tree = Lay(dir.root(), text);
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
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  TreeText text = WholeTree();
  MissingRecord(&text);
  const ModelTree tree = Lay(dir.root(), text);
  const auto before = tree.Snapshot();
  CapturedStream out;
  CapturedStream err;
  const ProcessResult result = RunInChild([&] {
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
  EXPECT_FALSE(FileExists(tree.Directory() + "/model.lock"));
}

}  // namespace
