// The walk into a model's tree, folder by folder, and the trust checks of
// every folder and program it meets.
#include "common/tree_folder.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "common/regular_file.h"

namespace {

// O_PATH: the walk needs no read permission on a folder, only search, as
// the system's own path lookup does.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// As the system's own lookup (SYMLOOP_MAX on Linux).
constexpr int kMaxFollowedLinks = 40;

// One component of a path, ended for the system calls.
using Name = PathBuffer<NAME_MAX + 1>;

bool OwnerTrusted(uid_t uid) { return uid == 0 || uid == geteuid(); }

// Nobody but an entry's owner (and the folder's) can rename or remove it in
// a sticky folder, so a path through /tmp stays the path it was.
bool ShieldedBySticky(const struct stat& st, FolderPlace place) {
  return place == FolderPlace::kAboveTree && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
}

// The access list as the kernel stores it (include/uapi/linux/posix_acl_xattr.h):
// a version word, then one entry per 8 bytes, all little-endian.
constexpr char kAccessListAttribute[] = "system.posix_acl_access";
constexpr uint32_t kAccessListVersion = 2;
constexpr size_t kAccessListHeaderSize = 4;
constexpr size_t kAccessListEntrySize = 8;
constexpr uint16_t kTagUserObj = 0x01;
constexpr uint16_t kTagUser = 0x02;
constexpr uint16_t kTagGroupObj = 0x04;
constexpr uint16_t kTagGroup = 0x08;
constexpr uint16_t kTagMask = 0x10;
constexpr uint16_t kTagOther = 0x20;
constexpr uint16_t kPermWrite = 0x02;

uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Little32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Of the two reasons for what others can write, the one whose fix the
// running user can make: ownFix for what they own, unless it is sticky (a
// folder shared on purpose, such as /tmp, which must stay as it is) or, for
// root, a folder of the system's rather than of the driver tree (/usr/local
// and /var/mail are written by a group on purpose); sharedFix for the rest.
const char* WritableReason(const struct stat& st, FolderPlace place, const char* ownFix,
                           const char* sharedFix) {
  const bool own = st.st_uid == geteuid() && (st.st_mode & S_ISVTX) == 0 &&
                   (st.st_uid != 0 || place == FolderPlace::kInTree);
  return own ? ownFix : sharedFix;
}

// Appends "/" and name to path unless path already ends in "/".
void AppendComponent(PathText* path, std::string_view name) {
  if (path->empty() || path->view().back() != '/') path->Append("/");
  path->Append(name);
}

// path without its trailing slashes ("/" stays "/").
std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Whether what follows a component is only slashes and "." components, so
// that the folder the component names is the one the walk ends in.
bool OnlyCurrentFolderFollows(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == '/') {
      ++i;
      continue;
    }
    const size_t end = rest.find('/', i);
    const std::string_view component =
        Slice(rest, i, end == std::string_view::npos ? rest.size() - i : end - i);
    if (component != ".") return false;
    i += component.size();
  }
  return true;
}

// The component is a symbolic link in folder, going by lstat.
bool IsLink(int folder, const char* name, struct stat* st) {
  return fstatat(folder, name, st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st->st_mode);
}

// Checks the folder open as fd at place, its access list included; false
// with *failure naming shown.
bool TrustOpenedFolder(int fd, FolderPlace place, std::string_view shown, FileError* failure) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return Fail(failure, shown, errno);
  const char* reason = nullptr;
  int error = CheckFolderTrust(st, place, &reason);
  if (error == 0 && !ShieldedBySticky(st, place)) {
    error = CheckAccessListOf(fd, st, place, &reason);
  }
  if (error != 0) return Fail(failure, shown, error, reason);
  return true;
}

// fd when error is 0; otherwise -1 with fd closed and errno error.
int KeptOrClosed(int fd, int error) {
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}

// Opens the entry name of folder with open(folder, component, &reason),
// which returns the descriptor, or -1 with errno set and, for a refusal of
// the tools' own, the reason. Returns the descriptor, or -1 with *failure
// set (path shown): EINVAL for a name that is no plain
// component, ENAMETOOLONG for one too long.
template <typename Open>
int OpenNamed(int folder, std::string_view name, const PathText& shown, FileError* failure,
              Open open) {
  Name component;
  const char* reason = nullptr;
  int fd = -1;
  int error = 0;
  if (!IsPlainName(name)) {
    error = EINVAL;
  } else if (!component.Assign({name})) {
    error = ENAMETOOLONG;
  } else {
    fd = open(folder, component.c_str(), &reason);
    if (fd < 0) error = errno;
  }
  if (fd >= 0) return fd;
  Fail(failure, shown.view(), error, reason);
  return -1;
}

}  // namespace

