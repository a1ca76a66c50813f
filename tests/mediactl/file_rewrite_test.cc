/*
 * Checks that a file can be rewritten line by line into a new version that waits beside it, and
 * that a failure at any step leaves the old file in place. Most tests go through RewriteFile,
 * which opens the folder, prepares the new version, renames it over the file and then releases it,
 * in that order. A fixed token makes the temporary's name predictable, so tests can look for it,
 * block it or find it left behind. Each test works in a temporary folder of its own.
 */
#include "mediactl/file_rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/regular_file.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// The edit that changes nothing: a line arrives with its line end, so appending it copies the file
// byte for byte.
void Keep(std::string_view line, std::string* output) { output->append(line); }

// Temporary names in the tests spell these digits out after ".kxnew-", so the two must change
// together.
const ChangeToken kToken = [] {
  ChangeToken token;
  memcpy(token.text, "00112233445566aa", kChangeTokenLength);
  return token;
}();

// The rewrite as a change of the one file commits it: the prepared new
// version renamed over the file. Returns 0, or -1 with errno set.
int RewriteFile(const std::string& path, const LineEdit& edit, std::string_view trailer = {},
                FileError* failure = nullptr) {
  ReplaceOptions options;
  options.token = &kToken;
  FileReplacement replacement(options);
  FileError error;
  TreeFolder folder;
  std::string_view name;
  // The second step runs only if the first succeeded, so error describes whichever one failed.
  if (!OpenFolderOf(path, &folder, &name, &error) ||
      !PrepareRewrite(folder, name, edit, trailer, &replacement, &error)) {
    if (failure != nullptr) *failure = error;
    errno = error.error;
    return -1;
  }
  const std::string temporary = path + ".kxnew-00112233445566aa";
  EXPECT_TRUE(FileExists(temporary)) << temporary;
  if (rename(temporary.c_str(), path.c_str()) != 0) return -1;
  // Release comes after the rename because until then the replacement still has to remove its
  // temporary: a failed rename returns above without it, and the destructor cleans up.
  replacement.Release();
  return 0;
}

TEST(PrepareRewriteTest, EditsEveryLineAndAppendsTheTrailer) {
  // 6005 bytes with the marker in the middle: an edit handed the line in pieces would keep those
  // without "drop".
  const std::string longLine = std::string(3000, 'z') + "drop" + std::string(3000, 'z') + "\n";
  // Appending nothing deletes a line. A replacement brings its own line end, which is why
  // "swap\r\n" becomes "swapped\n" while the untouched "a\r\n" keeps its carriage return.
  auto dropOrReplace = [](std::string_view line, std::string* output) {
    if (line.find("drop") != std::string_view::npos) return;
    if (line.find("swap") != std::string_view::npos) {
      output->append("swapped\n");
      return;
    }
    output->append(line);
  };
  // Whether a line end is added before the trailer depends on the output, not the input: "a\nlast"
  // gains one, but "a\ndrop" leaves "a\n" once its last line is dropped, so no blank line appears.
  // Strings holding a zero byte are built with an explicit length, or they would end at that byte.
  static const struct {
    std::string before;
    std::string trailer;
    std::string after;
  } kCases[] = {
      {"a\nswap me\nb\n", "", "a\nswapped\nb\n"},
      {"a\ndrop\nb\n", "new\n", "a\nb\nnew\n"},
      {"", "new\n", "new\n"},
      {"", "", ""},
      {"a\nlast", "new\n", "a\nlast\nnew\n"},  // the trailer starts a line of its own
      {"a\nlast", "", "a\nlast"},
      {"a\ndrop", "new\n", "a\nnew\n"},
      {std::string("x\0y\n", 4) + std::string(5000, 'k') + "\n", "",
       std::string("x\0y\n", 4) + std::string(5000, 'k') + "\n"},
      {"a\n" + longLine + "b\n", "", "a\nb\n"},  // a long line is dropped whole
      {"a\r\nswap\r\n", "", "a\r\nswapped\n"},
  };
  TempDir dir;
  const std::string path = dir.Join("file");
  for (const auto& c : kCases) {
    WriteFile(path, c.before, 0600);
    EXPECT_EQ(0, RewriteFile(path, dropOrReplace, c.trailer)) << c.before;
    EXPECT_EQ(c.after, ReadFile(path)) << c.before;
    EXPECT_EQ(0666u, FileMode(path)) << c.before;
  }
  EXPECT_EQ(std::vector<std::string>{"file"}, ListDir(dir.path()));
}

