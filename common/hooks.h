// Trace and debug-print hooks of both administration tools, and the debug
// log that diagnostic builds (KX_DIAGNOSTICS) route them to. In an ordinary
// build both hooks compile to nothing.
#ifndef KX_COMMON_HOOKS_H_
#define KX_COMMON_HOOKS_H_

#include <cstdarg>
#include <cstdio>

// The fixed log file of diagnostic builds.
inline constexpr const char kDebugLogPath[] = "/tmp/kxinkjet_lprng_debuglog.txt";

// The reason a debug log that is there but may not be written is named
// with (FileError::reason).
inline constexpr char kReasonDebugLogRefused[] =
    "is no regular file of the running user with one name; going on without the debug log";

// Appends one printf-style message to the debug log and returns the number
// of characters written. On first use the log is opened for appending,
// created readable and writable by its owner only, never through a symbolic
// link, and used only when it is a regular file that the running user owns
// and that has no other name: a root run must not append its trace to
// another user's file. When something else is there (a link, a FIFO, a
// device, a folder, another user's file, a second name of a file), one line
// "<program>: <path>: <kReasonDebugLogRefused>" goes to standard error and
// the run goes on without the log (every call then returns 0). When the log
// cannot be opened at all (no such folder), prints
// "\n!!! log file open error.!!! [<path>]\n" to standard output and ends the
// process with status 1; when a message cannot be written, prints
// "\n!!! log file write error.!!! [<path>]\n" and ends with status 1.
[[gnu::format(printf, 1, 2)]] int DebugLog(const char* format, ...);

// A debug log between calls: the open stream, or none yet, or refused.
struct DebugLogState {
  FILE* stream = nullptr;
  bool refused = false;
};

// DebugLog on a log of the caller's choosing, kept in *state between calls;
// the refusal is told on notices, as by program. For tests; DebugLog uses
// the fixed path, standard error and the program's own name.
[[gnu::format(printf, 5, 0)]] int DebugLogTo(const char* path, DebugLogState* state, FILE* notices,
                                             const char* program, const char* format, va_list args);

#ifdef KX_DIAGNOSTICS
void TraceHook(const char* sourceFile, const char* function);
#define KX_TRACE(sourceFile, function) TraceHook(sourceFile, function)
#define KX_DEBUG_PRINT(...) DebugLog(__VA_ARGS__)
#else
#define KX_TRACE(sourceFile, function) ((void)0)
#define KX_DEBUG_PRINT(...) 0
#endif

#endif  // KX_COMMON_HOOKS_H_
