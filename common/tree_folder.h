// The one way the administration tools reach the files they read and
// replace. They run as root over driver trees that other users may be able
// to write, so a path is never handed to the system whole: the walk opens
// "/" and then every folder one component at a time, refuses a symbolic
// link from the driver root down, and trusts a folder only when root or the
// running user owns it and nobody else can write it, by its mode bits or
// by an access list. Every file is then
// opened, created, renamed and synced relative to the descriptor of its
// folder, so that no component can be swapped between a check and its use.
//
// Above the driver root the system's own layout is accepted: a symbolic
// link that root (or the running user) owns is followed, and a folder that
// root owns with the sticky bit (/tmp) counts as safe, since nobody else can
// rename or remove what it holds.
#ifndef KX_COMMON_TREE_FOLDER_H_
#define KX_COMMON_TREE_FOLDER_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "common/file_error.h"
#include "common/model_table.h"
#include "common/path_buffer.h"
#include "common/regular_file.h"  // kMaxTreeFileSize

// The reasons of the refusals of this unit (FileError::reason), each with
// the nearest error number: ELOOP for a link, EPERM for a file or folder
// the tools do not trust, EFBIG for a file too large.
inline constexpr char kReasonLinkInTree[] =
    "is a symbolic link; the driver tree must hold the folder or file itself";
inline constexpr char kReasonForeignLink[] =
    "is a symbolic link not owned by root; replace it with the folder it names";
inline constexpr char kReasonTooManyLinks[] = "has too many levels of symbolic links";
// A refusal of what others can write names the fix that fits the person who
// runs the tool: what they own they close themselves with chmod go-w (or
// setfacl -b); a sticky folder (such as /tmp, shared on purpose), what root
// owns when another user runs, and root's folders outside the driver tree
// whoever runs (/usr/local or /var/mail are shared with a group on purpose)
// are left as they are, and the files belong elsewhere. No message asks
// anyone to change or take over what they do not own.
inline constexpr char kReasonFolderOwner[] =
    "is owned by another user; keep the files under folders owned by root or by you";
inline constexpr char kReasonFolderWritable[] =
    "is writable by others; remove that with chmod go-w";
inline constexpr char kReasonFolderGroupWritable[] =
    "is writable by its group; remove that with chmod go-w";
inline constexpr char kReasonSharedFolderWritable[] =
    "is writable by others; keep the files in a folder only root or you can write";
inline constexpr char kReasonSharedFolderGroupWritable[] =
    "is writable by its group; keep the files in a folder only root or you can write";
inline constexpr char kReasonProgramOwner[] =
    "is owned by another user; the tools run only programs root or you own";
inline constexpr char kReasonProgramWritable[] =
    "is writable by others; remove that with chmod go-w";
inline constexpr char kReasonProgramGroupWritable[] =
    "is writable by its group; remove that with chmod go-w";
inline constexpr char kReasonSharedProgramWritable[] =
    "is writable by others; the tools run no program that others can write";
inline constexpr char kReasonSharedProgramGroupWritable[] =
    "is writable by its group; the tools run no program that others can write";
inline constexpr char kReasonHardLink[] =
    "has more than one hard link; replace it with a copy of its own";
inline constexpr char kReasonTooLarge[] = "is larger than 64 MiB; a file that large is damaged";
inline constexpr char kReasonAccessListWritable[] =
    "an access list lets others write it; remove it with setfacl -b";
inline constexpr char kReasonAccessListUnreadable[] =
    "has an access list that cannot be read; remove it with setfacl -b";
inline constexpr char kReasonSharedAccessListWritable[] =
    "an access list lets others write it; keep the files in a folder only root or you can write";
inline constexpr char kReasonSharedAccessListUnreadable[] =
    "has an access list that cannot be read; keep the files in a folder only root or you can "
    "write";
inline constexpr char kReasonSharedProgramAccessListWritable[] =
    "an access list lets others write it; the tools run no program that others can write";
inline constexpr char kReasonSharedProgramAccessListUnreadable[] =
    "has an access list that cannot be read; the tools run no program that others may write";
inline constexpr char kReasonNotRegular[] =
    "is no regular file; the driver tree must hold the file itself";

// Where a folder stands: above the driver root, where the system's links and
// sticky folders are accepted; in the tree (the driver root included),
// where neither is; or holding a file named on the command line (optconf's
// -rcfile), trusted as one in the tree. A folder of root's above the tree or
// holding a named file is the system's, not the tools' own: what others can
// write in it is for root, too, a reason to keep the files elsewhere.
enum class FolderPlace { kAboveTree, kInTree, kHoldsNamedFile };

// Whether the tools trust the folder described by st at place. Returns 0, or
// EPERM with *reason set: owned by neither root nor the running user,
// writable by others (but for a sticky folder root owns, above the tree), or
// writable by a group other than root's. The reason of a writable folder is
// kReasonFolder... for a folder the running user owns, kReasonSharedFolder...
// for one of root's that another user runs on, one of root's outside the
// tree (FolderPlace), or any sticky one.
int CheckFolderTrust(const struct stat& st, FolderPlace place, const char** reason);

