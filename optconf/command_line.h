// The switch/value pairs of optconf's command line:
// which settings file they name, and their application to the table.
#ifndef KX_OPTCONF_COMMAND_LINE_H_
#define KX_OPTCONF_COMMAND_LINE_H_

#include <cstdio>

#include "optconf/kxfiletool.h"

// The switch that names another settings file; it is not a setting.
inline constexpr char kRcFileSwitch[] = "-rcfile";

// The one switch that may follow "-P <queue>" alone: the listing of a run
// with "-P <queue>" only, for a caller that must change nothing (the shell's
// completion): it takes no lock and finishes no change that a run which
// died left, but reads the files as they are and says so on standard
// error, as a run that may not change the tree does.
inline constexpr char kListSwitch[] = "-list";

// The settings file a run reads and rewrites: the value of the last
// "-rcfile" pair of argv (switches at positions 3, 5, ...), or defaultPath.
const char* SettingsFilePath(int argc, char* const argv[], const char* defaultPath);

// Applies the pairs of argv from positions 3 and 4 on, in order, with the
// range and allowed checks; "-rcfile" pairs are passed over. A MediaSize
// value that is no standard token selects the label format of that name in
// customMedia. Returns 0, or at the first failing pair reports it on err
// and returns kInvalidOption (no such switch, token or label format),
// kProhibitedItem or kOutOfRange. The report is the numbered message with
// the switch and value as subject, then one line that says what is
// accepted: "<program>: <switch> <value>: <what>", <program> from argv[0]
// as the file errors show it; the choices the function file allows, the
// range, or for a media size no label has, the listing to run (argv[2] its
// printer name), never the labels themselves.
int ApplyCommandParameters(int argc, char* const argv[], RcInfo* rcInfo,
                           CustomMediaList* customMedia, FILE* err);

// For a command line that is not "-P <printer>" and pairs (argc > 1): the
// line that follows its numbered message and says what was wrong and what
// is accepted. argv[1] other than "-P" (or "-P" alone) is named with what
// follows it; otherwise the last argument is a switch without its value,
// or no switch at all.
void ReportCommandForm(int argc, char* const argv[], const RcInfo* rcInfo, FILE* err);

#endif  // KX_OPTCONF_COMMAND_LINE_H_
