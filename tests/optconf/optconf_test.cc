// optconf run in-process on temporary model trees.
#include "optconf/optconf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/model_lock.h"
#include "common/regular_file.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// The error number with which a file of that kind is refused
// (common/regular_file.h).
int KindError(FileKind kind) {
  switch (kind) {
    case FileKind::kLink:
      return ELOOP;
    case FileKind::kFolder:
      return EISDIR;
    case FileKind::kSocket:
      return ENXIO;
    default:
      return EINVAL;
  }
}

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

class OptconfTest : public ::testing::Test {
 protected:
  OptconfTest() : tree_(dir_.root(), "rx4410e", TreeSample::kOptions) {}

  RunResult Run(const std::vector<std::string>& args, int lockWaitMillis = 2000) {
    std::vector<std::string> all = {"optconf_rx4410e"};
    all.insert(all.end(), args.begin(), args.end());
    Argv argv(all);
    CapturedStream out;
    CapturedStream err;
    const int status = RunOptconf(argv.argc(), argv.argv(), dir_.root().c_str(), out.file(),
                                  err.file(), lockWaitMillis);
    return {status, out.Text(), err.Text()};
  }
  // Runs a change that must succeed silently.
  void Change(const std::vector<std::string>& pairs) {
    std::vector<std::string> args = {"-P", "RX-4410E"};
    args.insert(args.end(), pairs.begin(), pairs.end());
    const RunResult result = Run(args);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
  }

  TempDir dir_;
  ModelTree tree_;
};

// The round trip with mediactl: a label registered after
// "[CustomTape]" is listed, chosen by name and stored by identifier; once it
// is removed again the settings file holds the line that tool leaves.
TEST_F(OptconfTest, CustomLabelRoundTrip) {
  std::string func = kStandardFuncFile;
  const std::string entry = "KxL0A3E064B1234/Shelf Tags\n";
  func.insert(func.find("[CustomTape]\n") + 13, entry);
  tree_.Write(TreeFile::kFuncFile, func);

  const RunResult listing = Run({"-P", "RX-4410E"});
  EXPECT_EQ(0, listing.status);
  EXPECT_NE(std::string::npos, listing.out.find("   58X1      : 58mm\n"
                                                "   Shelf Tags : Shelf Tags\n"
                                                "   MyLabel   : MyLabel\n"
                                                "   Long Label : Long Label\n"
                                                " -rcfile \n"))
      << listing.out;

  Change({"-media", "Shelf Tags", "-copy", "3"});
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "3"}, {"MediaSize", "KxL0A3E064B1234"}}),
            tree_.Read(TreeFile::kRcFile));
  // Read back, the identifier is kept.
  Change({"-cutend", "ON"});
  EXPECT_EQ(
      RcText("rx4410e", {{"Copies", "3"}, {"CutAtEnd", "ON"}, {"MediaSize", "KxL0A3E064B1234"}}),
      tree_.Read(TreeFile::kRcFile));

  // The label is removed: its line goes from the function file. An
  // identifier the function file no longer lists reads as 50x30.
  tree_.Write(TreeFile::kFuncFile, kStandardFuncFile);
  Change({"-copy", "4"});
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "4"}, {"CutAtEnd", "ON"}, {"MediaSize", "50x30"}}),
            tree_.Read(TreeFile::kRcFile));

  // The line mediactl writes in place of the identifier.
  tree_.Write(TreeFile::kRcFile, "[rx4410e]\nCopies=2\nMediaSize=50x30\n");
  Change({"-copy", "2"});
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "2"}, {"MediaSize", "50x30"}}),
            tree_.Read(TreeFile::kRcFile));
}

