// The reader of a model's settings file: one section named after the model
// with key=value lines, read leniently into the option table, and the
// settlement of a media size that names a user-defined label format.
#ifndef KX_OPTCONF_RC_FILE_READER_H_
#define KX_OPTCONF_RC_FILE_READER_H_

#include <cstdio>

#include "optconf/kxfiletool.h"

// Reads the settings file at pszPath into pRcInfo: the section name becomes
// model, numeric values are stored and choices selected without the checks
// of the command line. A MediaSize value that names no standard choice
// leaves MediaSize with no current choice and is kept in customMediaValue
// (left empty when it is longer than that field holds, so that it matches
// no label format). Returns 0; ERR_CANNOT_OPEN_FILE when the file cannot be
// opened or read; ERR_INVALID_PRINTER_NAME when a setting line comes before
// the section header, a second header follows, or the section name is empty
// or longer than 31 characters. Errors are reported on err; what was read
// up to an error stays in the table.
int LoadRcFile(const char* pszPath, RcInfo* pRcInfo, FILE* err);

// Settles the current MediaSize after LoadRcFile: a standard choice stays;
// otherwise the label format whose identifier equals customMediaValue
// becomes pList's selected entry, and when none does (or the value is
// empty) MediaSize falls back to the standard choice "50x30".
void ResolveMediaSize(RcInfo* pRcInfo, CustomMediaList* pList);

#endif  // KX_OPTCONF_RC_FILE_READER_H_
