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
// customMedia. Returns 0, or at the first failing pair reports it on err with the
// switch and value as subject and returns kInvalidOption (no such
// switch, token or label format), kProhibitedItem or kOutOfRange.
int ApplyCommandParameters(int argc, char* const argv[], RcInfo* rcInfo,
                           CustomMediaList* customMedia, FILE* err);

#endif  // KX_OPTCONF_COMMAND_LINE_H_
