// Both administration tools on driver trees that a hostile local user could
// steer: links at each component, folders and companion others can write, a
// tree file with a second hard link, oversized and sparse files, and every
// spelling of the settings file against the model's lock. Each arrangement
// is refused with its status and one line that names the component at
// fault and the mend; nothing is run, and nothing in the tree or outside it
// changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/model_lock.h"
#include "common/tree_folder.h"
#include "mediactl/mediactl.h"
#include "optconf/optconf.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// The hostile user: neither root nor the running user.
constexpr uid_t kOtherUser = 4242;
constexpr gid_t kOtherGroup = 4242;
// The id of an access list entry that names nobody (the owner, the others).
constexpr uint32_t kNoId = 0xFFFFFFFF;

constexpr char kSecret[] = "root only\n";

// Every entry below path, with what it is: a folder's mode, a link's
// target, a file's mode, size and (up to 1 MiB) contents. Equal snapshots
// show that a run changed nothing, in the tree or outside it.
void Collect(const std::string& path, const std::string& relative,
             std::map<std::string, std::string>* entries) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  const std::string mode = "mode " + std::to_string(st.st_mode & 07777);
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX] = {};
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    (*entries)[relative] = "link to " + std::string(target, length > 0 ? length : 0);
  } else if (S_ISDIR(st.st_mode)) {
    (*entries)[relative] = "folder " + mode;
    for (const std::string& name : ListDir(path)) {
      Collect(path + "/" + name, relative + "/" + name, entries);
    }
  } else {
    std::string text = mode + ", " + std::to_string(st.st_size) + " bytes, " +
                       std::to_string(st.st_nlink) + " links";
    if (S_ISREG(st.st_mode) && st.st_size <= 1024 * 1024) text += ": " + ReadFile(path);
    (*entries)[relative] = text;
  }
}

std::map<std::string, std::string> Snapshot(const std::string& path) {
  std::map<std::string, std::string> entries;
  Collect(path, "", &entries);
  return entries;
}

// <temp>/root/rx4410e, a tree as the sample trees are laid (folders 0755,
// the label files, a companion that records its calls), and beside the
// driver root what a hostile user would aim at: a file and a folder of
// root's that the tools must never read into the tree nor write.
class TrustTree {
 public:
  TrustTree() : tree_(dir_.root() + "root/", "rx4410e", TreeSample::kLabelFiles) {
    // The function file of the option tests, which allows "-copy 2" and
    // has the "[CustomTape]" section a label goes into.
    tree_.Write(TreeFile::kFuncFile, kStandardFuncFile);
    tree_.Write(TreeFile::kRcFile, RcText("rx4410e"));
    for (TreeFile file : kLabelFiles) chmod(tree_.Path(file).c_str(), 0666);
    WriteFile(Outside("secret"), kSecret, 0600);
    MakeDirs(Outside("secrets"));
    chmod(Outside("secrets").c_str(), 0700);
    WriteFile(Outside("secrets/Shelf.bin"), kSecret, 0600);
    WriteFile(Outside("secrets/kxrx4410erc"), kSecret, 0600);
  }

  std::string Root() const { return tree_.root(); }
  std::string In(const std::string& relative) const { return tree_.Directory() + "/" + relative; }
  std::string Outside(const std::string& relative) const { return dir_.Join(relative); }
  const std::string& Top() const { return dir_.path(); }
  const ModelTree& tree() const { return tree_; }

  // Puts a link to target where the folder or file relative was, keeping
  // what was there under target when target is free.
  bool LinkInPlaceOf(const std::string& relative, const std::string& target) const {
    const std::string path = In(relative);
    if (access(target.c_str(), F_OK) != 0 && rename(path.c_str(), target.c_str()) != 0) {
      return false;
    }
    RemoveAll(path);
    return symlink(target.c_str(), path.c_str()) == 0;
  }

 private:
  TempDir dir_;
  ModelTree tree_;
};