// Anyone who may write the function file can put escape sequences into a
// label's name; the listing shows them, it does not send them to the
// terminal of whoever lists the settings.
TEST_F(OptconfTest, ListingShowsControlBytesOfLabelNamesAsQuestionMarks) {
  std::string func = kStandardFuncFile;
  func.insert(func.find("[CustomTape]\n") + 13,
              "KxL093E064A1B2D/\x1B[31mRed\x07\nKxL040000000001/\xC2\x9B"
              "2J\n");
  tree_.Write(TreeFile::kFuncFile, func);
  const RunResult listing = Run({"-P", "RX-4410E"});
  EXPECT_EQ(0, listing.status);
  EXPECT_NE(std::string::npos, listing.out.find("   ?[31mRed? : ?[31mRed?\n")) << listing.out;
  EXPECT_NE(std::string::npos, listing.out.find("   ?2J       : ?2J\n")) << listing.out;
  EXPECT_EQ(std::string::npos, listing.out.find('\x1B'));
  EXPECT_EQ(std::string::npos, listing.out.find('\x9B'));
  EXPECT_EQ(std::string::npos, listing.out.find('\x07'));
  // The name still selects the label, byte for byte.
  Change({"-media", "\x1B[31mRed\x07"});
  EXPECT_NE(std::string::npos, tree_.Read(TreeFile::kRcFile).find("MediaSize=KxL093E064A1B2D\n"));
}

TEST_F(OptconfTest, RewriteNormalisesTheFile) {
  tree_.Write(TreeFile::kRcFile,
              "# settings\n\n[ mk340rx ]\n Copies = 7 \nLanguage=other\nUnknown=1\n"
              "CutAtEnd=ON\nHalftone=BINARY\nPeeler=maybe\n");
  Change({"-rcfile", tree_.Path(TreeFile::kRcFile)});
  // The section name is kept, forbidden choices read from the file are kept,
  // a missing MediaSize line gives the default 30x30.
  EXPECT_EQ(RcText("mk340rx", {{"Copies", "7"}, {"CutAtEnd", "ON"}, {"Halftone", "BINARY"}}),
            tree_.Read(TreeFile::kRcFile));

  tree_.Write(TreeFile::kRcFile, "");
  Change({"-copy", "1"});
  EXPECT_EQ(RcText("rx4410e"), tree_.Read(TreeFile::kRcFile));
}

TEST_F(OptconfTest, CarriageReturnLineEnds) {
  tree_.Write(TreeFile::kRcFile, "[rx4410e]\r\nCopies=5\r\nCutAtEnd=ON\r\nMediaSize=40x40\r\n");
  Change({"-half", "DITHER"});
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "5"}, {"Halftone", "DITHER"}, {"MediaSize", "50x30"}}),
            tree_.Read(TreeFile::kRcFile));

  // The function file's header then ends in a carriage return: nothing is
  // allowed and no range read, but the label formats still count.
  std::string func = kStandardFuncFile;
  for (size_t at = func.find('\n'); at != std::string::npos; at = func.find('\n', at + 2)) {
    func.insert(at, "\r");
  }
  tree_.Write(TreeFile::kFuncFile, func);
  const auto before = tree_.Snapshot();
  RunResult result = Run({"-P", "RX-4410E", "-cutend", "ON"});
  EXPECT_EQ(11, result.status);
  EXPECT_EQ(
      "Error: -cutend ON :prohibited item is selected !!\n"
      "optconf_rx4410e: -cutend ON: this model allows no choice of it\n",
      result.err);
  result = Run({"-P", "RX-4410E", "-copy", "2"});
  EXPECT_EQ(12, result.status);
  EXPECT_EQ(
      "Error: -copy 2 :out of setting range !!\n"
      "optconf_rx4410e: -copy 2: a whole number from 0 to 0\n",
      result.err);
  EXPECT_EQ(before, tree_.Snapshot());
  Change({"-media", "MyLabel"});
  EXPECT_NE(std::string::npos, tree_.Read(TreeFile::kRcFile).find("MediaSize=KxL073E064A1B2C\n"));
}

TEST_F(OptconfTest, RcfilePairs) {
  const std::string first = dir_.Join("first.rc");
  const std::string second = dir_.Join("second.rc");
  WriteFile(first, "[one]\nCopies=9\n");
  WriteFile(second, "[two]\nCopies=8\n");
  const std::string modelRc = tree_.Read(TreeFile::kRcFile);

  Change({"-rcfile", first, "-copy", "6"});
  EXPECT_EQ(RcText("one", {{"Copies", "6"}}), ReadFile(first));
  Change({"-rcfile", first, "-rcfile", second});
  EXPECT_EQ(RcText("two", {{"Copies", "8"}}), ReadFile(second));
  EXPECT_EQ(RcText("one", {{"Copies", "6"}}), ReadFile(first));
  EXPECT_EQ(modelRc, tree_.Read(TreeFile::kRcFile));
  EXPECT_EQ((std::vector<std::string>{"first.rc", "rx4410e", "second.rc"}), ListDir(dir_.path()));
}

