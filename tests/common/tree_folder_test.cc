#include "common/tree_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_replace.h"
#include "common/regular_file.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// A uid that is neither root nor the running user, for the hostile user.
constexpr uid_t kOtherUser = 4242;

// <temp>/root/rx/{inf/customtape,lpd}, every folder 0755, and the function
// file 0666 as the vendor's installer leaves it.
struct Tree {
  Tree() {
    for (const char* folder :
         {"root", "root/rx", "root/rx/inf", "root/rx/inf/customtape", "root/rx/lpd"}) {
      Mkdir(folder);
    }
    WriteFile(dir.Join("root/rx/inf/kxrxfunc"), "[CustomTape]\n", 0666);
    chmod(dir.Join("root/rx/inf/kxrxfunc").c_str(), 0666);
  }
  void Mkdir(const std::string& relative) const {
    ASSERT_EQ(0, mkdir(dir.Join(relative).c_str(), 0755)) << relative;
    ASSERT_EQ(0, chmod(dir.Join(relative).c_str(), 0755)) << relative;
  }
  std::string root() const { return dir.Join("root") + "/"; }
  TempDir dir;
};

TEST(ModelFoldersTest, ReachesEveryFolderOfASoundTree) {
  Tree tree;
  ModelFolders folders;
  FileError failure;
  ASSERT_TRUE(folders.Open(tree.root(), "rx", &failure)) << failure.path.c_str();
  for (ModelFolder which :
       {ModelFolder::kCustomTape, ModelFolder::kLpd, ModelFolder::kInf, ModelFolder::kModel}) {
    const TreeFolder* folder = folders.Get(which, &failure);
    ASSERT_NE(nullptr, folder) << failure.path.c_str() << ": " << FileErrorReason(failure);
    EXPECT_EQ(folders.PathOf(which).view(), folder->path());
  }
  EXPECT_EQ(tree.dir.Join("root/rx/inf/customtape"),
            folders.PathOf(ModelFolder::kCustomTape).c_str());
  EXPECT_EQ(tree.dir.Join("root/rx/inf/kxrxfunc"), folders.PathOf(TreeFile::kFuncFile).c_str());
  EXPECT_EQ(tree.dir.Join("root/rx/lpd/kxpapertoolcups"),
            folders.PathOf(TreeFile::kCompanion).c_str());

  const int fd = folders.Get(ModelFolder::kInf, &failure)
                     ->OpenFile(folders.NameOf(TreeFile::kFuncFile).view(), O_RDONLY, &failure);
  ASSERT_LE(0, fd);
  char text[32] = {};
  EXPECT_EQ(13, read(fd, text, sizeof text));
  close(fd);
}

// The paths the messages show, made whether the tree could be opened or
// not, for every file of the tree and a label's record.
TEST(ModelFoldersTest, PathOfEveryFileOfTheTree) {
  TempDir dir;
  const std::string root = dir.Join("absent") + "/";
  static const struct {
    const char* model;
    TreeFile file;
    const char* path;
  } kCases[] = {
      {"rx4410e", TreeFile::kFuncFile, "rx4410e/inf/kxrx4410efunc"},
      {"rx4410e", TreeFile::kRcFile, "rx4410e/inf/kxrx4410erc"},
      {"mk310", TreeFile::kPaperInfFile, "mk310/inf/paperinfmk310pt1"},
      {"mk310", TreeFile::kImagingAreaFile, "mk310/inf/ImagingArea"},
      {"mk310", TreeFile::kPaperDimensionFile, "mk310/inf/PaperDimension"},
      {"mk340rx", TreeFile::kCompanion, "mk340rx/lpd/kxpapertoolcups"},
  };
  for (const auto& c : kCases) {
    ModelFolders folders;
    FileError failure;
    EXPECT_FALSE(folders.Open(root, c.model, &failure));
    EXPECT_EQ(root + c.path, folders.PathOf(c.file).c_str()) << c.path;
    EXPECT_EQ(root + c.model, folders.PathOf(ModelFolder::kModel).c_str()) << c.path;
  }
  ModelFolders folders;
  FileError failure;
  EXPECT_FALSE(folders.Open(root, "rx4410e", &failure));
  EXPECT_EQ(root + "rx4410e/inf/customtape/MyLabel.bin",
            folders.PathOf(ModelFolder::kCustomTape, "MyLabel.bin").c_str());
}

