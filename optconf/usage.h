// optconf's usage text: the heading that shows how to
// call it and, in full, its switches with their choices and ranges.
#ifndef KX_OPTCONF_USAGE_H_
#define KX_OPTCONF_USAGE_H_

#include <cstdio>

#include "optconf/kxfiletool.h"

// Prints the heading for programName and printerName (nullptr shows
// "[printer name]") to stream; with headerOnly other than 1 also the
// switches of settings 3 to 15 with every choice or the current range, the
// label formats of customMedia as further MediaSize choices, and "-rcfile". The
// names of the label formats come from the function file, which others may
// be able to write: what could steer a terminal in them (controls, C1
// controls, bytes that are not valid UTF-8) is shown as '?' (CopyShown).
// Changes nothing and returns 0; write errors are ignored.
int KxCaption(const char* programName, FILE* stream, const char* printerName, int headerOnly,
              const RcInfo* rcInfo, const CustomMediaList* customMedia);

// Prints, after the heading, how the two forms of a run are written and
// what each does, for programName: "-P queue" alone lists the settings
// with their choices. Returns 0; write errors are ignored.
int KxSynopsis(const char* programName, FILE* stream);

#endif  // KX_OPTCONF_USAGE_H_