// The settings path and its ".old" name must fit 1024 characters.
TEST_F(OptconfTest, RcfilePathLength) {
  std::string folder = dir_.path();
  while (folder.size() < 800) {
    folder += "/" + std::string(150, 'd');
    MakeDirs(folder);
  }
  const std::string base = folder + "/";
  const std::string longest = base + std::string(1020 - base.size(), 'f');
  const std::string tooLong = longest + "g";
  WriteFile(longest, "[x]\n");
  WriteFile(tooLong, "[x]\n");

  Change({"-rcfile", longest, "-copy", "2"});
  EXPECT_EQ(RcText("x", {{"Copies", "2"}}), ReadFile(longest));

  const RunResult result = Run({"-P", "RX-4410E", "-rcfile", tooLong, "-copy", "2"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("Error: " + tooLong + " :cannot open file !!\noptconf_rx4410e: " + tooLong +
                ": File name too long\n",
            result.err);
  EXPECT_EQ("[x]\n", ReadFile(tooLong));
}

TEST_F(OptconfTest, LongSubjectIsPrintedWhole) {
  const std::string value(2000, '7');
  const RunResult result = Run({"-P", "RX-4410E", "-copy", value});
  EXPECT_EQ(12, result.status);
  EXPECT_EQ("Error: -copy " + value + " :out of setting range !!\noptconf_rx4410e: -copy " + value +
                ": a whole number from 1 to 999\n",
            result.err);
  const std::string first(1500, 'q');
  const RunResult bad = Run({first, "RX-4410E"});
  EXPECT_EQ(2, bad.status);
  EXPECT_EQ("Error: " + first + " RX-4410E :invalid option !!\noptconf_rx4410e: " + first +
                " RX-4410E: the arguments start with -P and a printer name; -h alone shows the "
                "help\n",
            bad.err);
}

TEST_F(OptconfTest, BusyModelIsNotTouched) {
  ModelLock other;
  ASSERT_EQ(ModelLock::kLocked, other.Acquire(tree_.Directory().c_str()));
  const auto before = tree_.Snapshot();
  const RunResult result = Run({"-P", "RX-4410E", "-copy", "2"}, 50);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ("Error: " + tree_.Directory() + " is busy: another run is changing it !!\n",
            result.err);
  EXPECT_EQ(before, tree_.Snapshot());

  // Runs that only read do not wait for the lock.
  const RunResult listing = Run({"-P", "RX-4410E"}, 50);
  EXPECT_EQ(0, listing.status);
  const RunResult readOnly = Run({"-P", "RX-4410E", "-list"}, 50);
  EXPECT_EQ(0, readOnly.status);
  EXPECT_EQ(listing.out, readOnly.out);
  EXPECT_NE("", readOnly.out);
  EXPECT_EQ(2, Run({"-P", "RX-4410E", "-copy"}, 50).status);

  other.Release();
  Change({"-copy", "2"});
}

// A change of the label files that a run that died left decided (its
// record in inf/) is finished before a save, and before a listing that may
// change the tree; a listing that cannot take the lock, or that is asked to
// change nothing ("-list"), reads the files as they are and says so. A damaged record is named and
// never followed.
TEST_F(OptconfTest, ChangeLeftByARunThatDiedIsFinishedFirst) {
  const std::string inf = tree_.Directory() + "/inf/";
  const std::string record = inf + "kxlabels.commit";
  const std::string temporary = inf + "kxrx4410efunc.kxnew-0123456789abcdef";
  std::string finished = kStandardFuncFile;
  finished.insert(finished.find("[CustomTape]\n") + 13, "KxL0A3E064B1234/Shelf Tags\n");
  const std::string whole =
      "kx-label-change 1\nkxrx4410efunc kxrx4410efunc.kxnew-0123456789abcdef\nend\n";
  const std::string unfinishedLine =
      "optconf_rx4410e: " + record +
      ": names a change of the label files that is not finished; the files are read as they "
      "are until mediactl or optconf, run as root, finishes it\n";
  const std::string damagedLine =
      "optconf_rx4410e: " + record +
      ": is a damaged change record; check the label files and remove it\n";
  static const struct {
    const char* what;
    bool save;
    bool lockBlocked;  // the lock file cannot be opened
    bool damaged;
    int status;
    bool finishes;
    bool unfinishedSaid;
    bool readOnly = false;  // "-list"
  } kCases[] = {
      {"a save", true, false, false, 0, true, false},
      {"a listing", false, false, false, 0, true, false},
      {"a listing without the lock", false, true, false, 0, false, true},
      {"a listing that must change nothing", false, false, false, 0, false, true, true},
      {"a save, damaged record", true, false, true, 1, false, false},
      {"a listing, damaged record", false, false, true, 0, false, false},
  };
  for (const auto& c : kCases) {
    tree_.Write(TreeFile::kFuncFile, kStandardFuncFile);
    tree_.Write(TreeFile::kRcFile, RcText("rx4410e"));
    WriteFile(temporary, finished, 0666);
    WriteFile(record, c.damaged ? whole + "more\n" : whole, 0600);
    RemoveAll(tree_.Directory() + "/model.lock");
    if (c.lockBlocked) MakeDirs(tree_.Directory() + "/model.lock");

    const RunResult result = c.save       ? Run({"-P", "RX-4410E", "-copy", "3"})
                             : c.readOnly ? Run({"-P", "RX-4410E", "-list"})
                                          : Run({"-P", "RX-4410E"});
    EXPECT_EQ(c.status, result.status) << c.what;
    EXPECT_EQ(c.damaged          ? damagedLine
              : c.unfinishedSaid ? unfinishedLine
                                 : "",
              result.err)
        << c.what;
    EXPECT_EQ(c.finishes ? finished : kStandardFuncFile, tree_.Read(TreeFile::kFuncFile)) << c.what;
    EXPECT_EQ(!c.finishes, FileExists(record)) << c.what;
    EXPECT_EQ(!c.finishes, FileExists(temporary)) << c.what;
    if (c.save) {
      EXPECT_EQ(
          RcText("rx4410e", c.status == 0
                                ? std::vector<std::pair<std::string, std::string>>{{"Copies", "3"}}
                                : std::vector<std::pair<std::string, std::string>>{}),
          tree_.Read(TreeFile::kRcFile))
          << c.what;
    } else {
      EXPECT_EQ(c.finishes, result.out.find("Shelf Tags") != std::string::npos) << c.what;
    }
    RemoveAll(record);
    RemoveAll(temporary);
  }
  RemoveAll(tree_.Directory() + "/model.lock");
}

// Settings and function files that are no regular files are refused
// before anything is written; a symbolic link is refused too, also when
// "-rcfile" names it: it is neither followed nor replaced.
TEST_F(OptconfTest, FilesThatAreNoRegularFilesAreRefused) {
  const std::string target = dir_.Join("target.rc");
  WriteFile(target, "[target]\nCopies=9\n", 0600);
  const std::string named = dir_.Join("named.rc");
  const struct {
    const char* what;
    std::string path;
    std::vector<std::string> args;
  } kFiles[] = {
      {"-rcfile", named, {"-P", "RX-4410E", "-rcfile", named, "-copy", "2"}},
      {"settings file", tree_.Path(TreeFile::kRcFile), {"-P", "RX-4410E", "-copy", "2"}},
      {"function file", tree_.Path(TreeFile::kFuncFile), {"-P", "RX-4410E", "-copy", "2"}},
      {"function file, listing", tree_.Path(TreeFile::kFuncFile), {"-P", "RX-4410E"}},
  };
  for (const auto& f : kFiles) {
    for (FileKind kind : kForeignKinds) {
      const std::string what = std::string(f.what) + " as " + KindName(kind);
      RemoveAll(f.path);
      const auto before = tree_.Snapshot();                 // a FIFO in the tree could not be read
      if (!MakeFileOfKind(kind, f.path, target)) continue;  // a device node needs root
      const mode_t type = FileType(f.path);
      const RunResult result = Run(f.args);
      EXPECT_EQ(1, result.status) << what;
      EXPECT_EQ("", result.out) << what;
      // The numbered message, then the path with the reason: the system's,
      // or for a link, the tools' own refusal.
      const std::string reason =
          kind == FileKind::kLink
              ? "is a symbolic link; the driver tree must hold the folder or file itself"
              : strerror(KindError(kind));
      EXPECT_EQ("Error: " + f.path + " :cannot open file !!\noptconf_rx4410e: " + f.path + ": " +
                    reason + "\n",
                result.err)
          << what;
      EXPECT_EQ(type, FileType(f.path)) << what;
      EXPECT_EQ("[target]\nCopies=9\n", ReadFile(target)) << what;
      EXPECT_EQ(0600u, FileMode(target)) << what;
      RemoveAll(f.path);
      EXPECT_EQ(before, tree_.Snapshot()) << what;
      EXPECT_EQ((std::vector<std::string>{"rx4410e", "target.rc"}), ListDir(dir_.path())) << what;
    }
    if (f.path == tree_.Path(TreeFile::kFuncFile))
      tree_.Write(TreeFile::kFuncFile, kStandardFuncFile);
    if (f.path == tree_.Path(TreeFile::kRcFile)) tree_.Write(TreeFile::kRcFile, RcText("rx4410e"));
  }
}

TEST_F(OptconfTest, FunctionFileWithALineBeyondTheLimit) {
  tree_.Write(TreeFile::kFuncFile,
              std::string(kStandardFuncFile) + "#" + std::string(kMaxLineLength + 1, 'f'));
  const auto before = tree_.Snapshot();
  const RunResult result = Run({"-P", "RX-4410E", "-copy", "2"});
  EXPECT_EQ(1, result.status);
  const std::string path = tree_.Path(TreeFile::kFuncFile);
  EXPECT_EQ(
      "Error: " + path + " :cannot open file !!\noptconf_rx4410e: " + path + ": File too large\n",
      result.err);
  EXPECT_TRUE(before == tree_.Snapshot());
}

// Only a run that may rewrite the model's own settings file takes the
// model's lock; one that names a settings file elsewhere needs no right to
// write the tree.
TEST_F(OptconfTest, SettingsFileElsewhereNeedsNoLock) {
  ModelLock other;
  ASSERT_EQ(ModelLock::kLocked, other.Acquire(tree_.Directory().c_str()));
  const std::string elsewhere = dir_.Join("elsewhere.rc");
  WriteFile(elsewhere, "[mine]\n");
  Change({"-rcfile", elsewhere, "-copy", "3"});
  EXPECT_EQ(RcText("mine", {{"Copies", "3"}}), ReadFile(elsewhere));
  const RunResult result =
      Run({"-P", "RX-4410E", "-rcfile", tree_.Path(TreeFile::kRcFile), "-copy", "3"}, 50);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("Error: " + tree_.Directory() + " is busy: another run is changing it !!\n",
            result.err);
}

TEST_F(OptconfTest, RefusedValueIsQuotedWholeWithoutMemoryOfItsSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  // The refused value is quoted whole in the message, and far more than
  // the memory that is left: the message is written as it stands, so
  // nothing of its size is needed.
  const std::string value(8 << 20, '7');
  const auto before = tree_.Snapshot();
  CapturedStream out;
  CapturedStream err;
  const ProcessResult child = RunInChild([&] {
    Argv argv({"optconf_rx4410e", "-P", "RX-4410E", "-copy", value});
    LimitMemoryGrowth(1024 * 1024);
    const int status =
        RunOptconf(argv.argc(), argv.argv(), dir_.root().c_str(), out.file(), err.file(), 2000);
    fflush(out.file());
    fflush(err.file());
    return status;
  });
  ASSERT_EQ(0, child.killedBy) << "ended by signal " << child.killedBy;
  EXPECT_EQ(12, child.status);
  EXPECT_EQ("", out.Text());
  EXPECT_EQ("Error: -copy " + value + " :out of setting range !!\noptconf_rx4410e: -copy " + value +
                ": a whole number from 1 to 999\n",
            err.Text());
  EXPECT_EQ(before, tree_.Snapshot());
  EXPECT_EQ((std::vector<std::string>{"kxrx4410efunc", "kxrx4410erc"}),
            ListDir(tree_.Directory() + "/inf"));
}

TEST_F(OptconfTest, LabelsWithoutMemoryEndTheRunBeforeTheSave) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  // The settings select the last of 100,000 labels, which need more memory
  // than is left. Going on without them would save the standard media size
  // in place of the label.
  std::string func = tree_.Read(TreeFile::kFuncFile);
  char line[32];
  for (int i = 0; i < 100000; ++i) {
    snprintf(line, sizeof line, "KxL07%010X/L%06d\n", i, i);
    func += line;
  }
  tree_.Write(TreeFile::kFuncFile, func);
  tree_.Write(TreeFile::kRcFile, "[rx4410e]\nMediaSize=KxL07000001869F\n");
  const auto before = tree_.Snapshot();
  auto copies = [this](size_t memoryGrowth) {
    CapturedStream out;
    CapturedStream err;
    const ProcessResult child = RunInChild([&] {
      Argv argv({"optconf_rx4410e", "-P", "RX-4410E", "-copy", "2"});
      if (memoryGrowth > 0) LimitMemoryGrowth(memoryGrowth);
      const int status =
          RunOptconf(argv.argc(), argv.argv(), dir_.root().c_str(), out.file(), err.file(), 2000);
      fflush(out.file());
      fflush(err.file());
      return status;
    });
    EXPECT_EQ(0, child.killedBy) << "ended by signal " << child.killedBy;
    return RunResult{child.status, out.Text(), err.Text()};
  };

  const RunResult starved = copies(1024 * 1024);
  EXPECT_EQ(9, starved.status);
  EXPECT_EQ("", starved.out);
  EXPECT_EQ("Error: memory allocation failed !!\n", starved.err);
  EXPECT_EQ(before, tree_.Snapshot());

  // With the memory it needs, the same run keeps the label.
  const RunResult fed = copies(0);
  EXPECT_EQ(0, fed.status) << fed.err;
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "2"}, {"MediaSize", "KxL07000001869F"}}),
            tree_.Read(TreeFile::kRcFile));
}