// The paths are kept in buffers of PATH_MAX bytes: a driver root of
// kMaxDriverRootLength leaves room for every path of the longest model
// directory, the record of the longest label name included; a longer root
// is refused when the programs are built (DriverRootFits).
TEST(ModelFoldersTest, TheLongestDriverRootFitsALongerOneIsRefused) {
  const std::string longest = std::string(kMaxDriverRootLength - 1, 'r') + "/";
  const std::string label(kLabelNameMax, 'n');
  const std::string model(kMaxModelLength, 'm');
  ModelFolders folders;
  FileError failure;
  EXPECT_FALSE(folders.Open(longest, model, &failure));
  EXPECT_EQ(longest + model, folders.PathOf(ModelFolder::kModel).c_str());
  EXPECT_EQ(longest + model + "/inf/paperinf" + model + "pt1",
            folders.PathOf(TreeFile::kPaperInfFile).c_str());
  EXPECT_EQ(longest + model + "/lpd/kxpapertoolcups", folders.PathOf(TreeFile::kCompanion).c_str());
  EXPECT_EQ(longest + model + "/inf/customtape/" + label + ".bin",
            folders.PathOf(ModelFolder::kCustomTape, label + ".bin").c_str());
  EXPECT_TRUE(DriverRootFits(longest));
  EXPECT_FALSE(DriverRootFits(longest + "x"));
}