TEST(PrepareRewriteTest, ResultHasMode0666WhateverTheUmask) {
  TempDir dir;
  const std::string path = dir.Join("file");
  WriteFile(path, "a\n", 0400);
  // This mask would cut a file created with 0666 down to 0600, so the mode has to be set
  // independently of it. The mask belongs to the whole process and is put back before anything is
  // checked.
  mode_t saved = umask(077);
  EXPECT_EQ(0, RewriteFile(path, Keep));
  umask(saved);
  EXPECT_EQ(0666u, FileMode(path));
  EXPECT_EQ("a\n", ReadFile(path));
}

TEST(PrepareRewriteTest, NewVersionWaitsBesideTheFileUntilTheChangeTakesIt) {
  TempDir dir;
  const std::string path = dir.Join("file");
  WriteFile(path, "a\n", 0640);
  const std::string temporary = path + ".kxnew-00112233445566aa";
  ReplaceOptions options;
  options.token = &kToken;
  TreeFolder folder;
  ASSERT_TRUE(folder.OpenPath(dir.path(), nullptr));
  {
    // PrepareRewrite is called directly here to see the state between preparing and renaming. The
    // block's end destroys the replacement, which must free the temporary name: the second block
    // uses the same token and would otherwise fail with EEXIST.
    FileReplacement replacement(options);
    ASSERT_TRUE(PrepareRewrite(folder, "file", Keep, "b\n", &replacement, nullptr));
    EXPECT_EQ("a\n", ReadFile(path));
    EXPECT_EQ(0640u, FileMode(path));
    EXPECT_EQ("a\nb\n", ReadFile(temporary));
    EXPECT_EQ(0666u, FileMode(temporary));
  }
  // Not handed over to a change, it goes with its replacement.
  EXPECT_EQ(std::vector<std::string>{"file"}, ListDir(dir.path()));
  {
    FileReplacement replacement(options);
    ASSERT_TRUE(PrepareRewrite(folder, "file", Keep, "b\n", &replacement, nullptr));
    replacement.Release();
  }
  EXPECT_EQ((std::vector<std::string>{"file", "file.kxnew-00112233445566aa"}), ListDir(dir.path()));
}