// A name that holds both "330" and "340" serves mk340rx: this tool tries
// "340" first, wherever the keys stand in the name.
TEST(OptconfModelTest, Key340IsTriedBefore330) {
  TempDir dir;
  ModelTree tree(dir.root(), "mk340rx", TreeSample::kOptions);
  Argv argv({"/srv/x330/optconf_340", "-P", "Q", "-copy", "5"});
  CapturedStream out;
  CapturedStream err;
  EXPECT_EQ(0, RunOptconf(argv.argc(), argv.argv(), dir.root().c_str(), out.file(), err.file()));
  EXPECT_EQ("", out.Text());
  EXPECT_EQ("", err.Text());
  EXPECT_EQ(RcText("mk340rx", {{"Copies", "5"}}), tree.Read(TreeFile::kRcFile));
}

// Without a model folder, the reason names the folder that is missing.
TEST_F(OptconfTest, MissingModelTree) {
  tree_.Remove();
  const std::string funcPath = tree_.Path(TreeFile::kFuncFile);
  const struct {
    std::vector<std::string> args;
    std::string missing;
  } kCases[] = {
      {{"-P", "RX-4410E"}, tree_.Directory()},
      {{"-P", "RX-4410E", "-copy", "2"}, tree_.Directory()},
  };
  for (const auto& c : kCases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("Error: " + funcPath + " :cannot open file !!\noptconf_rx4410e: " + c.missing +
                  ": No such file or directory\n",
              result.err);
  }
  EXPECT_FALSE(FileExists(tree_.Directory()));
}