// Every arrangement of a tree others could steer is refused where the walk
// meets it, with the path of the component at fault and a reason that says
// how to mend it.
TEST(ModelFoldersTest, RefusesLinksAndFoldersOthersCanWrite) {
  static const struct {
    const char* name;
    // Changes the sound tree; returns false to skip (needs root).
    bool (*arrange)(const Tree& tree);
    ModelFolder reached;  // the folder whose Get fails (kModel: Open fails)
    const char* atFault;  // relative to the temporary folder
    int error;
    const char* reason;
  } kCases[] = {
      {"driver root is a link",
       [](const Tree& t) {
         return rename(t.dir.Join("root").c_str(), t.dir.Join("real").c_str()) == 0 &&
                symlink("real", t.dir.Join("root").c_str()) == 0;
       },
       ModelFolder::kModel, "root", ELOOP, kReasonLinkInTree},
      {"model folder is a link",
       [](const Tree& t) {
         return rename(t.dir.Join("root/rx").c_str(), t.dir.Join("rx").c_str()) == 0 &&
                symlink("../rx", t.dir.Join("root/rx").c_str()) == 0;
       },
       ModelFolder::kModel, "root/rx", ELOOP, kReasonLinkInTree},
      {"inf is a link",
       [](const Tree& t) {
         return rename(t.dir.Join("root/rx/inf").c_str(), t.dir.Join("inf").c_str()) == 0 &&
                symlink(t.dir.Join("inf").c_str(), t.dir.Join("root/rx/inf").c_str()) == 0;
       },
       ModelFolder::kInf, "root/rx/inf", ELOOP, kReasonLinkInTree},
      {"customtape is a link",
       [](const Tree& t) {
         return rmdir(t.dir.Join("root/rx/inf/customtape").c_str()) == 0 &&
                mkdir(t.dir.Join("secret").c_str(), 0700) == 0 &&
                symlink(t.dir.Join("secret").c_str(),
                        t.dir.Join("root/rx/inf/customtape").c_str()) == 0;
       },
       ModelFolder::kCustomTape, "root/rx/inf/customtape", ELOOP, kReasonLinkInTree},
      {"lpd is a link",
       [](const Tree& t) {
         return rmdir(t.dir.Join("root/rx/lpd").c_str()) == 0 &&
                symlink("/usr/bin", t.dir.Join("root/rx/lpd").c_str()) == 0;
       },
       ModelFolder::kLpd, "root/rx/lpd", ELOOP, kReasonLinkInTree},
      {"driver root writable by others",
       [](const Tree& t) { return chmod(t.dir.Join("root").c_str(), 0777) == 0; },
       ModelFolder::kModel, "root", EPERM, kReasonFolderWritable},
      {"sticky driver root writable by others",
       [](const Tree& t) { return chmod(t.dir.Join("root").c_str(), 01777) == 0; },
       ModelFolder::kModel, "root", EPERM, kReasonSharedFolderWritable},
      {"model folder writable by others",
       [](const Tree& t) { return chmod(t.dir.Join("root/rx").c_str(), 0757) == 0; },
       ModelFolder::kModel, "root/rx", EPERM, kReasonFolderWritable},
      {"inf writable by others",
       [](const Tree& t) { return chmod(t.dir.Join("root/rx/inf").c_str(), 0777) == 0; },
       ModelFolder::kInf, "root/rx/inf", EPERM, kReasonFolderWritable},
      {"customtape writable by others",
       [](const Tree& t) { return chmod(t.dir.Join("root/rx/inf/customtape").c_str(), 0777) == 0; },
       ModelFolder::kCustomTape, "root/rx/inf/customtape", EPERM, kReasonFolderWritable},
      {"lpd writable by its group, not root's",
       [](const Tree& t) {
         return chown(t.dir.Join("root/rx/lpd").c_str(), static_cast<uid_t>(-1), 4242) == 0 &&
                chmod(t.dir.Join("root/rx/lpd").c_str(), 0775) == 0;
       },
       ModelFolder::kLpd, "root/rx/lpd", EPERM, kReasonFolderGroupWritable},
      {"inf owned by another user",
       [](const Tree& t) {
         return chown(t.dir.Join("root/rx/inf").c_str(), kOtherUser, static_cast<gid_t>(-1)) == 0;
       },
       ModelFolder::kInf, "root/rx/inf", EPERM, kReasonFolderOwner},
      // Above the driver root a folder of root's is the system's, not the
      // tools' own: root too is told to keep the files elsewhere.
      {"temporary folder writable by others",
       [](const Tree& t) { return chmod(t.dir.path().c_str(), 0777) == 0; }, ModelFolder::kModel,
       "", EPERM, geteuid() == 0 ? kReasonSharedFolderWritable : kReasonFolderWritable},
  };
  for (const auto& c : kCases) {
    Tree tree;
    if (!c.arrange(tree)) {
      std::printf("skipped \"%s\": %s\n", c.name, strerror(errno));
      continue;
    }
    ModelFolders folders;
    FileError failure;
    const bool opened = folders.Open(tree.root(), "rx", &failure);
    if (c.reached != ModelFolder::kModel) {
      ASSERT_TRUE(opened) << c.name << ": " << failure.path.c_str();
      EXPECT_EQ(nullptr, folders.Get(c.reached, &failure)) << c.name;
    } else {
      EXPECT_FALSE(opened) << c.name;
    }
    const std::string atFault = *c.atFault != '\0' ? tree.dir.Join(c.atFault) : tree.dir.path();
    EXPECT_EQ(atFault, failure.path.c_str()) << c.name;
    EXPECT_EQ(c.error, failure.error) << c.name;
    EXPECT_STREQ(c.reason, failure.reason) << c.name;
    chmod(tree.dir.path().c_str(), 0700);
  }
}

// Runs a scope under another effective user, when the test runs as root;
// the effective user comes back at its end.
class EffectiveUser {
 public:
  explicit EffectiveUser(uid_t uid) : changed_(geteuid() == 0 && seteuid(uid) == 0) {}
  ~EffectiveUser() {
    if (changed_) (void)seteuid(0);
  }
  EffectiveUser(const EffectiveUser&) = delete;
  EffectiveUser& operator=(const EffectiveUser&) = delete;

 private:
  bool changed_;
};

