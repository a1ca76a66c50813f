#include "common/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Begin for the file at path, its folder opened as the tools open it.
bool Begin(FileReplacement* replacement, const std::string& path, FileError* failure) {
  TreeFolder folder;
  std::string_view name;
  return OpenFolderOf(path, &folder, &name, failure) && replacement->Begin(folder, name, failure);
}

const ChangeToken kToken = [] {
  ChangeToken token;
  memcpy(token.text, "0123456789abcdef", kChangeTokenLength);
  return token;
}();

TEST(FileReplacementTest, CommitPutsTheNewVersionInPlaceWithItsMode) {
  static const struct {
    ReplaceOptions options;
    mode_t expectedMode;
    const char* temporary;  // pattern of the temporary file's name
  } kCases[] = {
      {{0666, nullptr}, 0666, "file\\.kxnew-[0-9a-f]{16}"},
      {{0640, &kToken}, 0640, "file\\.kxnew-0123456789abcdef"},
      {{kCreationMode, nullptr}, 0644, "file\\.kxnew-[0-9a-f]{16}"},  // 0666 less the umask 022
      {{kCreationMode, nullptr, true, "kxfile.kxnew"}, 0644, "kxfile\\.kxnew"},
      {{0640, &kToken, true, "kxfile.kxnew"}, 0640, "kxfile\\.kxnew"},  // the fixed name wins
  };
  const mode_t saved = umask(022);
  for (const auto& c : kCases) {
    TempDir dir;
    const std::string path = dir.Join("file");
    WriteFile(path, "old\n", 0600);
    FileReplacement replacement(c.options);
    FileError failure;
    ASSERT_TRUE(Begin(&replacement, path, &failure)) << c.expectedMode;
    // The file's name, the marker and the change's token or a fresh one;
    // or the fixed name asked for.
    const std::vector<std::string> names = ListDir(dir.path());
    ASSERT_EQ(2u, names.size());
    EXPECT_TRUE(RegexMatch(names[1], c.temporary)) << names[1];
    // Larger than the buffer, so that both write paths are taken.
    const std::string big(100 * 1024, 'x');
    EXPECT_TRUE(replacement.Append("new\n", &failure));
    EXPECT_TRUE(replacement.Append(big, &failure));
    EXPECT_EQ("old\n", ReadFile(path));  // nothing changes before the commit
    EXPECT_TRUE(replacement.Commit(&failure));
    EXPECT_EQ("new\n" + big, ReadFile(path));
    EXPECT_EQ(c.expectedMode, FileMode(path)) << c.expectedMode;
    EXPECT_EQ(std::vector<std::string>{"file"}, ListDir(dir.path()));
  }
  umask(saved);
}

TEST(FileReplacementTest, AnAbandonedReplacementLeavesTheFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.Join("file");
  WriteFile(path, "old\n");
  {
    FileReplacement replacement;
    ASSERT_TRUE(Begin(&replacement, path, nullptr));
    EXPECT_TRUE(replacement.Append("half", nullptr));
  }
  EXPECT_EQ("old\n", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"file"}, ListDir(dir.path()));
}

TEST(FileReplacementTest, AFailureCarriesThePathAndTheErrorNumber) {
  TempDir dir;
  const std::string path = dir.Join("missing-folder/file");
  FileReplacement replacement;
  FileError failure;
  EXPECT_FALSE(Begin(&replacement, path, &failure));
  EXPECT_EQ(dir.Join("missing-folder"), failure.path.c_str());
  EXPECT_EQ(ENOENT, failure.error);
  EXPECT_FALSE(replacement.Commit(&failure));
  EXPECT_EQ(EBADF, failure.error);
}

// A name too long for its temporary name is refused, and nothing is
// created.
TEST(FileReplacementTest, ANameTooLongForItsTemporaryIsRefused) {
  TempDir dir;
  TreeFolder folder;
  FileError failure;
  ASSERT_TRUE(folder.OpenPath(dir.path(), &failure));
  const std::string name(kMaxChangeFileName + 1, 'f');
  for (const ChangeToken* token : {static_cast<const ChangeToken*>(nullptr), &kToken}) {
    FileReplacement replacement({0666, token});
    EXPECT_FALSE(replacement.Begin(folder, name, &failure));
    EXPECT_EQ(ENAMETOOLONG, failure.error);
    EXPECT_EQ(dir.Join(name), failure.path.c_str());
    EXPECT_TRUE(ListDir(dir.path()).empty());
  }
}

