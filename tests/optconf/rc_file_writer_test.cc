/*
 * Checks the writing half of the settings file: PutParamRcForm for single lines and SaveRcFile for
 * replacing a whole file. The fixture puts a small file with mode 0600 in a temporary folder, and
 * the tests change info_ and list_, save, then compare status, error text, content, mode and
 * folder listing. After a failure the old file must be intact with no leftovers beside it. Errors
 * go to a MemoryStream, whose text is read through Text().
 */
#include "optconf/rc_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "optconf/option_table.h"
#include "tests/optconf/model_tree.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kMediaSize = 15;

// An error stream in memory, so that a file-size limit does not touch it.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&buffer_, &size_)) {}
  // The stream has to be closed first, because fclose still updates buffer_; the memory then
  // belongs to the caller and is released with free.
  ~MemoryStream() {
    fclose(file_);
    free(buffer_);
  }
  FILE* file() const { return file_; }
  std::string Text() {
    // buffer_ and size_ are valid only after a flush, and a later write may move the buffer, so a
    // copy is returned.
    fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  // These two stay declared before file_: members are initialised in this order, and
  // open_memstream receives their addresses.
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

class SaveRcFileTest : public ::testing::Test {
 protected:
  SaveRcFileTest() : info_(BuiltInRcInfo()) {
    snprintf(info_.model, sizeof info_.model, "%s", "rx4410e");
    WriteFile(path(), "[rx4410e]\nCopies=3\n", 0600);
  }
  std::string path() const { return dir_.Join("kxrx4410erc"); }
  int Save(MemoryStream* err) { return SaveRcFile(path().c_str(), &info_, &list_, err->file()); }

  TempDir dir_;
  RcInfo info_;
  CustomMediaList list_;
};

TEST(PutParamRcFormTest, OneLinePerKind) {
  RcInfo info = BuiltInRcInfo();
  CustomMediaList list;
  ASSERT_EQ(1, AddCustomMedia(&list, "MyLabel", kMyLabelId));
  info.params[6].value = -12;
  info.params[8].selected = 2;
  static const struct {
    int index;
    int selectedEntry;
    const char* line;
  } kCases[] = {
      {0, -1, "Copies=1\n"},
      {1, -1, ""},
      {6, -1, "Brightness=-12\n"},
      {8, -1, "Halftone=DITHER\n"},
      {kMediaSize, -1, "MediaSize=30x30\n"},
      {kMediaSize, 0, "MediaSize=KxL073E064A1B2C\n"},
      {16, 0, "Collate=OFF\n"},
  };
  for (const auto& c : kCases) {
    CapturedStream out;
    // Set anew for each row, as the rows share one list; -1 means that no label is selected.
    list.selectedEntry = c.selectedEntry;
    EXPECT_EQ(0, PutParamRcForm(out.file(), c.index, &info, &list)) << c.index;
    EXPECT_EQ(c.line, out.Text()) << c.index;
  }
  // A choice setting with no current choice has nothing to write.
  info.params[3].selected = -1;
  CapturedStream out;
  EXPECT_EQ(-1, PutParamRcForm(out.file(), 3, &info, &list));
}

TEST_F(SaveRcFileTest, WritesTheNormalFormWithMode0666) {
  const mode_t oldMask = umask(022);
  ASSERT_EQ(1, AddCustomMedia(&list_, "MyLabel", kMyLabelId));
  list_.selectedEntry = 0;
  info_.params[0].value = 12;
  // With no built-in choice, the MediaSize line comes from the selected label alone.
  info_.params[kMediaSize].selected = -1;
  WriteFile(path() + ".old", "stale backup\n");
  MemoryStream err;
  EXPECT_EQ(0, Save(&err));
  umask(oldMask);
  EXPECT_EQ("", err.Text());
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "12"}, {"MediaSize", kMyLabelId}}), ReadFile(path()));
  EXPECT_EQ(0666u, FileMode(path()));
  EXPECT_EQ((std::vector<std::string>{"kxrx4410erc"}), ListDir(dir_.path()));
}

TEST_F(SaveRcFileTest, FailedWriteLeavesTheOldFile) {
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  rlimit tiny = saved;
  tiny.rlim_cur = 64;  // the new file has over 200 bytes
  MemoryStream err;
  // The limit holds for the whole process, so it is lifted again before any check can write
  // output.
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tiny));
  const int status = Save(&err);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));

  EXPECT_EQ(1, status);
  EXPECT_EQ("Error: " + path() + " :cannot open file !!\n", err.Text());
  EXPECT_EQ("[rx4410e]\nCopies=3\n", ReadFile(path()));
  EXPECT_EQ(0600u, FileMode(path()));
  EXPECT_EQ((std::vector<std::string>{"kxrx4410erc"}), ListDir(dir_.path()));
  // The signal is back to what it was.
  struct sigaction current {};
  // With a null new action, sigaction only reports the current one.
  ASSERT_EQ(0, sigaction(SIGXFSZ, nullptr, &current));
  EXPECT_EQ(SIG_DFL, current.sa_handler);
}

TEST_F(SaveRcFileTest, BackupThatCannotBeMade) {
  // A folder under the backup name cannot be replaced.
  MakeDirs(path() + ".old/keep");
  MemoryStream err;
  EXPECT_EQ(1, Save(&err));
  // Naming the backup shows that it is made before the settings file is touched.
  EXPECT_EQ("Error: " + path() + ".old :cannot open file !!\n", err.Text());
  EXPECT_EQ("[rx4410e]\nCopies=3\n", ReadFile(path()));
  EXPECT_EQ((std::vector<std::string>{"kxrx4410erc", "kxrx4410erc.old"}), ListDir(dir_.path()));
}

TEST_F(SaveRcFileTest, MissingSettingsFile) {
  const std::string missing = dir_.Join("gone/kxrx4410erc");
  MemoryStream err;
  EXPECT_EQ(1, SaveRcFile(missing.c_str(), &info_, &list_, err.file()));
  EXPECT_EQ("Error: " + missing + ".old :cannot open file !!\n", err.Text());
}

}  // namespace