// The reason of a refusal names the fix its reader can make. For a user
// other than root: a folder of their own that its group (a clone made under
// umask 002) or everyone can write is closed with chmod go-w; another
// user's folder is never to be taken over; a folder of root's that others
// can write, sticky (/tmp) or not, is left as it is. Root is told to close
// its own folders, but for a sticky one. A program is judged alike.
TEST(CheckFolderTrustTest, TheReasonNamesTheFixThatFits) {
  enum Owner { kRunner, kRoot, kOther };
  static const struct {
    const char* what;
    Owner owner;
    mode_t mode;
    gid_t group;
    FolderPlace place;
    const char* folderReason;   // nullptr: trusted
    const char* programReason;  // nullptr: trusted
  } kCases[] = {
      {"own folder, group-writable (umask 002)", kRunner, 0775, kOtherUser, FolderPlace::kInTree,
       kReasonFolderGroupWritable, kReasonProgramGroupWritable},
      {"own folder writable by all", kRunner, 0777, kOtherUser, FolderPlace::kInTree,
       kReasonFolderWritable, kReasonProgramWritable},
      {"own folder writable by all, above the tree", kRunner, 0757, 0, FolderPlace::kAboveTree,
       kReasonFolderWritable, kReasonProgramWritable},
      {"own sticky folder", kRunner, 01777, 0, FolderPlace::kInTree, kReasonSharedFolderWritable,
       kReasonSharedProgramWritable},
      {"own folder, group root's", kRunner, 0775, 0, FolderPlace::kInTree, nullptr, nullptr},
      {"another user's folder", kOther, 0755, kOtherUser, FolderPlace::kInTree, kReasonFolderOwner,
       kReasonProgramOwner},
      {"another user's folder writable by all", kOther, 0777, kOtherUser, FolderPlace::kInTree,
       kReasonFolderOwner, kReasonProgramOwner},
      {"root's sticky folder (/tmp) in the tree", kRoot, 01777, 0, FolderPlace::kInTree,
       kReasonSharedFolderWritable, kReasonSharedProgramWritable},
      {"root's sticky folder above the tree", kRoot, 01777, 0, FolderPlace::kAboveTree, nullptr,
       kReasonSharedProgramWritable},
      {"root's folder writable by all", kRoot, 0777, 0, FolderPlace::kInTree,
       kReasonSharedFolderWritable, kReasonSharedProgramWritable},
      {"root's folder writable by its group", kRoot, 0775, kOtherUser, FolderPlace::kAboveTree,
       kReasonSharedFolderGroupWritable, kReasonSharedProgramGroupWritable},
  };
  const bool root = geteuid() == 0;
  {
    EffectiveUser nobody(65534);
    if (geteuid() == 0) GTEST_SKIP() << "cannot run as a user other than root";
    const uid_t runner = geteuid();
    for (const auto& c : kCases) {
      struct stat st {};
      st.st_uid = c.owner == kRunner ? runner : c.owner == kRoot ? 0 : kOtherUser;
      st.st_gid = c.group;
      st.st_nlink = 1;
      const char* reason = nullptr;
      st.st_mode = S_IFDIR | c.mode;
      EXPECT_EQ(c.folderReason != nullptr ? EPERM : 0, CheckFolderTrust(st, c.place, &reason))
          << c.what;
      EXPECT_STREQ(c.folderReason, c.folderReason != nullptr ? reason : nullptr) << c.what;
      reason = nullptr;
      st.st_mode = S_IFREG | c.mode;
      EXPECT_EQ(c.programReason != nullptr ? EPERM : 0, CheckProgramTrust(st, &reason)) << c.what;
      EXPECT_STREQ(c.programReason, c.programReason != nullptr ? reason : nullptr) << c.what;
    }
  }
  if (!root) return;
  // Root closes the folders of the driver tree, which are its own, but for
  // a sticky one; a folder of root's above the tree or holding a named
  // file is the system's (/usr/local, /var/mail), for root too.
  static const struct {
    const char* what;
    mode_t mode;
    gid_t group;
    FolderPlace place;
    const char* reason;
  } kRootCases[] = {
      {"in the tree", 0777, 0, FolderPlace::kInTree, kReasonFolderWritable},
      {"in the tree, its group writes", 0775, kOtherUser, FolderPlace::kInTree,
       kReasonFolderGroupWritable},
      {"sticky, in the tree", 01777, 0, FolderPlace::kInTree, kReasonSharedFolderWritable},
      {"above the tree, its group writes", 02775, kOtherUser, FolderPlace::kAboveTree,
       kReasonSharedFolderGroupWritable},
      {"above the tree", 0777, 0, FolderPlace::kAboveTree, kReasonSharedFolderWritable},
      {"holding a named file", 0777, 0, FolderPlace::kHoldsNamedFile, kReasonSharedFolderWritable},
      {"sticky, holding a named file", 01777, 0, FolderPlace::kHoldsNamedFile,
       kReasonSharedFolderWritable},
  };
  for (const auto& c : kRootCases) {
    struct stat st {};
    st.st_mode = S_IFDIR | c.mode;
    st.st_gid = c.group;
    const char* reason = nullptr;
    EXPECT_EQ(EPERM, CheckFolderTrust(st, c.place, &reason)) << c.what;
    EXPECT_STREQ(c.reason, reason) << c.what;
  }
}

