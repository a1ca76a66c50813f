// A model's settings file: one section named after the model with
// key=value lines. The reader takes it leniently into the option table and
// settles a media size that names a user-defined label format; the writer
// puts the table back in its normal form, the header and one line per
// setting in table order, so that the settings file always exists, old or
// new.
#ifndef KX_OPTCONF_RC_FILE_H_
#define KX_OPTCONF_RC_FILE_H_

#include <cstdio>
#include <string_view>

#include "common/file_error.h"
#include "common/tree_folder.h"
#include "optconf/kxfiletool.h"

// Reads the settings file name in folder (common/tree_folder.h), shown in
// messages as path, into rcInfo: the section name becomes
// model, numeric values are stored and choices selected without the checks
// of the command line. A MediaSize value that names no standard choice
// leaves MediaSize with no current choice and is kept in customMediaValue
// (left empty when it is longer than that field holds, so that it matches
// no label format). Returns 0; kCannotOpenFile when the file cannot be
// opened or read: a symbolic link, folder, device, FIFO or socket is refused
// (common/regular_file.h), and so is a file with a second hard link or larger
// than kMaxTreeFileSize, and a line longer than kMaxLineLength, as a damaged
// file; kInvalidPrinterName when a setting line comes before
// the section header, a second header follows, or the section name is empty
// or longer than 31 characters. Errors are reported on err; what was read
// up to an error stays in the table. With kCannotOpenFile, *failure
// (when not null) receives the path and the error number for the caller to
// tell.
int LoadRcFileAt(const TreeFolder& folder, std::string_view name, const char* path, RcInfo* rcInfo,
                 FILE* err, FileError* failure = nullptr);

// Settles the current MediaSize after LoadRcFileAt: a standard choice stays;
// otherwise the label format whose identifier equals customMediaValue
// becomes customMedia's selected entry, and when none does (or the value is
// empty) MediaSize falls back to the standard choice "50x30".
void ResolveMediaSize(RcInfo* rcInfo, CustomMediaList* customMedia);

// Rewrites the settings file name in folder, shown in messages as path,
// from the table. The old file stays under its own name, and a copy of it
// (with its mode) is put in place as "<path>.old", replacing an older one,
// before the new one is written beside it under a temporary name, flushed
// to disk, given the permissions 0666 and renamed over it; only then, the
// new file whole and durable, is the backup removed. Nothing else removes
// a backup: a run that dies meanwhile leaves it, and a run that finds the
// settings file missing puts it back (FinishAfterLock,
// common/label_files.h). Returns 0, or kCannotOpenFile, reported on err,
// when the backup cannot be made (with the backup path) or the new file
// cannot be created, written, flushed, closed or put in place (with the
// settings file path); then the settings file is as it was and no temporary
// file is left behind, but the backup made is. A file-size limit counts as
// a failed write. Only a regular file is replaced: a symbolic link (also
// one that "-rcfile" names) is never followed nor replaced, and fails as a
// file that cannot be opened (common/regular_file.h). With kCannotOpenFile,
// *failure (when not null) receives the path of the message and the error
// number for the caller to tell.
int SaveRcFileAt(const TreeFolder& folder, std::string_view name, const char* path,
                 const RcInfo* rcInfo, const CustomMediaList* customMedia, FILE* err,
                 FileError* failure = nullptr);

// Removes every blank and tab from line in place, keeping the order of the
// other characters (carriage returns stay): blanks carry no meaning in the
// settings and function files. Returns line.
char* RemoveBlanks(char* line);

#endif  // KX_OPTCONF_RC_FILE_H_
