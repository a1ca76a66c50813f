// Trace and debug-print hooks of both administration tools, and the debug
// log that diagnostic builds (KX_DIAGNOSTICS) route them to. In an ordinary
// build both hooks compile to nothing.
#ifndef KX_COMMON_HOOKS_H_
#define KX_COMMON_HOOKS_H_

#include <cstdarg>
#include <cstdio>

// The fixed log file of diagnostic builds.
inline constexpr const char kDebugLogPath[] = "/tmp/kxinkjet_lprng_debuglog.txt";

// Appends one printf-style message to the debug log and returns the number
// of characters written. On first use the log is opened for appending,
// created readable and writable by its owner only, never through a symbolic
// link, and only when it is a regular file (common/regular_file.h). When it
// cannot be opened, prints
// "\n!!! log file open error.!!! [<path>]\n" to standard output and ends the
// process with status 1; when a message cannot be written, prints
// "\n!!! log file write error.!!! [<path>]\n" and ends with status 1.
[[gnu::format(printf, 1, 2)]] int DebugLog(const char* format, ...);

// DebugLog on a log of the caller's choosing, kept open in *stream between
// calls (nullptr before the first). For tests; DebugLog uses the fixed path.
[[gnu::format(printf, 3, 0)]] int DebugLogTo(const char* path, FILE** stream, const char* format,
                                             va_list args);

#ifdef KX_DIAGNOSTICS
void TraceHook(const char* sourceFile, const char* function);
#define KX_TRACE(sourceFile, function) TraceHook(sourceFile, function)
#define KX_DEBUG_PRINT(...) DebugLog(__VA_ARGS__)
#else
#define KX_TRACE(sourceFile, function) ((void)0)
#define KX_DEBUG_PRINT(...) 0
#endif

#endif  // KX_COMMON_HOOKS_H_