// An access list that lets others write is named with the fix of the one
// who runs: setfacl -b on what they own, and otherwise the advice the mode
// bits would give (a program of root's when another user runs is not run).
TEST(CheckAccessListTest, TheReasonNamesTheFixThatFits) {
  if (geteuid() != 0) GTEST_SKIP() << "the owners of the cases are root and another user";
  const std::string writable = AccessListAttribute(AccessListGrantingNobody());
  const std::string unreadable = writable.substr(0, writable.size() - 3);
  static const struct {
    const char* what;
    uid_t runner;
    mode_t kind;
    FolderPlace place;
    const char* writableReason;
    const char* unreadableReason;
  } kCases[] = {
      {"root's folder in root's tree", 0, S_IFDIR, FolderPlace::kInTree, kReasonAccessListWritable,
       kReasonAccessListUnreadable},
      {"root's program in root's tree", 0, S_IFREG, FolderPlace::kInTree, kReasonAccessListWritable,
       kReasonAccessListUnreadable},
      {"root's folder above the tree", 0, S_IFDIR, FolderPlace::kAboveTree,
       kReasonSharedAccessListWritable, kReasonSharedAccessListUnreadable},
      {"root's folder holding a named file", 0, S_IFDIR, FolderPlace::kHoldsNamedFile,
       kReasonSharedAccessListWritable, kReasonSharedAccessListUnreadable},
      {"root's folder, another user runs", kOtherUser, S_IFDIR, FolderPlace::kInTree,
       kReasonSharedAccessListWritable, kReasonSharedAccessListUnreadable},
      {"root's program, another user runs", kOtherUser, S_IFREG, FolderPlace::kInTree,
       kReasonSharedProgramAccessListWritable, kReasonSharedProgramAccessListUnreadable},
  };
  for (const auto& c : kCases) {
    EffectiveUser runner(c.runner);
    ASSERT_EQ(c.runner, geteuid()) << c.what;
    struct stat st {};
    st.st_mode = c.kind | 0755;
    const char* reason = nullptr;
    EXPECT_EQ(EPERM, CheckAccessList(writable.data(), writable.size(), st, c.place, &reason))
        << c.what;
    EXPECT_STREQ(c.writableReason, reason) << c.what;
    EXPECT_EQ(EPERM, CheckAccessList(unreadable.data(), unreadable.size(), st, c.place, &reason))
        << c.what;
    EXPECT_STREQ(c.unreadableReason, reason) << c.what;
  }
}

