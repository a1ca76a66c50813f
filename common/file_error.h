// What failed in a file operation, and the one way the tools tell it to a
// person: a line on standard error naming the program, the file and the
// reason. A failure travels up from the failing call as a FileError, with
// the error number copied at once; the place that prints words it here.
#ifndef KX_COMMON_FILE_ERROR_H_
#define KX_COMMON_FILE_ERROR_H_

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "common/path_buffer.h"

struct FileError {
  PathText path;  // cut to its first PATH_MAX - 1 bytes when longer
  // The error number of the failing call; for a file the tools refuse on
  // their own (a link, a second hard link, a folder others can write, a file
  // too large), the nearest one: ELOOP, EPERM, EFBIG.
  int error = 0;
  // A fixed text that says what is wrong and how to mend it, shown in place
  // of the system's text for error; nullptr when the system's text says it.
  const char* reason = nullptr;
  // What could not be done to the file, set by the step that knows it (one
  // of the kAction... texts), shown before the path; nullptr for none.
  const char* action = nullptr;
};

// The actions of FileError.
inline constexpr char kActionWrite[] = "cannot write";
inline constexpr char kActionReplace[] = "cannot replace";
inline constexpr char kActionStart[] = "cannot start";
inline constexpr char kActionWait[] = "cannot wait for";
inline constexpr char kActionLock[] = "cannot lock";
inline constexpr char kActionRestore[] = "cannot restore";

// Sets *failure (when not null) to path, error, reason and the action and
// returns false, so a failing step can end with `return Fail(...)`.
bool Fail(FileError* failure, std::string_view path, int error, const char* reason = nullptr,
          const char* action = nullptr);

// The name a program gives itself in its messages: the last component of
// argv[0] ("mediactl_rx4410e" for "/usr/sbin/mediactl_rx4410e").
std::string_view ProgramDisplayName(const char* argv0);

// Copies text to out, which has room for text.size() bytes, with every
// character that could steer a terminal shown as one '?' (as `ls -q`
// does): the C0 controls 0x00-0x1F, DEL 0x7F, the C1 controls U+0080-U+009F
// (UTF-8 C2 80 to C2 9F; CSI is C2 9B), and every byte that does not belong
// to valid UTF-8 (a lone or cut sequence, an overlong form, a surrogate, a
// value past U+10FFFF). Valid UTF-8 text else passes unchanged. Texts read
// from a tree that others can write must not reach a terminal as escape
// sequences. Returns the number of bytes written, at most text.size().
size_t CopyShown(std::string_view text, char* out);

// Writes text to stream as CopyShown shows it.
void PutShown(FILE* stream, std::string_view text);

// The reason text of failure: its fixed reason, or strerror(error).
const char* FileErrorReason(const FileError& failure);

// Writes one line to stream:
//   "<program>: <path>: <reason>\n"
// or, with an action (action, or else failure's own: "cannot replace"),
//   "<program>: <action> <path>: <reason>\n"
// the path shown through PutShown.
void ReportFileError(FILE* stream, std::string_view program, const FileError& failure,
                     const char* action = nullptr);

#endif  // KX_COMMON_FILE_ERROR_H_