TEST(PrepareRewriteTest, FailuresLeaveTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.Join("file");

  // The file is missing: nothing is created.
  errno = 0;
  EXPECT_EQ(-1, RewriteFile(path, Keep, "new\n"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_TRUE(ListDir(dir.path()).empty());

  // The temporary name is taken: it is never reused.
  WriteFile(path, "a\n", 0640);
  // A folder occupies the name here, and it stays until the end of the test, so the last listing
  // includes it.
  MakeDirs(path + ".kxnew-00112233445566aa");
  errno = 0;
  EXPECT_EQ(-1, RewriteFile(path, Keep, "new\n"));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ("a\n", ReadFile(path));
  EXPECT_EQ(0640u, FileMode(path));

  // The file opens but cannot be read.
  const std::string folder = dir.Join("folder");
  MakeDirs(folder);
  errno = 0;
  // The temporary name for this path is free, so the error comes from the folder itself.
  EXPECT_EQ(-1, RewriteFile(folder, Keep, "new\n"));
  EXPECT_EQ(EISDIR, errno);
  EXPECT_TRUE(ListDir(folder).empty());
  EXPECT_EQ((std::vector<std::string>{"file", "file.kxnew-00112233445566aa", "folder"}),
            ListDir(dir.path()));
}

TEST(PrepareRewriteTest, DamagedOrForeignFilesAreNotReplaced) {
  TempDir dir;
  const std::string path = dir.Join("file");
  const std::string outside = dir.Join("outside");
  WriteFile(outside, "not of the tree\n", 0600);
  for (FileKind kind : kForeignKinds) {
    if (!MakeFileOfKind(kind, path, outside)) continue;  // a device node needs root
    // Taken beforehand, since a wrongly replaced path would have become a regular file.
    const mode_t type = FileType(path);
    errno = 0;
    FileError failure;
    EXPECT_EQ(-1, RewriteFile(path, Keep, "new\n", &failure)) << KindName(kind);
    // A symbolic link and a socket fail with the errors open gives for them when links are not
    // followed; the kinds without a case of their own are refused with EINVAL.
    const int expected = kind == FileKind::kLink     ? ELOOP
                         : kind == FileKind::kFolder ? EISDIR
                         : kind == FileKind::kSocket ? ENXIO
                                                     : EINVAL;
    EXPECT_EQ(expected, errno) << KindName(kind);
    EXPECT_EQ(path, failure.path.c_str()) << KindName(kind);
    EXPECT_EQ(type, FileType(path)) << KindName(kind);
    EXPECT_EQ("not of the tree\n", ReadFile(outside)) << KindName(kind);
    EXPECT_EQ(0600u, FileMode(outside)) << KindName(kind);
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty()) << KindName(kind);
    // The path must be free for the next kind, and unlink does not remove a folder.
    if (kind == FileKind::kFolder) {
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }

  // A line past the limit, anywhere in the file, is a damaged file.
  const std::string tooLong(kMaxLineLength + 1, 'x');
  // The limit counts the line end: kMaxLineLength - 1 characters and a newline pass further down.
  // The zero bytes contain no newline, so they form one line three times the limit. Contents are
  // compared inside EXPECT_TRUE so that a failure does not print them whole.
  for (const std::string& contents :
       {"a\n" + tooLong + "\nb\n", "a\n" + tooLong, std::string(3 * kMaxLineLength, '\0')}) {
    WriteFile(path, contents, 0640);
    errno = 0;
    EXPECT_EQ(-1, RewriteFile(path, Keep, "new\n")) << contents.size();
    EXPECT_EQ(kLineTooLongError, errno) << contents.size();
    EXPECT_TRUE(contents == ReadFile(path)) << contents.size();
    EXPECT_EQ(0640u, FileMode(path));
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty()) << contents.size();
  }
  // The longest line is copied.
  const std::string longest = "a\n" + std::string(kMaxLineLength - 1, 'l') + "\n";
  WriteFile(path, longest);
  EXPECT_EQ(0, RewriteFile(path, Keep, "new\n"));
  EXPECT_TRUE(longest + "new\n" == ReadFile(path));
}

// Exit codes of the child below.
enum { kChildOk = 0, kChildWrongResult, kChildWrongErrno, kChildSignalNotRestored };

TEST(PrepareRewriteTest, FileSizeLimitIsAWriteErrorThatKeepsTheFile) {
  TempDir dir;
  const std::string path = dir.Join("file");
  std::string contents;
  // At least 64 KiB, four times the limit set below, so the copy runs into the limit partway
  // through.
  for (int i = 0; contents.size() < 64 * 1024; ++i) {
    contents += "line " + std::to_string(i) + "\n";
  }
  WriteFile(path, contents, 0640);

  // A child process takes the lowered limit, so the test process keeps its own. It reports by exit
  // code because expectations that fail in a child do not reach the parent's results.
  const ProcessResult child = RunInChild([&] {
    LimitFileSize(16 * 1024);
    int result = RewriteFile(path, Keep, "new\n");
    // Saved at once, before sigaction can change errno.
    int error = errno;
    struct sigaction now {};
    // With no new action given this only reads the disposition, which must be the default again
    // after the rewrite.
    sigaction(SIGXFSZ, nullptr, &now);
    if (result != -1) return int{kChildWrongResult};
    if (error != EFBIG) return int{kChildWrongErrno};
    if (now.sa_handler != SIG_DFL) return int{kChildSignalNotRestored};
    return int{kChildOk};
  });
  // By default SIGXFSZ kills the process that exceeds the limit, so surviving shows the signal was
  // held off during the write. The exit status means something only if no signal ended the child.
  ASSERT_EQ(0, child.killedBy) << "child ended by signal " << child.killedBy;
  EXPECT_EQ(kChildOk, child.status);
  EXPECT_EQ(contents, ReadFile(path));
  EXPECT_EQ(0640u, FileMode(path));
  EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

}  // namespace