// Above the driver root the system's own layout is accepted: links root or
// the running user owns, ".", ".." and repeated slashes, and a sticky
// folder such as /tmp.
TEST(TreeFolderTest, AboveTheDriverRootTheSystemsLinksAreFollowed) {
  Tree tree;
  ASSERT_EQ(0, symlink(tree.dir.path().c_str(), tree.dir.Join("up").c_str()));
  ASSERT_EQ(0, symlink("root", tree.dir.Join("relative").c_str()));
  for (const std::string& root :
       {tree.dir.Join("up/root/"), tree.dir.Join("up//./root"),
        tree.dir.Join("root/rx/../../root/"), tree.dir.Join("relative") + "/."}) {
    ModelFolders folders;
    FileError failure;
    const bool opened = folders.Open(root, "rx", &failure);
    if (root == tree.dir.Join("relative") + "/.") {
      // The driver root itself is a link.
      EXPECT_FALSE(opened) << root;
      EXPECT_STREQ(kReasonLinkInTree, failure.reason) << root;
      continue;
    }
    EXPECT_TRUE(opened) << root << ": " << failure.path.c_str() << ": " << FileErrorReason(failure);
  }
  // A sticky folder root owns, with the tree below it, as /tmp holds the
  // test's own folder.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chmod(tree.dir.path().c_str(), 01777));
    ModelFolders folders;
    FileError failure;
    EXPECT_TRUE(folders.Open(tree.root(), "rx", &failure)) << FileErrorReason(failure);
    chmod(tree.dir.path().c_str(), 0700);
  }
}

TEST(TreeFolderTest, AboveTheDriverRootAnotherUsersLinkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  Tree tree;
  const std::string link = tree.dir.Join("up");
  ASSERT_EQ(0, symlink(tree.dir.path().c_str(), link.c_str()));
  ASSERT_EQ(0, lchown(link.c_str(), kOtherUser, kOtherUser));
  ModelFolders folders;
  FileError failure;
  EXPECT_FALSE(folders.Open(link + "/root/", "rx", &failure));
  EXPECT_EQ(link, failure.path.c_str());
  EXPECT_EQ(ELOOP, failure.error);
  EXPECT_STREQ(kReasonForeignLink, failure.reason);
}

// A missing model folder fails with the system's error and its path, so
// that the tools can say the model is not installed.
TEST(ModelFoldersTest, AMissingModelIsTheSystemsError) {
  Tree tree;
  ModelFolders folders;
  FileError failure;
  EXPECT_FALSE(folders.Open(tree.root(), "mk310", &failure));
  EXPECT_EQ(ENOENT, failure.error);
  EXPECT_EQ(nullptr, failure.reason);
  EXPECT_EQ(tree.dir.Join("root/mk310"), failure.path.c_str());
  EXPECT_EQ(tree.dir.Join("root/mk310/inf/kxmk310rc"), folders.PathOf(TreeFile::kRcFile).c_str());
}

// A model name longer than any model of the table opens nothing.
TEST(ModelFoldersTest, AModelTooLongForItsPathsOpensNothing) {
  Tree tree;
  ModelFolders folders;
  FileError failure;
  EXPECT_FALSE(folders.Open(tree.root(), std::string(kMaxModelLength + 1, 'm'), &failure));
  EXPECT_STREQ(strerror(ENAMETOOLONG), FileErrorReason(failure));
  EXPECT_EQ(nullptr, folders.Get(ModelFolder::kModel, nullptr));
}