int CheckFolderTrust(const struct stat& st, FolderPlace place, const char** reason) {
  if (!OwnerTrusted(st.st_uid)) {
    *reason = kReasonFolderOwner;
    return EPERM;
  }
  if (ShieldedBySticky(st, place)) return 0;
  if ((st.st_mode & S_IWOTH) != 0) {
    *reason = WritableReason(st, place, kReasonFolderWritable, kReasonSharedFolderWritable);
    return EPERM;
  }
  if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0) {
    *reason =
        WritableReason(st, place, kReasonFolderGroupWritable, kReasonSharedFolderGroupWritable);
    return EPERM;
  }
  return 0;
}

int CheckProgramTrust(const struct stat& st, const char** reason) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (!OwnerTrusted(st.st_uid)) {
    *reason = kReasonProgramOwner;
    return EPERM;
  }
  if ((st.st_mode & S_IWOTH) != 0) {
    *reason = WritableReason(st, FolderPlace::kInTree, kReasonProgramWritable,
                             kReasonSharedProgramWritable);
    return EPERM;
  }
  if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0) {
    *reason = WritableReason(st, FolderPlace::kInTree, kReasonProgramGroupWritable,
                             kReasonSharedProgramGroupWritable);
    return EPERM;
  }
  return 0;
}

int CheckAccessList(const void* attr, size_t size, const struct stat& st, FolderPlace place,
                    const char** reason) {
  const auto* bytes = static_cast<const unsigned char*>(attr);
  const bool program = S_ISREG(st.st_mode);
  if (program) place = FolderPlace::kInTree;
  *reason = WritableReason(
      st, place, kReasonAccessListUnreadable,
      program ? kReasonSharedProgramAccessListUnreadable : kReasonSharedAccessListUnreadable);
  if (size < kAccessListHeaderSize || (size - kAccessListHeaderSize) % kAccessListEntrySize != 0 ||
      (size - kAccessListHeaderSize) / kAccessListEntrySize > kMaxAccessListEntries ||
      Little32(bytes) != kAccessListVersion) {
    return EPERM;
  }
  const unsigned char* const first = bytes + kAccessListHeaderSize;
  const unsigned char* const end = bytes + size;
  // The mask bounds the named entries and the owning group; without one
  // (a list of the three classes alone) nothing is bounded.
  uint16_t mask = 0xFFFF;
  for (const unsigned char* entry = first; entry < end; entry += kAccessListEntrySize) {
    if (Little16(entry) == kTagMask) mask = Little16(entry + 2);
  }
  bool othersWrite = false;
  for (const unsigned char* entry = first; entry < end; entry += kAccessListEntrySize) {
    const uint16_t tag = Little16(entry);
    const uint16_t perm = Little16(entry + 2);
    const uint32_t id = Little32(entry + 4);
    switch (tag) {
      case kTagUserObj:  // the owner, trusted already
      case kTagMask:
        break;
      case kTagUser:
        othersWrite |= (perm & mask & kPermWrite) != 0 && !OwnerTrusted(static_cast<uid_t>(id));
        break;
      case kTagGroupObj:
        othersWrite |= (perm & mask & kPermWrite) != 0 && st.st_gid != 0;
        break;
      case kTagGroup:
        othersWrite |= (perm & mask & kPermWrite) != 0 && id != 0;
        break;
      case kTagOther:
        othersWrite |= (perm & kPermWrite) != 0;
        break;
      default:
        return EPERM;
    }
  }
  if (!othersWrite) {
    *reason = nullptr;
    return 0;
  }
  *reason = WritableReason(
      st, place, kReasonAccessListWritable,
      program ? kReasonSharedProgramAccessListWritable : kReasonSharedAccessListWritable);
  return EPERM;
}

int CheckAccessListOf(int fd, const struct stat& st, FolderPlace place, const char** reason) {
  // An O_PATH descriptor gives no attribute through fgetxattr; its link in
  // /proc names the very file it is open on, whatever was renamed since.
  char path[32];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  unsigned char attr[kAccessListHeaderSize + kAccessListEntrySize * kMaxAccessListEntries];
  const ssize_t size = getxattr(path, kAccessListAttribute, attr, sizeof attr);
  if (size < 0) {
    const int error = errno;
    // No access list, or a file system without them: the mode bits are
    // the whole grant.
    if (error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP) return 0;
    return CheckAccessList(nullptr, 0, st, place, reason);
  }
  return CheckAccessList(attr, static_cast<size_t>(size), st, place, reason);
}

