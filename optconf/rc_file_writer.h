// The writer of a model's settings file: the section header and one
// key=value line per setting in table order, put in place so that the
// settings file always exists, old or new.
#ifndef KX_OPTCONF_RC_FILE_WRITER_H_
#define KX_OPTCONF_RC_FILE_WRITER_H_

#include <cstdio>

#include "optconf/kxfiletool.h"

// Writes the line of setting index to stream: "key=number" for a numeric
// setting, "key=token" for a choice setting (for MediaSize the identifier
// of pList's selected entry when there is one), nothing for Language.
// Returns 0, or -1 when the write fails or the choice setting has no
// current choice to write.
int PutParamRcForm(FILE* stream, int index, const RcInfo* pRcInfo, const CustomMediaList* pList);

// Rewrites the settings file at pszPath from the table. The old file stays
// under its own name and, as "<path>.old", under the backup name while the
// new one is written beside it under a temporary name, flushed to disk,
// given the permissions 0666 and renamed over it; the backup is then
// removed. Returns 0, or ERR_CANNOT_OPEN_FILE, reported on err, when the
// backup cannot be made (with the backup path) or the new file cannot be
// created, written, flushed, closed or put in place (with the settings file
// path); then the settings file is as it was and neither the backup nor the
// temporary file is left behind. A file-size limit counts as a failed write.
int SaveRcFile(const char* pszPath, const RcInfo* pRcInfo, const CustomMediaList* pList, FILE* err);

#endif  // KX_OPTCONF_RC_FILE_WRITER_H_
