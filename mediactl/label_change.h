// One change of a model's label files: the labels it removes, by their
// identifiers, and the one label it registers, made in all files at once or
// in none (common/change_record.h). A registration that replaces a label of
// the same name is one change, so that no run that dies half-way can leave
// the earlier label gone and the new one missing.
//
// The files are the function, paper information, settings, imaging-area
// and paper-dimension files of the model's inf/ folder, each rewritten line
// by line into a temporary file beside it while nothing of the tree changes;
// only when all of them are written and flushed is the change committed.
#ifndef KX_MEDIACTL_LABEL_CHANGE_H_
#define KX_MEDIACTL_LABEL_CHANGE_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/change_record.h"
#include "common/file_error.h"
#include "common/tree_folder.h"

// The label a change registers: the lines it gets in each file.
struct LabelRegistration {
  std::string entryLine;           // function file, after each "[CustomTape]" line
  std::string paperInfLine;        // appended to the paper information file
  std::string imagingAreaLine;     // appended to the imaging-area file
  std::string paperDimensionLine;  // appended to the paper-dimension file
};

struct LabelChange {
  // Every line that holds one of these identifiers is dropped, in the
  // settings file replaced by the standard media size line. Sorted and
  // without repeats (AddRemovedId keeps them so).
  std::vector<std::string> removedIds;
  // Every MediaSize line of the settings file (MediaSizeLineValue) is
  // replaced by the standard media size line.
  bool resetsMediaSize = false;
  bool registers = false;
  LabelRegistration registration;

  void AddRemovedId(std::string_view id);
  bool empty() const { return removedIds.empty() && !resetsMediaSize && !registers; }
};

// What CommitLabelChange did.
enum class ChangeResult {
  kCommitted,
  // The registration found no "[CustomTape]" line in the function file to
  // list the label after: nothing is committed.
  kNotListed,
  kFailed,  // a file could not be read, written or replaced: *failure
};

// Prepares every file the change touches (all five when it removes a label,
// the four label files when it only registers one) and commits them
// together. On kFailed, *failure names the file and the error, and, when
// *decided is false, every file is as it was and no temporary file is left;
// when it is true, the change was decided and the next run finishes it.
// An empty change commits nothing.
ChangeResult CommitLabelChange(const LabelChange& change, ModelFolders* folders, FileError* failure,
                               bool* decided = nullptr);

// Whether line of the settings file sets the media size, as optconf reads
// it: blanks and tabs aside, not a comment, the key before the first "="
// is kMediaSizeKey. Sets *value (when not null) to what follows the "=",
// blanks, tabs and the line end taken out.
bool MediaSizeLineValue(std::string_view line, std::string* value = nullptr);

// Whether line contains one of the sorted identifiers, byte for byte.
bool HoldsAnyId(std::string_view line, const std::vector<std::string>& sortedIds);

#endif  // KX_MEDIACTL_LABEL_CHANGE_H_