// Gives user nobody write through an access list on path, as
// `setfacl -m u:nobody:rwx` does, while `ls` shows rwxrwxr-x and root as
// owner and group. False with errno set: ENOTSUP where the file system has
// no access lists.
bool GrantNobody(const std::string& path) {
  errno = SetAccessList(path, AccessListGrantingNobody());
  return errno == 0;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunTool(bool mediactl, const std::string& root, std::vector<std::string> args) {
  CapturedStream out;
  CapturedStream err;
  args.insert(args.begin(), mediactl ? "mediactl_rx4410e" : "optconf_rx4410e");
  Argv argv(std::move(args));
  const int status =
      mediactl ? RunMediactl(argv.argc(), argv.argv(), root, out.file(), err.file())
               : RunOptconf(argv.argc(), argv.argv(), root.c_str(), out.file(), err.file(), 100);
  return {status, out.Text(), err.Text()};
}

const std::vector<std::string> kAdd = {"-P", "Q", "-n", "Shelf", "-w", "30", "-h", "30", "-g", "3",
                                       "-t", "1", "-b", "1",     "-l", "1",  "-r", "1",  "-S", "1"};
const std::vector<std::string> kRemove = {"-P", "Q", "-d", "Nothing"};
const std::vector<std::string> kChange = {"-P", "Q", "-copy", "2"};
const std::vector<std::string> kList = {"-P", "Q"};

enum class Tool { kMediactlAdd, kMediactlRemove, kOptconfChange, kOptconfList };

TEST(TreeTrustTest, EveryArrangementOthersCouldSteerIsRefused) {
  static const struct {
    const char* what;
    Tool tool;
    bool needsRoot;  // gives a file away, or needs root's group
    // Arranges the tree; false when it cannot be done.
    std::function<bool(const TrustTree&)> arrange;
    // The component at fault, as the line names it, and the reason.
    std::function<std::string(const TrustTree&)> atFault;
    const char* reason;
  } kCases[] = {
      // The companion and its folders: nothing another user could have
      // written is run as root.
      {"companion writable by others", Tool::kMediactlRemove, false,
       [](const TrustTree& t) { return chmod(t.In("lpd/kxpapertoolcups").c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.In("lpd/kxpapertoolcups"); }, kReasonProgramWritable},
      {"companion writable by a group not root's", Tool::kMediactlAdd, true,
       [](const TrustTree& t) {
         return chown(t.In("lpd/kxpapertoolcups").c_str(), static_cast<uid_t>(-1), kOtherGroup) ==
                    0 &&
                chmod(t.In("lpd/kxpapertoolcups").c_str(), 0775) == 0;
       },
       [](const TrustTree& t) { return t.In("lpd/kxpapertoolcups"); }, kReasonProgramGroupWritable},
      {"companion owned by another user", Tool::kMediactlRemove, true,
       [](const TrustTree& t) {
         return chown(t.In("lpd/kxpapertoolcups").c_str(), kOtherUser, kOtherGroup) == 0;
       },
       [](const TrustTree& t) { return t.In("lpd/kxpapertoolcups"); }, kReasonProgramOwner},
      {"companion a link to a program elsewhere", Tool::kMediactlRemove, false,
       [](const TrustTree& t) {
         return t.LinkInPlaceOf("lpd/kxpapertoolcups", t.Outside("planted"));
       },
       [](const TrustTree& t) { return t.In("lpd/kxpapertoolcups"); }, kReasonLinkInTree},
      {"lpd writable by others", Tool::kMediactlRemove, false,
       [](const TrustTree& t) { return chmod(t.In("lpd").c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.In("lpd"); }, kReasonFolderWritable},
      {"lpd owned by another user", Tool::kMediactlAdd, true,
       [](const TrustTree& t) { return chown(t.In("lpd").c_str(), kOtherUser, kOtherGroup) == 0; },
       [](const TrustTree& t) { return t.In("lpd"); }, kReasonFolderOwner},
      {"lpd a link", Tool::kMediactlRemove, false,
       [](const TrustTree& t) { return t.LinkInPlaceOf("lpd", t.Outside("lpd")); },
       [](const TrustTree& t) { return t.In("lpd"); }, kReasonLinkInTree},
      // Write granted through an access list, which mode bits do not show;
      // the group of the file is root's (needsRoot), so that the mode bits
      // pass.
      {"companion writable by nobody through an access list", Tool::kMediactlRemove, true,
       [](const TrustTree& t) { return GrantNobody(t.In("lpd/kxpapertoolcups")); },
       [](const TrustTree& t) { return t.In("lpd/kxpapertoolcups"); }, kReasonAccessListWritable},
      {"lpd writable by nobody through an access list", Tool::kMediactlAdd, true,
       [](const TrustTree& t) { return GrantNobody(t.In("lpd")); },
       [](const TrustTree& t) { return t.In("lpd"); }, kReasonAccessListWritable},
      {"inf writable by nobody through an access list", Tool::kMediactlRemove, true,
       [](const TrustTree& t) { return GrantNobody(t.In("inf")); },
       [](const TrustTree& t) { return t.In("inf"); }, kReasonAccessListWritable},
      {"inf writable by nobody through an access list, optconf", Tool::kOptconfChange, true,
       [](const TrustTree& t) { return GrantNobody(t.In("inf")); },
       [](const TrustTree& t) { return t.In("inf"); }, kReasonAccessListWritable},
      {"folder above the driver root writable by nobody through an access list", Tool::kOptconfList,
       true, [](const TrustTree& t) { return GrantNobody(t.Top()); },
       [](const TrustTree& t) { return t.Top(); }, kReasonSharedAccessListWritable},
      {"folder above the driver root writable by nobody through an access list, mediactl",
       Tool::kMediactlAdd, true, [](const TrustTree& t) { return GrantNobody(t.Top()); },
       [](const TrustTree& t) { return t.Top(); }, kReasonSharedAccessListWritable},
      // The folders of the label files.
      {"model folder writable by others", Tool::kMediactlRemove, false,
       [](const TrustTree& t) { return chmod(t.tree().Directory().c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.tree().Directory(); }, kReasonFolderWritable},
      {"model folder writable by others, optconf", Tool::kOptconfChange, false,
       [](const TrustTree& t) { return chmod(t.tree().Directory().c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.tree().Directory(); }, kReasonFolderWritable},
      {"model folder a link", Tool::kMediactlAdd, false,
       [](const TrustTree& t) {
         return rename(t.tree().Directory().c_str(), t.Outside("model").c_str()) == 0 &&
                symlink(t.Outside("model").c_str(), t.tree().Directory().c_str()) == 0;
       },
       [](const TrustTree& t) { return t.tree().Directory(); }, kReasonLinkInTree},
      {"inf writable by others", Tool::kMediactlAdd, false,
       [](const TrustTree& t) { return chmod(t.In("inf").c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.In("inf"); }, kReasonFolderWritable},
      {"inf writable by others, optconf listing", Tool::kOptconfList, false,
       [](const TrustTree& t) { return chmod(t.In("inf").c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.In("inf"); }, kReasonFolderWritable},
      {"inf a link to a folder with root's settings file", Tool::kMediactlRemove, false,
       [](const TrustTree& t) { return t.LinkInPlaceOf("inf", t.Outside("secrets")); },
       [](const TrustTree& t) { return t.In("inf"); }, kReasonLinkInTree},
      {"inf a link to a folder with root's settings file, optconf", Tool::kOptconfChange, false,
       [](const TrustTree& t) { return t.LinkInPlaceOf("inf", t.Outside("secrets")); },
       [](const TrustTree& t) { return t.In("inf"); }, kReasonLinkInTree},
      {"customtape writable by others", Tool::kMediactlAdd, false,
       [](const TrustTree& t) { return chmod(t.In("inf/customtape").c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.In("inf/customtape"); }, kReasonFolderWritable},
      {"customtape a link to root's folder", Tool::kMediactlAdd, false,
       [](const TrustTree& t) { return t.LinkInPlaceOf("inf/customtape", t.Outside("secrets")); },
       [](const TrustTree& t) { return t.In("inf/customtape"); }, kReasonLinkInTree},
      {"driver root writable by others", Tool::kMediactlRemove, false,
       [](const TrustTree& t) { return chmod(t.Root().c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.Outside("root"); }, kReasonFolderWritable},
      {"driver root sticky and writable by others", Tool::kOptconfChange, false,
       [](const TrustTree& t) { return chmod(t.Root().c_str(), 01777) == 0; },
       [](const TrustTree& t) { return t.Outside("root"); }, kReasonSharedFolderWritable},
      {"driver root a link", Tool::kMediactlRemove, false,
       [](const TrustTree& t) {
         return rename(t.Outside("root").c_str(), t.Outside("real").c_str()) == 0 &&
                symlink("real", t.Outside("root").c_str()) == 0;
       },
       [](const TrustTree& t) { return t.Outside("root"); }, kReasonLinkInTree},
      // Above the driver root a folder of root's is the system's: root, too,
      // is told to keep the files elsewhere, never to change it.
      {"folder above the driver root writable by others", Tool::kMediactlRemove, false,
       [](const TrustTree& t) { return chmod(t.Top().c_str(), 0777) == 0; },
       [](const TrustTree& t) { return t.Top(); },
       geteuid() == 0 ? kReasonSharedFolderWritable : kReasonFolderWritable},
      {"folder above the driver root owned by another user", Tool::kOptconfList, true,
       [](const TrustTree& t) { return chown(t.Top().c_str(), kOtherUser, kOtherGroup) == 0; },
       [](const TrustTree& t) { return t.Top(); }, kReasonFolderOwner},
      // The files: a second name of root's file, and files too large.
      {"function file a second name of root's file", Tool::kMediactlAdd, false,
       [](const TrustTree& t) {
         return unlink(t.In("inf/kxrx4410efunc").c_str()) == 0 &&
                link(t.Outside("secret").c_str(), t.In("inf/kxrx4410efunc").c_str()) == 0;
       },
       [](const TrustTree& t) { return t.In("inf/kxrx4410efunc"); }, kReasonHardLink},
      {"settings file a second name of root's file", Tool::kOptconfChange, false,
       [](const TrustTree& t) {
         return unlink(t.In("inf/kxrx4410erc").c_str()) == 0 &&
                link(t.Outside("secrets/kxrx4410erc").c_str(), t.In("inf/kxrx4410erc").c_str()) ==
                    0;
       },
       [](const TrustTree& t) { return t.In("inf/kxrx4410erc"); }, kReasonHardLink},
      {"paper information file a second name of root's file", Tool::kMediactlRemove, false,
       [](const TrustTree& t) {
         return unlink(t.In("inf/paperinfrx4410ept1").c_str()) == 0 &&
                link(t.Outside("secret").c_str(), t.In("inf/paperinfrx4410ept1").c_str()) == 0;
       },
       [](const TrustTree& t) { return t.In("inf/paperinfrx4410ept1"); }, kReasonHardLink},
      {"record a second name of root's file", Tool::kMediactlAdd, false,
       [](const TrustTree& t) {
         return link(t.Outside("secrets/Shelf.bin").c_str(),
                     t.In("inf/customtape/Shelf.bin").c_str()) == 0;
       },
       [](const TrustTree& t) { return t.In("inf/customtape/Shelf.bin"); }, kReasonHardLink},
      {"imaging-area file sparse, 2 GiB", Tool::kMediactlAdd, false,
       [](const TrustTree& t) {
         return truncate(t.In("inf/ImagingArea").c_str(), off_t{2} << 30) == 0;
       },
       [](const TrustTree& t) { return t.In("inf/ImagingArea"); }, kReasonTooLarge},
      {"paper-dimension file one byte past the cap", Tool::kMediactlRemove, false,
       [](const TrustTree& t) {
         return truncate(t.In("inf/PaperDimension").c_str(), kMaxTreeFileSize + 1) == 0;
       },
       [](const TrustTree& t) { return t.In("inf/PaperDimension"); }, kReasonTooLarge},
      {"function file sparse, 4 GiB, optconf listing", Tool::kOptconfList, false,
       [](const TrustTree& t) {
         return truncate(t.In("inf/kxrx4410efunc").c_str(), off_t{4} << 30) == 0;
       },
       [](const TrustTree& t) { return t.In("inf/kxrx4410efunc"); }, kReasonTooLarge},
  };
  const bool root = geteuid() == 0;
  for (const auto& c : kCases) {
    if (c.needsRoot && !root) {
      std::printf("skipped \"%s\": giving a file to another user, or to root's group, needs root\n",
                  c.what);
      continue;
    }
    TrustTree t;
    const bool arranged = c.arrange(t);
    if (!arranged && errno == ENOTSUP) {
      std::printf("skipped \"%s\": the test's file system has no access lists\n", c.what);
      continue;
    }
    ASSERT_TRUE(arranged) << c.what << ": " << strerror(errno);
    const auto before = Snapshot(t.Top());
    const bool mediactl = c.tool == Tool::kMediactlAdd || c.tool == Tool::kMediactlRemove;
    const Outcome o = RunTool(mediactl, t.Root(),
                              c.tool == Tool::kMediactlAdd      ? kAdd
                              : c.tool == Tool::kMediactlRemove ? kRemove
                              : c.tool == Tool::kOptconfChange  ? kChange
                                                                : kList);
    const std::string program = mediactl ? "mediactl_rx4410e" : "optconf_rx4410e";
    EXPECT_EQ(mediactl ? 255 : 1, o.status) << c.what;
    EXPECT_EQ("", o.out) << c.what;
    EXPECT_EQ(program + ": " + c.atFault(t) + ": " + c.reason + "\n", o.err) << c.what;
    // Nothing was run (the companion records its calls in the tree) and
    // nothing changed, in the tree or outside it.
    EXPECT_EQ(before, Snapshot(t.Top())) << c.what;
    EXPECT_EQ(kSecret, ReadFile(t.Outside("secret"))) << c.what;
    chmod(t.Top().c_str(), 0700);
    chown(t.Top().c_str(), geteuid(), getegid());
  }
}

// Runs a scope as nobody when the test runs as root, as the user it runs
// as otherwise; the effective user comes back at its end.
class RunAsUser {
 public:
  RunAsUser() : changed_(geteuid() == 0 && seteuid(kNobody) == 0) {}
  ~RunAsUser() {
    if (changed_) (void)seteuid(0);
  }
  RunAsUser(const RunAsUser&) = delete;
  RunAsUser& operator=(const RunAsUser&) = delete;
  static constexpr uid_t kNobody = 65534;

 private:
  bool changed_;
};

// A user who is not root gets the fix that fits the folder at fault: their
// own clone made under umask 002 is closed with chmod go-w; a folder of
// another user, or one of root's that others can write, by its mode bits or
// by an access list, is left as it is.
TEST(TreeTrustTest, AUserIsToldTheFixThatFitsTheFolder) {
  const bool root = geteuid() == 0;
  const uid_t user = root ? RunAsUser::kNobody : geteuid();
  static const struct {
    const char* what;
    bool needsRoot;  // gives the folder away
    uid_t owner;     // of the driver root; 1 for the user running the tools
    mode_t mode;
    bool accessList;  // another user may write through one; the group is root's
    const char* reason;
  } kCases[] = {
      {"own clone made under umask 002", false, 1, 0775, false, kReasonFolderGroupWritable},
      {"own clone writable by all", false, 1, 0777, false, kReasonFolderWritable},
      {"another user's folder", true, kOtherUser, 0755, false, kReasonFolderOwner},
      {"root's folder writable by all", true, 0, 0777, false, kReasonSharedFolderWritable},
      {"root's folder another user can write through an access list", true, 0, 0755, true,
       kReasonSharedAccessListWritable},
  };
  for (const auto& c : kCases) {
    if (c.needsRoot && !root) {
      std::printf("skipped \"%s\": giving a folder to another user needs root\n", c.what);
      continue;
    }
    TrustTree t;
    // The tree is the user's: the folders on the way can be searched, the
    // group is not root's.
    const uid_t owner = c.owner == 1 ? user : c.owner;
    ASSERT_EQ(0, chmod(t.Top().c_str(), 0755));
    ASSERT_EQ(0, chown(t.Root().c_str(), owner,
                       c.accessList ? 0
                       : root       ? kOtherGroup
                                    : getegid()))
        << c.what << strerror(errno);
    ASSERT_EQ(0, chmod(t.Root().c_str(), c.mode));
    if (c.accessList) {
      const int error = SetAccessList(t.Root(), {{0x01, 7, kNoId},
                                                 {0x02, 7, kOtherUser},
                                                 {0x04, 5, kNoId},
                                                 {0x10, 7, kNoId},
                                                 {0x20, 5, kNoId}});
      if (error == ENOTSUP) {
        std::printf("skipped \"%s\": the file system has no access lists\n", c.what);
        continue;
      }
      ASSERT_EQ(0, error) << c.what << strerror(error);
    }
    const auto before = Snapshot(t.Top());
    Outcome o;
    {
      RunAsUser runAs;
      ASSERT_EQ(user, geteuid());
      o = RunTool(true, t.Root(), kRemove);
    }
    EXPECT_EQ(255, o.status) << c.what;
    EXPECT_EQ("mediactl_rx4410e: " + t.Outside("root") + ": " + c.reason + "\n", o.err) << c.what;
    {
      RunAsUser runAs;
      o = RunTool(false, t.Root(), kList);
    }
    EXPECT_EQ(1, o.status) << c.what;
    EXPECT_EQ("", o.out) << c.what;
    EXPECT_EQ("optconf_rx4410e: " + t.Outside("root") + ": " + c.reason + "\n", o.err) << c.what;
    EXPECT_EQ(before, Snapshot(t.Top())) << c.what;
  }
}

// A settings file named in /tmp is refused at /tmp, which is shared on
// purpose: the line says to keep the file elsewhere, never to change /tmp.
TEST(TreeTrustTest, ASettingsFileInTmpIsRefusedWithoutAdviceToChangeTmp) {
  struct stat st {};
  if (stat("/tmp", &st) != 0 || st.st_uid != 0 || (st.st_mode & 07777) != 01777) {
    GTEST_SKIP() << "/tmp is not root's sticky folder open to all";
  }
  TrustTree t;
  const std::string rc = "/tmp/kx-trust-test-" + std::to_string(getpid()) + "rc";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-P", "Q", "-rcfile", rc},
                                               {"-P", "Q", "-rcfile", rc, "-copy", "2"}}) {
    const Outcome o = RunTool(false, t.Root(), args);
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ(
        "optconf_rx4410e: /tmp: is writable by others; keep the files in a folder only root or "
        "you can write\n",
        o.err);
  }
  EXPECT_FALSE(FileExists(rc));
}

// Root, too, is never told to change a folder of the system's: a settings
// file named in a folder of root's that a group writes on purpose (as
// /var/mail or /usr/local) is to be kept elsewhere, and so is a driver tree
// below such a folder; root's own driver tree is closed with chmod go-w.
TEST(TreeTrustTest, RootIsToldToKeepTheFilesOutOfTheSystemsSharedFolders) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder of root's its group can write needs root";
  static const struct {
    const char* what;
    Tool tool;
    const char* folder;  // made 02775, group not root's; relative to the scratch folder
    const char* reason;
  } kCases[] = {
      {"the settings file's folder", Tool::kOptconfChange, "mail",
       "is writable by its group; keep the files in a folder only root or you can write"},
      {"a folder above the driver root", Tool::kMediactlRemove, "",
       "is writable by its group; keep the files in a folder only root or you can write"},
      {"the driver root", Tool::kOptconfList, "root",
       "is writable by its group; remove that with chmod go-w"},
  };
  for (const auto& c : kCases) {
    TrustTree t;
    const std::string folder = c.folder[0] == '\0' ? t.Top() : t.Outside(c.folder);
    MakeDirs(folder);
    ASSERT_EQ(0, chown(folder.c_str(), 0, kOtherGroup)) << c.what;
    ASSERT_EQ(0, chmod(folder.c_str(), 02775)) << c.what;
    const std::string rc = t.Outside("mail/kxrx4410erc");
    const bool mediactl = c.tool == Tool::kMediactlRemove;
    const std::vector<std::string> args =
        c.tool == Tool::kOptconfChange
            ? std::vector<std::string>{"-P", "Q", "-rcfile", rc, "-copy", "2"}
        : mediactl ? kRemove
                   : kList;
    const auto before = Snapshot(t.Top());
    const Outcome o = RunTool(mediactl, t.Root(), args);
    EXPECT_EQ(mediactl ? 255 : 1, o.status) << c.what;
    EXPECT_EQ("", o.out) << c.what;
    EXPECT_EQ(std::string(mediactl ? "mediactl" : "optconf") + "_rx4410e: " + folder + ": " +
                  c.reason + "\n",
              o.err)
        << c.what;
    EXPECT_EQ(before, Snapshot(t.Top())) << c.what;
  }
}

// A tree laid as the vendor's installer lays it, folders 0755 owned by root
// (or the running user) and files 0666, works as before; so do root-owned
// links and a sticky folder above the driver root.
TEST(TreeTrustTest, ASoundTreeWorksAsBefore) {
  TrustTree t;
  ASSERT_EQ(0, symlink(t.Top().c_str(), t.Outside("up").c_str()));
  const std::string throughLink = t.Outside("up/root/");
  for (const std::string& root : {t.Root(), throughLink}) {
    Outcome o = RunTool(true, root, kAdd);
    EXPECT_EQ(0, o.status) << root << o.out << o.err;
    EXPECT_EQ("", o.err) << root;
    o = RunTool(false, root, {"-P", "Q", "-media", "Shelf"});
    EXPECT_EQ(0, o.status) << root << o.err;
    o = RunTool(true, root, {"-P", "Q", "-d", "Shelf"});
    EXPECT_EQ(0, o.status) << root << o.out << o.err;
    EXPECT_EQ(0666u, FileMode(t.In("inf/kxrx4410erc")));
    EXPECT_NE(std::string::npos, ReadFile(t.In("inf/kxrx4410erc")).find("MediaSize=50x30\n"));
  }
  if (geteuid() == 0) {
    ASSERT_EQ(0, chmod(t.Top().c_str(), 01777));
    EXPECT_EQ(0, RunTool(true, t.Root(), kAdd).status);
    EXPECT_EQ(0, RunTool(false, t.Root(), {"-P", "Q", "-media", "Shelf"}).status);
    EXPECT_EQ(0, RunTool(false, t.Root(), kChange).status);
    chmod(t.Top().c_str(), 0700);
  }
}

// Whether "-rcfile" names the model's own settings file is decided on the
// file, not on its spelling: every spelling waits for the model's lock,
// which another run holds, and ends as busy with nothing changed. A file
// elsewhere needs no lock; a link to the model's file is refused. Another
// model's settings file takes that model's lock.
TEST(TreeTrustTest, EverySpellingOfTheSettingsFileTakesTheLock) {
  TrustTree t;
  ASSERT_EQ(0, symlink(t.Top().c_str(), t.Outside("up").c_str()));
  ModelLock other;
  ASSERT_EQ(ModelLock::kLocked, t.tree().Lock(&other));
  const std::string rc = "kxrx4410erc";
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(t.In("inf").c_str()));
  for (const std::string& spelling :
       {t.In("inf/") + rc, t.Root() + "rx4410e//inf/" + rc, t.Root() + "/rx4410e/./inf/" + rc,
        t.In("inf/../inf/") + rc, t.In("lpd/../inf/") + rc, t.Outside("up/root/rx4410e/inf/") + rc,
        rc, "./" + rc, "../inf/" + rc}) {
    const auto before = Snapshot(t.Top());
    const Outcome o = RunTool(false, t.Root(), {"-P", "Q", "-rcfile", spelling, "-copy", "2"});
    EXPECT_EQ(1, o.status) << spelling;
    EXPECT_EQ("Error: " + t.tree().Directory() + " is busy: another run is changing it !!\n", o.err)
        << spelling;
    EXPECT_EQ(before, Snapshot(t.Top())) << spelling;
  }
  ASSERT_EQ(0, chdir(cwd));

  // Another model's settings file under the driver root is that model's:
  // the run waits for its lock, however the path is spelt.
  other.Release();
  ModelTree mk340rx(t.Root(), "mk340rx", TreeSample::kOptions);
  ASSERT_EQ(ModelLock::kLocked, mk340rx.Lock(&other));
  const std::string otherRc = "kxmk340rxrc";
  for (const std::string& spelling :
       {mk340rx.Path(TreeFile::kRcFile), t.Root() + "mk340rx/../mk340rx//inf/" + otherRc,
        t.Outside("up/root/mk340rx/inf/") + otherRc, t.In("../mk340rx/inf/") + otherRc}) {
    const auto before = Snapshot(t.Top());
    const Outcome o = RunTool(false, t.Root(), {"-P", "Q", "-rcfile", spelling, "-copy", "2"});
    EXPECT_EQ(1, o.status) << spelling;
    EXPECT_EQ("Error: " + mk340rx.Directory() + " is busy: another run is changing it !!\n", o.err)
        << spelling;
    EXPECT_EQ(before, Snapshot(t.Top())) << spelling;
  }
  other.Release();
  Outcome saved = RunTool(false, t.Root(),
                          {"-P", "Q", "-rcfile", mk340rx.Path(TreeFile::kRcFile), "-copy", "2"});
  EXPECT_EQ(0, saved.status) << saved.err;
  EXPECT_EQ(RcText("mk340rx", {{"Copies", "2"}}), mk340rx.Read(TreeFile::kRcFile));

  const std::string elsewhere = t.Outside("elsewhere.rc");
  WriteFile(elsewhere, RcText("rx4410e"), 0600);
  Outcome o = RunTool(false, t.Root(), {"-P", "Q", "-rcfile", elsewhere, "-copy", "2"});
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "2"}}), ReadFile(elsewhere));

  const std::string link = t.Outside("link.rc");
  ASSERT_EQ(0, symlink(t.tree().Path(TreeFile::kRcFile).c_str(), link.c_str()));
  const auto before = Snapshot(t.Top());
  o = RunTool(false, t.Root(), {"-P", "Q", "-rcfile", link, "-copy", "2"});
  EXPECT_EQ(1, o.status);
  EXPECT_EQ("Error: " + link + " :cannot open file !!\noptconf_rx4410e: " + link +
                ": is a symbolic link; the driver tree must hold the folder or file itself\n",
            o.err);
  EXPECT_EQ(before, Snapshot(t.Top()));
}

// A save killed before it removed its backup leaves "<settings>.old", a
// copy with one name, and an older save that renamed the settings file away
// may have left the only whole copy there: every run reads the settings
// file as before and leaves the backup, which only a settings save that
// succeeds removes.
TEST(TreeTrustTest, ABackupBesideTheSettingsFileGoesOnlyWithASave) {
  TrustTree t;
  const std::string backup = t.tree().Path(TreeFile::kRcFile) + ".old";
  WriteFile(backup, "[rx4410e]\nCopies=9\n", 0666);
  EXPECT_EQ(0, RunTool(false, t.Root(), kList).status);
  EXPECT_TRUE(FileExists(backup));
  EXPECT_EQ(0, RunTool(true, t.Root(), kRemove).status);
  EXPECT_EQ("[rx4410e]\nCopies=9\n", ReadFile(backup));
  const Outcome o = RunTool(false, t.Root(), kChange);
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_FALSE(FileExists(backup));
  EXPECT_EQ(1u, [&] {
    struct stat st {};
    stat(t.tree().Path(TreeFile::kRcFile).c_str(), &st);
    return st.st_nlink;
  }());
}

}  // namespace
