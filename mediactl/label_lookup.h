// Finding a label's identifier by the label's name in one text file of a
// model's tree (common/label_entry.h gives the entry's layout), and finding
// a line in such a file.
#ifndef KX_MEDIACTL_LABEL_LOOKUP_H_
#define KX_MEDIACTL_LABEL_LOOKUP_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_error.h"
#include "common/tree_folder.h"

// Results of FindLineAt and FindLabelIdsAt.
inline constexpr int kLineFound = 1;
inline constexpr int kLineAbsent = 0;       // the whole file was read
inline constexpr int kFileUnreadable = -1;  // it could not be opened
inline constexpr int kFileDamaged = -2;     // reading it failed, or it was refused

// Reads the text file name in folder (common/tree_folder.h) line by line,
// each line with its line end, until matches(line) holds: kLineFound then,
// kLineAbsent when no line of the file matches, kFileUnreadable when the
// file cannot be opened (as OpenRegularFileAt, common/regular_file.h, opens
// it: a link, folder, device, FIFO or socket is not), kFileDamaged when
// reading fails or meets a line longer than kMaxLineLength before a match
// (error kLineTooLongError then), with *failure (when not null) saying which
// file and why. A file the tools refuse for its shape, one with a second
// hard link (EPERM) or larger than kMaxTreeFileSize (EFBIG), is a damaged
// file too.
int FindLineAt(const TreeFolder& folder, std::string_view name,
               const std::function<bool(std::string_view)>& matches, FileError* failure = nullptr);

// Every identifier of labelName in the text file name in folder, appended to
// *ids in the order of the lines; the whole file is read. Every line takes
// part, whatever it is, and holds at most one entry, the one at its first
// tag (MatchNamedEntry, common/label_entry.h). Returns kLineFound when there was one at least,
// otherwise kLineAbsent, kFileUnreadable or kFileDamaged (*failure set) as
// FindLineAt.
int FindLabelIdsAt(const TreeFolder& folder, std::string_view name, std::string_view labelName,
                   std::vector<std::string>* ids, FileError* failure = nullptr);

#endif  // KX_MEDIACTL_LABEL_LOOKUP_H_