// A file with a second name, or larger than the cap, is refused before a
// byte is read; a sparse file counts by its size, not its blocks.
TEST(TreeFolderTest, OpenFileRefusesASecondNameAndAnOversizedFile) {
  Tree tree;
  const std::string func = tree.dir.Join("root/rx/inf/kxrxfunc");
  TreeFolder inf;
  FileError failure;
  ASSERT_TRUE(inf.OpenPath(tree.dir.Join("root/rx/inf"), &failure));

  ASSERT_EQ(0, link(func.c_str(), tree.dir.Join("secret").c_str()));
  EXPECT_EQ(-1, inf.OpenFile("kxrxfunc", O_RDONLY, &failure));
  EXPECT_EQ(func, failure.path.c_str());
  EXPECT_EQ(EPERM, failure.error);
  EXPECT_STREQ(kReasonHardLink, failure.reason);
  FileReplacement replacement;
  EXPECT_FALSE(replacement.Begin(inf, "kxrxfunc", &failure));
  EXPECT_STREQ(kReasonHardLink, failure.reason);
  ASSERT_EQ(0, unlink(tree.dir.Join("secret").c_str()));

  for (off_t size : {kMaxTreeFileSize, kMaxTreeFileSize + 1}) {
    ASSERT_EQ(0, truncate(func.c_str(), size));
    const int fd = inf.OpenFile("kxrxfunc", O_RDONLY, &failure);
    if (size <= kMaxTreeFileSize) {
      EXPECT_LE(0, fd) << size;
      close(fd);
    } else {
      EXPECT_EQ(-1, fd);
      EXPECT_EQ(EFBIG, failure.error);
      EXPECT_STREQ(kReasonTooLarge, failure.reason);
    }
  }

  ASSERT_EQ(0, symlink("kxrxfunc", tree.dir.Join("root/rx/inf/ImagingArea").c_str()));
  EXPECT_EQ(-1, inf.OpenFile("ImagingArea", O_RDONLY, &failure));
  EXPECT_EQ(ELOOP, failure.error);
  EXPECT_STREQ(kReasonLinkInTree, failure.reason);
}

// An access list is read from the kernel's own format: an entry beyond
// the owner, root and the running user, root's group and the mask that can
// write (within the mask) is refused, and so is a list the check cannot
// read whole.
TEST(TreeFolderTest, AnAccessListThatLetsOthersWriteIsRefused) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  constexpr uint16_t kOwner = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                     kOther = 0x20;
  const std::vector<AccessEntry> base = {{kOwner, 7, kNone}, {kGroupObj, 5, kNone}};
  auto with = [&base](std::vector<AccessEntry> more) {
    std::vector<AccessEntry> entries = base;
    entries.insert(entries.end(), more.begin(), more.end());
    return AccessListAttribute(entries);
  };
  const std::string nobody = AccessListAttribute(AccessListGrantingNobody());
  static const char* const kWritable = kReasonAccessListWritable;
  static const char* const kUnreadable = kReasonAccessListUnreadable;
  const struct {
    const char* what;
    std::string attr;
    gid_t group;
    const char* reason;  // nullptr: trusted
  } kCases[] = {
      {"the three classes, no one else writes", with({{kOther, 5, kNone}}), 0, nullptr},
      {"u:nobody:rwx as setfacl makes it", nobody, 0, kWritable},
      {"a named user that can write, mask r-x",
       with({{kUser, 7, 65534}, {kMask, 5, kNone}, {kOther, 5, kNone}}), 0, nullptr},
      {"root named, writing", with({{kUser, 7, 0}, {kMask, 7, kNone}, {kOther, 5, kNone}}), 0,
       nullptr},
      {"the running user named, writing",
       with({{kUser, 7, geteuid()}, {kMask, 7, kNone}, {kOther, 5, kNone}}), 0, nullptr},
      {"root's group named, writing", with({{kGroup, 7, 0}, {kMask, 7, kNone}, {kOther, 5, kNone}}),
       0, nullptr},
      {"another group named, write only",
       with({{kGroup, 2, 4242}, {kMask, 7, kNone}, {kOther, 5, kNone}}), 0, kWritable},
      {"the owning group writes, root's",
       AccessListAttribute({{kOwner, 7, kNone}, {kGroupObj, 7, kNone}, {kOther, 5, kNone}}), 0,
       nullptr},
      {"the owning group writes, another's",
       AccessListAttribute({{kOwner, 7, kNone}, {kGroupObj, 7, kNone}, {kOther, 5, kNone}}), 4242,
       kWritable},
      {"the others write", with({{kOther, 7, kNone}}), 0, kWritable},
      {"empty", "", 0, kUnreadable},
      {"version only", AccessListAttribute({}), 0, nullptr},
      {"another version", std::string("\x01\0\0\0", 4) + with({}).substr(4), 0, kUnreadable},
      {"cut inside an entry", nobody.substr(0, nobody.size() - 3), 0, kUnreadable},
      {"an unknown tag", with({{0x40, 0, kNone}}), 0, kUnreadable},
      {"more entries than the bound",
       AccessListAttribute(std::vector<AccessEntry>(kMaxAccessListEntries + 1, {kOther, 5, kNone})),
       0, kUnreadable},
  };
  for (const auto& c : kCases) {
    struct stat st {};
    st.st_uid = 0;
    st.st_gid = c.group;
    const char* reason = nullptr;
    EXPECT_EQ(c.reason == nullptr ? 0 : EPERM,
              CheckAccessList(c.attr.data(), c.attr.size(), st, FolderPlace::kInTree, &reason))
        << c.what;
    EXPECT_EQ(c.reason == nullptr ? "" : c.reason, std::string(reason ? reason : "")) << c.what;
  }
}

