// The loader of a model's function file: which choices the model allows,
// the range of each numeric setting, and the user-defined label formats
// registered by mediactl. optconf never writes this file.
#ifndef KX_OPTCONF_FUNC_FILE_H_
#define KX_OPTCONF_FUNC_FILE_H_

#include <cstdio>
#include <string_view>

#include "common/file_error.h"
#include "common/tree_folder.h"
#include "optconf/kxfiletool.h"

// Reads the whole function file name in folder (common/tree_folder.h),
// shown in messages as path: every line that carries a label
// identifier adds its label format to customMedia, wherever it stands; inside the
// section "[SelectionItem]" a choice list sets allowed flags and a range
// sets min and max. Malformed lines are ignored without a message. Returns
// 0, or kCannotOpenFile, reported on err with the path, when the file
// cannot be opened or read: a symbolic link, folder, device, FIFO or socket
// is refused (common/regular_file.h), and so is a file with a second hard
// link or larger than kMaxTreeFileSize, and a line longer than
// kMaxLineLength, as a damaged file; or kMemoryAllocationFailed, reported on
// err, when a label could not be kept for want of memory. With
// kCannotOpenFile, *failure (when not null) receives the path and the
// error number for the caller to tell.
int LoadFuncFileAt(const TreeFolder& folder, std::string_view name, const char* path,
                   RcInfo* rcInfo, CustomMediaList* customMedia, FILE* err,
                   FileError* failure = nullptr);

// Applies a range value ({"a~b"}) to numeric setting index: the smaller
// bound becomes min, the larger max. Changes nothing when the value is not a
// well-formed range or a bound lies outside the 16-bit signed range.
void EntrySelectRange(int index, const char* value, RcInfo* rcInfo);

// Applies a choice list value ({a,b,...}) to choice setting index: each item
// that equals a token allows that choice. A last item without its closing
// "}" is dropped. Flags are only ever set.
void EntrySelectList(int index, const char* value, RcInfo* rcInfo);

#endif  // KX_OPTCONF_FUNC_FILE_H_