// Whether the tools may run the program described by st: a regular file
// owned by root or the running user that nobody else can write (its group
// only when that is root's). Returns 0; EACCES for what is no regular file
// (EISDIR for a folder), as starting it would fail; or EPERM with *reason,
// chosen as CheckFolderTrust chooses it for a folder in the tree.
int CheckProgramTrust(const struct stat& st, const char** reason);

// The most entries of an access list the tools read: far more than any
// administrator sets. A longer list is refused as one that cannot be read.
inline constexpr size_t kMaxAccessListEntries = 1024;

// Whether the POSIX access list attr (size bytes, the value of the
// attribute system.posix_acl_access, as the kernel keeps it: a version
// word, then entries of tag, permissions and id, little-endian) of the file
// or folder described by st lets anyone write it but its owner, root, the
// running user and root's group. The mask limits every entry but the
// owner's and the others', as it does in the kernel. Returns 0, or EPERM
// with *reason set: kReasonAccessListWritable, or
// kReasonAccessListUnreadable for a list of another version, size or tag,
// or of more than kMaxAccessListEntries entries; the kReasonShared... or,
// for a regular file, kReasonSharedProgram... counterpart where the fix is
// not the running user's to make, chosen for place as CheckFolderTrust
// chooses it (a program is judged as in the tree).
int CheckAccessList(const void* attr, size_t size, const struct stat& st, FolderPlace place,
                    const char** reason);

// CheckAccessList on the access list of what fd is open on (any descriptor,
// an O_PATH one included: it is read through /proc/self/fd). Without an
// access list, or where the file system has none, returns 0; an attribute
// that cannot be read is refused as one that cannot be read.
int CheckAccessListOf(int fd, const struct stat& st, FolderPlace place, const char** reason);

// Whether st describes a file the tools read or replace in a tree: one
// name only, and at most kMaxTreeFileSize bytes. Returns 0, or EPERM or
// EFBIG with *reason set. (The kind of file is checked where it is opened.)
int CheckTreeFileShape(const struct stat& st, const char** reason);

// Whether name can stand for an entry of a folder: not empty, no slash or
// zero byte, not "." or "..".
bool IsPlainName(std::string_view name);

// What stands under name in the folder open as folder, for a file that is
// to be replaced: 0 when nothing or a regular file with one name; else ELOOP
// for a symbolic link (*reason kReasonLinkInTree), EISDIR for a folder,
// EINVAL for a device, FIFO or socket, EPERM for a second hard link
// (kReasonHardLink), or the error of the lstat. Replacing a link would
// leave its target stale, and replacing a FIFO or device would swap a
// system object for a file. Sets *st to what it found (zeros for nothing).
int ReplaceableError(int folder, const char* name, struct stat* st, const char** reason);