int CheckTreeFileShape(const struct stat& st, const char** reason) {
  // Where hard links to other users' files are allowed, a second name in
  // the tree may be that of a secret the run would copy into a new file.
  if (st.st_nlink > 1) {
    *reason = kReasonHardLink;
    return EPERM;
  }
  if (st.st_size > kMaxTreeFileSize) {
    *reason = kReasonTooLarge;
    return EFBIG;
  }
  return 0;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int ReplaceableError(int folder, const char* name, struct stat* st, const char** reason) {
  *st = {};
  if (fstatat(folder, name, st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    *st = {};
    return error == ENOENT ? 0 : error;
  }
  if (S_ISLNK(st->st_mode)) {
    *reason = kReasonLinkInTree;
    return ELOOP;
  }
  if (S_ISDIR(st->st_mode)) return EISDIR;
  if (!S_ISREG(st->st_mode)) return EINVAL;
  if (st->st_nlink > 1) {
    *reason = kReasonHardLink;
    return EPERM;
  }
  return 0;
}

PathText TreeFolder::PathOf(std::string_view name) const {
  PathText shown = path_;
  AppendComponent(&shown, name);
  return shown;
}

void TreeFolder::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.Assign({});
}

bool TreeFolder::OpenPath(std::string_view path, FileError* failure, FolderPlace lastPlace) {
  Close();
  if (path.empty()) return Fail(failure, path, ENOENT);
  // The text still to walk: the path, made absolute; a link that is
  // followed takes its place with its target.
  PathText rest;
  if (path.front() == '/') {
    if (!rest.Assign({path})) return Fail(failure, path, ENAMETOOLONG);
  } else {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return Fail(failure, path, errno);
    if (!rest.Assign({cwd, "/", path})) return Fail(failure, path, ENAMETOOLONG);
  }
  // The folders walked so far, for messages: the caller's own spelling until
  // a link is followed, the path the walk took after that.
  PathText walked;
  walked.Assign({"/"});
  bool followedLink = false;

  int fd = open("/", kFolderFlags);
  if (fd < 0) return Fail(failure, "/", errno);
  if (!TrustOpenedFolder(fd, FolderPlace::kAboveTree, "/", failure)) {
    close(fd);
    return false;
  }
  int links = 0;
  size_t pos = 0;
  for (;;) {
    const std::string_view text = rest.view();
    while (pos < text.size() && text[pos] == '/') ++pos;
    if (pos == text.size()) break;
    const size_t slash = text.find('/', pos);
    const size_t end = slash == std::string_view::npos ? text.size() : slash;
    const std::string_view component = Slice(text, pos, end - pos);
    const bool last = OnlyCurrentFolderFollows(Slice(text, end));
    pos = end;
    if (component == ".") continue;

    PathText shown;
    if (followedLink) {
      shown = walked;
      if (component == "..") {
        const size_t slash = shown.view().rfind('/');
        shown.Assign({Slice(shown.view(), 0, slash == 0 ? 1 : slash)});
      } else {
        AppendComponent(&shown, component);
      }
    } else {
      shown.Assign({Slice(text, 0, end)});
    }

    Name name;
    if (!name.Assign({component})) {
      close(fd);
      return Fail(failure, shown.view(), ENAMETOOLONG);
    }
    const int next = openat(fd, name.c_str(), kFolderFlags);
    if (next < 0) {
      const int error = errno;
      struct stat linkStat {};
      if ((error != ENOTDIR && error != ELOOP) || !IsLink(fd, name.c_str(), &linkStat)) {
        close(fd);
        return Fail(failure, shown.view(), error);
      }
      // The driver root and everything below it must be what it claims;
      // above it, the system's own links are followed.
      const char* refusal = nullptr;
      if (last) {
        refusal = kReasonLinkInTree;
      } else if (!OwnerTrusted(linkStat.st_uid)) {
        refusal = kReasonForeignLink;
      } else if (++links > kMaxFollowedLinks) {
        refusal = kReasonTooManyLinks;
      }
      char target[PATH_MAX];
      const ssize_t length =
          refusal == nullptr ? readlinkat(fd, name.c_str(), target, sizeof target) : 0;
      if (refusal != nullptr || length < 0 || static_cast<size_t>(length) >= sizeof target) {
        const int readError = length < 0 ? errno : ENAMETOOLONG;
        close(fd);
        return Fail(failure, shown.view(), refusal != nullptr ? ELOOP : readError, refusal);
      }
      PathText spliced;
      if (!spliced.Assign(
              {std::string_view(target, static_cast<size_t>(length)), "/", Slice(text, end)})) {
        close(fd);
        return Fail(failure, shown.view(), ENAMETOOLONG);
      }
      if (!followedLink) {
        // From here on the messages show the path the walk takes.
        walked.Assign({Slice(text, 0, end - component.size())});
        followedLink = true;
      }
      if (target[0] == '/') {
        close(fd);
        fd = open("/", kFolderFlags);
        if (fd < 0) return Fail(failure, "/", errno);
        if (!TrustOpenedFolder(fd, FolderPlace::kAboveTree, "/", failure)) {
          close(fd);
          return false;
        }
        walked.Assign({"/"});
      }
      rest = spliced;
      pos = 0;
      continue;
    }
    close(fd);
    fd = next;
    if (followedLink) walked = shown;
    // Every folder is checked on the way, the last one for the place it
    // ends the walk in; the folder the walk ends in is checked once more
    // below, since ".." may bring it back to one passed as above the tree.
    if (!TrustOpenedFolder(fd, last ? lastPlace : FolderPlace::kAboveTree, shown.view(), failure)) {
      close(fd);
      return false;
    }
  }
  const std::string_view final = WithoutTrailingSlashes(path);
  if (!TrustOpenedFolder(fd, lastPlace, followedLink ? walked.view() : final, failure)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  path_.Assign({final});
  return true;
}

bool TreeFolder::OpenChild(std::string_view name, TreeFolder* child, FileError* failure) const {
  child->Close();
  const PathText shown = PathOf(name);
  Name component;
  if (!IsPlainName(name)) return Fail(failure, shown.view(), EINVAL);
  if (!component.Assign({name})) return Fail(failure, shown.view(), ENAMETOOLONG);
  const int fd = openat(fd_, component.c_str(), kFolderFlags);
  if (fd < 0) {
    const int error = errno;
    struct stat linkStat {};
    if ((error == ENOTDIR || error == ELOOP) && IsLink(fd_, component.c_str(), &linkStat)) {
      return Fail(failure, shown.view(), ELOOP, kReasonLinkInTree);
    }
    return Fail(failure, shown.view(), error);
  }
  if (!TrustOpenedFolder(fd, FolderPlace::kInTree, shown.view(), failure)) {
    close(fd);
    return false;
  }
  child->fd_ = fd;
  child->path_ = shown;
  return true;
}

int TreeFolder::OpenFile(std::string_view name, int flags, FileError* failure, mode_t mode) const {
  return OpenNamed(fd_, name, PathOf(name), failure,
                   [flags, mode](int folder, const char* component, const char** reason) {
                     const int fd = OpenRegularFileAt(folder, component, flags, mode);
                     if (fd < 0) {
                       if (errno == ELOOP) *reason = kReasonLinkInTree;
                       return -1;
                     }
                     struct stat st {};
                     const int error = fstat(fd, &st) == 0 ? CheckTreeFileShape(st, reason) : errno;
                     return KeptOrClosed(fd, error);
                   });
}

bool TreeFolder::CheckFileShape(std::string_view name, FileError* failure) const {
  struct stat st {};
  if (Stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const char* reason = nullptr;
  if (const int error = CheckTreeFileShape(st, &reason)) {
    return Fail(failure, PathOf(name).view(), error, reason);
  }
  return true;
}

bool TreeFolder::CheckReplaceable(std::string_view name, FileError* failure) const {
  Name component;
  int error = component.Assign({name}) ? 0 : ENAMETOOLONG;
  struct stat st {};
  const char* reason = nullptr;
  if (error == 0) error = ReplaceableError(fd_, component.c_str(), &st, &reason);
  // The check before a change words every kind that is no file alike.
  if (error == EISDIR || (error == EINVAL && reason == nullptr)) {
    error = EINVAL;
    reason = kReasonNotRegular;
  }
  // A file it may replace must also be one it may read.
  if (error == 0) error = CheckTreeFileShape(st, &reason);
  if (error != 0) return Fail(failure, PathOf(name).view(), error, reason);
  return true;
}

int TreeFolder::OpenProgram(std::string_view name, FileError* failure) const {
  return OpenNamed(fd_, name, PathOf(name), failure,
                   [](int folder, const char* component, const char** reason) {
                     // With O_PATH, O_NOFOLLOW opens a link itself, which fstat then shows.
                     const int fd = openat(folder, component, O_PATH | O_NOFOLLOW | O_CLOEXEC);
                     if (fd < 0) return -1;
                     struct stat st {};
                     int error = fstat(fd, &st) == 0 ? 0 : errno;
                     if (error == 0 && S_ISLNK(st.st_mode)) {
                       error = ELOOP;
                       *reason = kReasonLinkInTree;
                     }
                     if (error == 0) error = CheckProgramTrust(st, reason);
                     if (error == 0) {
                       error = CheckAccessListOf(fd, st, FolderPlace::kInTree, reason);
                     }
                     return KeptOrClosed(fd, error);
                   });
}

int TreeFolder::Stat(std::string_view name, struct stat* st) const {
  Name component;
  if (!component.Assign({name})) return ENAMETOOLONG;
  return fstatat(fd_, component.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int TreeFolder::Sync() const { return SyncFolder(fd_); }

bool OpenFolderOf(std::string_view path, TreeFolder* folder, std::string_view* name,
                  FileError* failure) {
  folder->Close();
  if (path.empty()) return Fail(failure, path, ENOENT);
  const size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : Slice(path, slash + 1);
  if (!IsPlainName(last)) return Fail(failure, path, EISDIR);
  std::string_view folderPath = ".";
  if (slash != std::string_view::npos) folderPath = slash == 0 ? "/" : Slice(path, 0, slash);
  if (!folder->OpenPath(folderPath, failure, FolderPlace::kHoldsNamedFile)) return false;
  *name = last;
  return true;
}

ModelFolders::~ModelFolders() {
  if (companion_ >= 0) close(companion_);
}

bool ModelFolders::Open(std::string_view driverRoot, std::string_view model, FileError* failure) {
  for (TreeFolder& folder : folders_) folder.Close();
  if (companion_ >= 0) close(companion_);
  companion_ = -1;
  rootPath_.Assign({WithoutTrailingSlashes(driverRoot)});
  if (!model_.Assign({model}) || !IsPlainName(model)) {
    return Fail(failure, driverRoot, ENAMETOOLONG);
  }
  if (!root_.OpenPath(driverRoot, failure)) return false;
  return root_.OpenChild(model, &folders_[static_cast<int>(ModelFolder::kModel)], failure);
}

const TreeFolder* ModelFolders::Get(ModelFolder which, FileError* failure) {
  TreeFolder& folder = folders_[static_cast<int>(which)];
  if (folder.is_open()) return &folder;
  FileError error;
  if (which == ModelFolder::kModel) {
    Fail(&error, PathOf(which).view(), EBADF);
  } else if (const TreeFolder* parent = Get(ParentFolder(which), &error)) {
    const std::string_view path = ModelFolderPath(which);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : Slice(path, slash + 1);
    if (parent->OpenChild(name, &folder, &error)) return &folder;
  }
  if (failure != nullptr) *failure = error;
  return nullptr;
}

PathText ModelFolders::PathOf(ModelFolder folder) const {
  PathText shown = rootPath_;
  AppendComponent(&shown, model());
  const std::string_view below = ModelFolderPath(folder);
  if (!below.empty()) AppendComponent(&shown, below);
  return shown;
}

PathText ModelFolders::PathOf(ModelFolder folder, std::string_view name) const {
  PathText shown = PathOf(folder);
  AppendComponent(&shown, name);
  return shown;
}

PathText ModelFolders::PathOf(TreeFile file) const {
  return PathOf(TreeFileFolder(file), NameOf(file).view());
}

bool ModelFolders::CheckFile(ModelFolder which, std::string_view name, FileError* failure) {
  const TreeFolder* folder = Get(which, failure);
  return folder != nullptr && folder->CheckFileShape(name, failure);
}

bool ModelFolders::CheckReplaceable(ModelFolder which, std::string_view name, FileError* failure) {
  const TreeFolder* folder = Get(which, failure);
  return folder != nullptr && folder->CheckReplaceable(name, failure);
}

int ModelFolders::Companion(FileError* failure) {
  if (companion_ >= 0) return companion_;
  const TreeFolder* lpd = Get(TreeFileFolder(TreeFile::kCompanion), failure);
  if (lpd == nullptr) return -1;
  companion_ = lpd->OpenProgram(NameOf(TreeFile::kCompanion).view(), failure);
  return companion_;
}