// A user who may not write the tree cannot take its lock: the numbered
// message, and the lock's folder with the system's reason.
TEST_F(OptconfTest, LockThatCannotBeTakenSaysWhy) {
  if (geteuid() == 0) {
    // Root opens the lock file whatever its permissions; as another user
    // the run would need a tree of another owner.
    const std::string lockPath = tree_.Directory() + "/" + kModelLockFileName;
    ASSERT_EQ(0, mkdir(lockPath.c_str(), 0700));  // a folder is refused even to root
    const auto before = tree_.Snapshot();
    const RunResult result = Run({"-P", "RX-4410E", "-copy", "2"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("Error: " + tree_.Directory() +
                  " :cannot open file !!\noptconf_rx4410e: cannot lock " + lockPath +
                  ": Is a directory\n",
              result.err);
    EXPECT_EQ(before, tree_.Snapshot());
    return;
  }
  ASSERT_EQ(0, chmod(tree_.Directory().c_str(), 0500));
  const RunResult result = Run({"-P", "RX-4410E", "-copy", "2"});
  chmod(tree_.Directory().c_str(), 0755);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("Error: " + tree_.Directory() + " :cannot open file !!\noptconf_rx4410e: cannot lock " +
                tree_.Directory() + "/" + kModelLockFileName + ": Permission denied\n",
            result.err);
}

}  // namespace