// Through a descriptor of the folder or program itself, an O_PATH one
// included: the list set on the file counts, and a file without one, or a
// file system without them, passes.
TEST(TreeFolderTest, TheAccessListIsReadThroughTheDescriptor) {
  Tree tree;
  const std::string lpd = tree.dir.Join("root/rx/lpd");
  const int error = SetAccessList(lpd, AccessListGrantingNobody());
  if (error == ENOTSUP) GTEST_SKIP() << "the file system of " << lpd << " has no access lists";
  ASSERT_EQ(0, error) << strerror(error);
  const FileDescriptor fd(open(lpd.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  ASSERT_EQ(0, fstat(fd.get(), &st));
  const char* reason = nullptr;
  EXPECT_EQ(EPERM, CheckAccessListOf(fd.get(), st, FolderPlace::kInTree, &reason));
  EXPECT_STREQ(kReasonAccessListWritable, reason);

  const FileDescriptor inf(open(tree.dir.Join("root/rx/inf").c_str(), O_PATH | O_CLOEXEC));
  ASSERT_EQ(0, fstat(inf.get(), &st));
  reason = nullptr;
  EXPECT_EQ(0, CheckAccessListOf(inf.get(), st, FolderPlace::kInTree, &reason));
  EXPECT_EQ(nullptr, reason);
}

// The replacement works in the folder it was given, whatever happens to
// the path meanwhile: a folder renamed away and a link put in its place do
// not redirect it.
TEST(FileReplacementTest, WorksInTheFolderItWasGivenNotThroughThePath) {
  Tree tree;
  TreeFolder inf;
  FileError failure;
  ASSERT_TRUE(inf.OpenPath(tree.dir.Join("root/rx/inf"), &failure));
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(inf, "kxrxfunc", &failure));
  const std::vector<std::string> temporaries = TemporaryFilesIn(tree.dir.Join("root/rx/inf"));
  ASSERT_EQ(1u, temporaries.size());
  EXPECT_TRUE(RegexMatch(temporaries[0], "kxrxfunc\\.kxnew-[0-9a-f]{16}")) << temporaries[0];
  ASSERT_TRUE(replacement.Append("new\n", &failure));
  MakeDirs(tree.dir.Join("elsewhere"));
  WriteFile(tree.dir.Join("elsewhere/kxrxfunc"), "keep\n");
  ASSERT_EQ(0, rename(tree.dir.Join("root/rx/inf").c_str(), tree.dir.Join("moved").c_str()));
  ASSERT_EQ(0, symlink(tree.dir.Join("elsewhere").c_str(), tree.dir.Join("root/rx/inf").c_str()));
  ASSERT_TRUE(replacement.Commit(&failure));
  EXPECT_EQ("new\n", ReadFile(tree.dir.Join("moved/kxrxfunc")));
  EXPECT_EQ(0666, FileMode(tree.dir.Join("moved/kxrxfunc")));
  EXPECT_EQ("keep\n", ReadFile(tree.dir.Join("elsewhere/kxrxfunc")));
  EXPECT_EQ(std::vector<std::string>{"kxrxfunc"}, ListDir(tree.dir.Join("elsewhere")));
}

}  // namespace