// A fixed temporary name is created exclusively too: one that is there,
// left or someone else's, stops the replacement and stays as it is.
TEST(FileReplacementTest, AFixedTemporaryNameThatIsTakenIsRefused) {
  TempDir dir;
  const std::string path = dir.Join("file");
  const std::string taken = dir.Join("kxfile.kxnew");
  WriteFile(path, "old\n", 0600);
  WriteFile(taken, "left\n", 0600);
  ReplaceOptions options;
  options.temporaryName = "kxfile.kxnew";
  FileReplacement replacement(options);
  FileError failure;
  EXPECT_FALSE(Begin(&replacement, path, &failure));
  EXPECT_EQ(EEXIST, failure.error);
  EXPECT_EQ(path, failure.path.c_str());
  EXPECT_FALSE(replacement.Commit(&failure));
  EXPECT_EQ("old\n", ReadFile(path));
  EXPECT_EQ("left\n", ReadFile(taken));
}

// For a change of several files: the new version waits, complete, under its
// temporary name, until the change renames it or the replacement goes.
TEST(FileReplacementTest, PreparedVersionWaitsUnderItsTemporaryName) {
  TempDir dir;
  const std::string path = dir.Join("file");
  const std::string temporary = path + ".kxnew-0123456789abcdef";
  WriteFile(path, "old\n", 0600);
  for (bool released : {false, true}) {
    {
      FileReplacement replacement({0666, &kToken});
      FileError failure;
      ASSERT_TRUE(Begin(&replacement, path, &failure));
      EXPECT_TRUE(replacement.Append("new\n", &failure));
      EXPECT_TRUE(replacement.Prepare(&failure));
      EXPECT_EQ("old\n", ReadFile(path));
      EXPECT_EQ("new\n", ReadFile(temporary));
      EXPECT_EQ(0666u, FileMode(temporary));
      EXPECT_FALSE(replacement.Commit(&failure));  // once prepared, the change renames it
      EXPECT_EQ(EBADF, failure.error);
      if (released) replacement.Release();
    }
    EXPECT_EQ(released, FileExists(temporary)) << released;
    EXPECT_EQ("old\n", ReadFile(path));
  }

  // A temporary name that is taken is never reused: it may be a change's.
  FileReplacement replacement({0666, &kToken});
  FileError failure;
  EXPECT_FALSE(Begin(&replacement, path, &failure));
  EXPECT_EQ(EEXIST, failure.error);
  EXPECT_EQ(path, failure.path.c_str());
  EXPECT_EQ("new\n", ReadFile(temporary));
}

}  // namespace

namespace {

TEST(FileReplacementTest, OnlyARegularFileIsReplaced) {
  TempDir dir;
  const std::string target = dir.Join("target");
  WriteFile(target, "keep\n", 0600);
  const std::string path = dir.Join("file");
  for (FileKind kind : kForeignKinds) {
    if (!MakeFileOfKind(kind, path, target)) continue;  // a device node needs root
    const mode_t type = FileType(path);
    for (const ChangeToken* token : {static_cast<const ChangeToken*>(nullptr), &kToken}) {
      FileReplacement replacement({0666, token});
      FileError failure;
      EXPECT_FALSE(Begin(&replacement, path, &failure)) << KindName(kind);
      EXPECT_EQ(path, failure.path.c_str());
      EXPECT_EQ(kind == FileKind::kLink     ? ELOOP
                : kind == FileKind::kFolder ? EISDIR
                                            : EINVAL,
                failure.error)
          << KindName(kind);
      EXPECT_FALSE(replacement.Commit(nullptr)) << KindName(kind);
    }
    EXPECT_EQ(type, FileType(path)) << KindName(kind);
    EXPECT_EQ("keep\n", ReadFile(target)) << KindName(kind);
    EXPECT_EQ((std::vector<std::string>{"file", "target"}), ListDir(dir.path())) << KindName(kind);
    if (kind == FileKind::kFolder) {
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

}  // namespace
