#include "common/label_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kSettings[] = "[rx4410e]\nCopies=7\n";

// The step after the lock never removes the settings file's backup: it puts
// it back when the settings file is missing and the backup is a regular
// file of one name, and leaves it otherwise.
TEST(FinishAfterLockTest, TheSettingsBackupIsPutBackOrLeft) {
  enum class Backup { kNone, kFile, kTwoNames, kFolder, kLink };
  static const struct {
    const char* what;
    bool settings;  // the settings file is there
    Backup backup;
    bool restored;
  } kCases[] = {
      {"settings only in the backup", false, Backup::kFile, true},
      {"backup beside the settings file", true, Backup::kFile, false},
      {"backup with a second name", false, Backup::kTwoNames, false},
      {"folder under the backup's name", false, Backup::kFolder, false},
      {"link under the backup's name", false, Backup::kLink, false},
      {"neither", false, Backup::kNone, false},
      {"no backup", true, Backup::kNone, false},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ModelTree tree(dir.root(), "rx4410e", TreeSample::kOptions);
    const std::string settings = tree.Path(TreeFile::kRcFile);
    const std::string backup = settings + ".old";
    const std::string other = dir.Join("other");
    WriteFile(other, kSettings, 0600);
    if (!c.settings) unlink(settings.c_str());
    switch (c.backup) {
      case Backup::kNone:
        break;
      case Backup::kFile:
        WriteFile(backup, kSettings, 0640);
        break;
      case Backup::kTwoNames:
        ASSERT_EQ(0, link(other.c_str(), backup.c_str()));
        break;
      case Backup::kFolder:
        MakeDirs(backup);
        break;
      case Backup::kLink:
        ASSERT_EQ(0, symlink(other.c_str(), backup.c_str()));
        break;
    }
    const std::string settingsBefore = c.settings ? ReadFile(settings) : "";
    const auto folders = tree.Folders();
    AfterLock done;
    FileError failure;
    EXPECT_TRUE(FinishAfterLock(folders.get(), RecordLeftovers::kRemove, &done, &failure))
        << c.what;
    EXPECT_EQ(c.restored, done.settingsRestored) << c.what;
    EXPECT_EQ(c.settings || c.restored, FileExists(settings)) << c.what;
    if (c.restored) {
      EXPECT_EQ(kSettings, ReadFile(settings)) << c.what;
      EXPECT_EQ(0640u, FileMode(settings)) << c.what;
      EXPECT_FALSE(FileExists(backup)) << c.what;
    } else {
      if (c.settings) {
        EXPECT_EQ(settingsBefore, ReadFile(settings)) << c.what;
      }
      struct stat st {};
      EXPECT_EQ(c.backup != Backup::kNone, lstat(backup.c_str(), &st) == 0) << c.what;
    }
    EXPECT_EQ(kSettings, ReadFile(other)) << c.what;
    // Nothing is left that the step would do.
    EXPECT_FALSE(FinishAfterLockNeeded(folders.get())) << c.what;
  }
}

// The temporaries runs that died left in inf/ always go; those among the
// records of inf/customtape/ only for the program that writes records: the
// one name records are written through by its name, the names of their
// own that earlier builds gave them only when the folder is listed.
TEST(FinishAfterLockTest, RecordTemporariesGoOnlyWhenAsked) {
  static const struct {
    RecordLeftovers records;
    bool temporaryGoes;
    bool olderTemporaryGoes;
  } kCases[] = {
      {RecordLeftovers::kRemove, true, false},
      {RecordLeftovers::kRemoveAll, true, true},
      {RecordLeftovers::kLeave, false, false},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ModelTree tree(dir.root(), "rx4410e", TreeSample::kLabelFiles);
    const std::string inf = tree.Directory() + "/inf/";
    const std::string fileTemporary = inf + "ImagingArea.kxnew-0123456789abcdef";
    const std::string recordTemporary = inf + "customtape/" + kTapeRecordTemporary;
    const std::string olderTemporary = inf + "customtape/Shelf.bin.kxnew-0123456789abcdef";
    const std::string record = inf + "customtape/Shelf.bin";
    MakeDirs(inf + "customtape");
    WriteFile(fileTemporary, "x\n", 0666);
    WriteFile(recordTemporary, "x", 0644);
    WriteFile(olderTemporary, "x", 0644);
    WriteFile(record, "r", 0644);
    AfterLock done;
    FileError failure;
    const int what = static_cast<int>(c.records);
    ASSERT_TRUE(FinishAfterLock(tree.Folders().get(), c.records, &done, &failure)) << what;
    EXPECT_FALSE(FileExists(fileTemporary)) << what;
    EXPECT_EQ(!c.temporaryGoes, FileExists(recordTemporary)) << what;
    EXPECT_EQ(!c.olderTemporaryGoes, FileExists(olderTemporary)) << what;
    EXPECT_EQ("r", ReadFile(record)) << what;
  }
}

// Whether a run that takes no lock of its own should take it: for a change
// record, or a settings file found only as its backup.
TEST(FinishAfterLockTest, NeededForARecordOrASettingsFileOnlyInItsBackup) {
  TempDir dir;
  ModelTree tree(dir.root(), "rx4410e", TreeSample::kOptions);
  const std::string settings = tree.Path(TreeFile::kRcFile);
  EXPECT_FALSE(FinishAfterLockNeeded(tree.Folders().get()));
  WriteFile(settings + ".old", kSettings);
  EXPECT_FALSE(FinishAfterLockNeeded(tree.Folders().get()));
  ASSERT_EQ(0, unlink(settings.c_str()));
  EXPECT_TRUE(FinishAfterLockNeeded(tree.Folders().get()));
  ASSERT_EQ(0, unlink((settings + ".old").c_str()));
  EXPECT_FALSE(FinishAfterLockNeeded(tree.Folders().get()));
  WriteFile(tree.Directory() + "/inf/" + kChangeRecordName, "kx-label-change 1\n", 0600);
  EXPECT_TRUE(FinishAfterLockNeeded(tree.Folders().get()));
}

TEST(ReportSettingsRestoredTest, OneLineWithBothNames) {
  CapturedStream err;
  ReportSettingsRestored(err.file(), "optconf_rx4410e", "/r/rx4410e/inf/kxrx4410erc");
  EXPECT_EQ(
      "optconf_rx4410e: /r/rx4410e/inf/kxrx4410erc: was missing; put back from "
      "/r/rx4410e/inf/kxrx4410erc.old, which a settings save that did not finish left\n",
      err.Text());
}

}  // namespace
