// The tools' system calls on files, each in one place: opening a regular
// file, writing it fully, flushing a file or a folder to disk, and random
// bytes. Nothing here uses the C++ runtime library.
//
// The trees the tools work on may be writable by users other than the one
// who runs them, so a name in a tree may stand for anything: a FIFO or a
// device that blocks or answers without end, a folder, or a symbolic link
// to a file elsewhere whose contents would be copied into the tree and
// whose link would be replaced. Every such file is opened here, without
// blocking, never through a symbolic link, and is used only when the
// descriptor is that of a regular file.
//
// Which flushes happen when is what makes a change survive a crash
// (common/change_record.h, common/file_replace.h): SyncFile and SyncFolder
// are the only calls that flush, so every flush of the tools is made
// through them.
#ifndef KX_COMMON_REGULAR_FILE_H_
#define KX_COMMON_REGULAR_FILE_H_

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

// The longest line the tools take from a file, its line end included: far
// above any line they write, small enough to hold in memory. A longer line
// marks a damaged file, which a run refuses as it refuses a file it cannot
// read.
inline constexpr size_t kMaxLineLength = 1024 * 1024;

// The error number of a line longer than kMaxLineLength.
inline constexpr int kLineTooLongError = EFBIG;

// The largest file of a tree the tools read: 64 MiB holds over a million
// labels. A larger file is damaged or planted; it is refused from its size
// before a byte is read, so an oversized sparse file costs nothing, and a
// file that grows past it while it is read ends the reading
// (common/line_reader.h), so that memory stays bounded.
inline constexpr off_t kMaxTreeFileSize = 64 * 1024 * 1024;

// Opens path with flags (O_RDONLY, or O_RDWR with O_CREAT and O_APPEND and
// so on) and mode, adding O_NOFOLLOW, O_NONBLOCK, O_NOCTTY and O_CLOEXEC,
// and checks with fstat that the descriptor is that of a regular file.
// Returns the descriptor, or -1 with errno set: ELOOP for a symbolic link,
// EISDIR for a folder, EINVAL for a device or FIFO, or the error of the
// failed open (ENXIO for a socket). Non-blocking mode changes nothing for a
// regular file.
int OpenRegularFile(const char* path, int flags, mode_t mode = 0);

// OpenRegularFile with path relative to the folder open as folderFd.
int OpenRegularFileAt(int folderFd, const char* path, int flags, mode_t mode = 0);

// Writes all size bytes of data to fd, going on after partial writes and
// interruptions. Returns 0, or the error number of the failed write (EIO
// when the system accepted nothing without saying why).
int WriteFully(int fd, const char* data, size_t size);

// Flushes the file open as fd, its data and its metadata, to disk. Returns
// 0 or the error number.
int SyncFile(int fd);

// Flushes the folder open as folderFd (an O_PATH descriptor will do: the
// folder is opened again through it, which no rename can swap) to disk, so
// that the names made and renamed in it are durable. Returns 0 or the
// error number.
int SyncFolder(int folderFd);

// Renames from to to, both in the folder open as folderFd, only when no
// file has the name to (EEXIST when one has). Where the file system cannot
// rename so, a plain rename does, which never leaves the file with two
// names on a crash: callers hold the model's lock in a folder that only
// root or the running user can write, so nothing comes under that name
// meanwhile. Returns 0 or the error number.
int RenameWithoutReplacing(int folderFd, const char* from, const char* to);

// Fills size bytes at out from the system's random source; where it has
// none to give without blocking, from the clock, the process number and
// where the stack lies, which still differ from run to run.
void RandomBytes(void* out, size_t size);

// An open file descriptor, closed when it goes; -1 stands for none.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

#endif  // KX_COMMON_REGULAR_FILE_H_