// A folder held open for the walk and for everything done in it, with the
// path it is shown under in messages (as the caller spelt it, without a
// trailing "/"). The descriptor is an O_PATH one: enough to open, create,
// rename and stat relative to it, and it needs no read permission.
class TreeFolder {
 public:
  TreeFolder() = default;
  ~TreeFolder() { Close(); }
  TreeFolder(const TreeFolder&) = delete;
  TreeFolder& operator=(const TreeFolder&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::string_view path() const { return path_.view(); }
  // The path of name in the folder, for messages ("<path>/<name>").
  PathText PathOf(std::string_view name) const;

  // Opens the folder at path (absolute, or relative to the working folder),
  // walking from "/": every folder above the last one as FolderPlace::
  // kAboveTree, the last one as lastPlace. ".", ".." and repeated slashes
  // are taken as the system takes them. Returns false with *failure set: the
  // error of a failed open (ENOENT, ENOTDIR, EACCES...), ELOOP for a link
  // the walk may not follow, or a trust refusal (CheckFolderTrust, then
  // CheckAccessListOf but for a sticky folder above the tree); the
  // path of the failure is that of the component at fault. *this is
  // closed first.
  bool OpenPath(std::string_view path, FileError* failure,
                FolderPlace lastPlace = FolderPlace::kInTree);

  // Opens the folder name, one component, below this one as *child: never
  // through a symbolic link, and trusted as kInTree. Returns false with
  // *failure set as OpenPath.
  bool OpenChild(std::string_view name, TreeFolder* child, FileError* failure) const;

  // Opens the file name in this folder with flags (O_RDONLY, or O_WRONLY
  // with O_CREAT and so on) as OpenRegularFileAt does (common/
  // regular_file.h): never through a link, without blocking, a regular file
  // only. An existing file must also pass CheckTreeFileShape. Returns the
  // descriptor, or -1 with *failure set (the path PathOf(name)).
  int OpenFile(std::string_view name, int flags, FileError* failure, mode_t mode = 0) const;

  // When name in the folder is a regular file, whether it passes
  // CheckTreeFileShape: true, or false with *failure set (path PathOf(name)).
  // A name that is missing or stands for something else passes, for the
  // open or the replacement to report as they do. For a run's check before
  // it changes anything; the open checks the descriptor once more.
  bool CheckFileShape(std::string_view name, FileError* failure) const;

  // When a change will replace name in the folder: whether it is missing,
  // or a regular file reached without a link that passes
  // CheckTreeFileShape. Returns true, or false with *failure set (path
  // PathOf(name)): ELOOP for a link (kReasonLinkInTree), EINVAL for what is
  // no regular file (kReasonNotRegular), or the refusal of the shape.
  bool CheckReplaceable(std::string_view name, FileError* failure) const;

  // Opens the program name in the folder to be run: never through a link,
  // as an O_PATH descriptor (nothing of the file is read, and opening it
  // has no effect on what it is), trusted by CheckProgramTrust and
  // CheckAccessListOf on that descriptor. Returns the descriptor, which the
  // caller closes, or -1 with *failure set (path PathOf(name)) and the
  // error: ENOENT when there is none, ELOOP for a link
  // (kReasonLinkInTree), or a trust refusal.
  int OpenProgram(std::string_view name, FileError* failure) const;

  // The status of name in the folder, not following a link: 0, or the error
  // number of fstatat.
  int Stat(std::string_view name, struct stat* st) const;

  // Flushes the folder's entries to disk, so that a rename into it is not
  // undone by a power loss. Returns 0 or the error number.
  int Sync() const;

  void Close();

 private:
  int fd_ = -1;
  PathText path_;
};

// Splits path into the folder that holds its last component and that
// component, and opens the folder with TreeFolder::OpenPath ("." for a
// path without a slash) as FolderPlace::kHoldsNamedFile. A path that is
// empty fails with ENOENT, one that ends in "/", "." or ".." with EISDIR.
// On success *name points into path.
bool OpenFolderOf(std::string_view path, TreeFolder* folder, std::string_view* name,
                  FileError* failure);

// The folders of one model's tree, reached from the driver root and held
// open for the whole run, and the files in them. The driver root is opened
// with TreeFolder::OpenPath, every folder below it with OpenChild, so no
// link from the driver root down is followed.
class ModelFolders {
 public:
  ModelFolders() = default;
  ~ModelFolders();
  ModelFolders(const ModelFolders&) = delete;
  ModelFolders& operator=(const ModelFolders&) = delete;

  // Opens the driver root (ending in "/" or not) and the model folder below
  // it. Returns false with *failure set as OpenPath: ENOENT (or ENOTDIR)
  // with the model folder's path when the model is not installed.
  bool Open(std::string_view driverRoot, std::string_view model, FileError* failure);

  std::string_view model() const { return model_.view(); }

  // The folder, opened at its first use from its parent folder (which is
  // opened first when it is not yet). Returns nullptr with *failure set as
  // OpenChild; Open must have succeeded.
  const TreeFolder* Get(ModelFolder which, FileError* failure);

  // The path of a folder or file of the tree as messages show it, whether
  // it is open or not: "<root><model>/inf/kx<model>func".
  PathText PathOf(ModelFolder folder) const;
  PathText PathOf(TreeFile file) const;
  PathText PathOf(ModelFolder folder, std::string_view name) const;
  TreeFileName NameOf(TreeFile file) const { return TreeFileNameOf(model(), file); }

  // TreeFolder::CheckFileShape of name in folder; false with *failure set
  // also when the folder cannot be opened (as Get).
  bool CheckFile(ModelFolder folder, std::string_view name, FileError* failure);
  bool CheckFile(TreeFile file, FileError* failure) {
    return CheckFile(TreeFileFolder(file), NameOf(file).view(), failure);
  }

  // TreeFolder::CheckReplaceable of name in folder, for a file a change will
  // replace; false with *failure set also when the folder cannot be opened.
  bool CheckReplaceable(ModelFolder folder, std::string_view name, FileError* failure);
  bool CheckReplaceable(TreeFile file, FileError* failure) {
    return CheckReplaceable(TreeFileFolder(file), NameOf(file).view(), failure);
  }

  // The model's companion program, opened from lpd/ by
  // TreeFolder::OpenProgram at the first call and held until the folders
  // go: what was checked is what a run starts, however often, whatever is
  // renamed meanwhile. Returns the descriptor, or -1 with *failure set; a
  // failed open is tried again at the next call.
  int Companion(FileError* failure);

 private:
  TreeFolder root_;
  PathText rootPath_;  // as the caller spelt it, for messages
  PathBuffer<kMaxModelLength + 1> model_;
  TreeFolder folders_[kModelFolderCount];
  int companion_ = -1;
};

#endif  // KX_COMMON_TREE_FOLDER_H_
