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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/change_record.h"
#include "common/file_error.h"
#include "common/file_replace.h"
#include "common/label_files.h"
#include "common/tree_folder.h"

// The label a change registers: its identifier and the lines it gets in
// each file.
struct LabelRegistration {
  std::string id;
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

// The reason a registration fails with when the label files hold every
// identifier its label could take.
inline constexpr char kReasonNoFreeId[] =
    "holds every identifier a new label of this name length and size can take; remove some of "
    "those labels first";

// The identifiers of one kind that the label files hold: those that share
// a new label's identifier up to its clock field (the tag, the name length,
// the width and the length) and so differ from it in that field alone, the
// last five hexadecimal digits. One bit for each value of the field, made
// at the first identifier of the kind.
class LabelIdsOfKind {
 public:
  // The kind of id; an empty id notes nothing.
  explicit LabelIdsOfKind(std::string_view id = {});

  // Notes id, 15 characters that stand at a tag, when it is of the kind.
  void Note(std::string_view id);
  bool Holds(std::string_view id) const;
  // Sets *id to the first identifier of the kind, from id's clock field on
  // and around, that is not noted, and returns true; false when all are.
  bool FreeLike(std::string* id) const;

 private:
  bool ofKind_ = false;
  uint64_t kindHead_ = 0;  // the kind's first eight characters
  uint16_t kindTail_ = 0;  // and its last two
  std::vector<uint64_t> held_;
};

// What preparing or committing a change did.
enum class ChangeResult {
  kDone,
  // The label files already hold the identifier the registration was to
  // take (LabelChangeFiles::FreeIdLike gives one they do not hold): nothing
  // is prepared or committed.
  kIdTaken,
  // The registration found no "[CustomTape]" line in the function file to
  // list the label after: nothing is prepared or committed.
  kNotListed,
  kFailed,  // a file could not be read, written or replaced: *failure
};

// A change of the label files made in two steps, so that a run can check
// and prepare everything before it is told whether to go on: Prepare
// writes every file the change touches whole under its temporary name
// beside the file and flushes it, while nothing of the tree changes;
// Commit then replaces them all at once (common/change_record.h). A change
// prepared and not committed removes its temporary files when it goes.
class LabelChangeFiles {
 public:
  LabelChangeFiles() = default;
  LabelChangeFiles(const LabelChangeFiles&) = delete;
  LabelChangeFiles& operator=(const LabelChangeFiles&) = delete;

  // Prepares the files change touches: all five when it removes a label,
  // the four label files when it only registers one; none for an empty
  // change. What an earlier call prepared goes first. Returns kDone;
  // kNotListed; or kFailed with *failure naming the file and the error, its
  // action kActionReplace.
  // Only on kDone are temporary files left, for Commit.
  ChangeResult Prepare(const LabelChange& change, ModelFolders* folders, FileError* failure);

  // Commits what Prepare prepared. Returns true; or false with *failure
  // set: the change record with kActionWrite, every file then as it was, or
  // after the change was decided the file whose rename failed with
  // kActionReplace, the next run then finishing the change.
  bool Commit(FileError* failure);

  // Removes what Prepare prepared, as going without Commit does.
  void Abandon();

  // After Prepare gave kIdTaken for a registration under id: sets *id to
  // the first identifier of the same name length and size, from id's clock
  // field on and around, that no line Prepare kept holds, and returns true;
  // false when the files hold every one.
  bool FreeIdLike(std::string* id) const { return idsOfKind_.FreeLike(id); }

 private:
  LabelIdsOfKind idsOfKind_;

  const TreeFolder* inf_ = nullptr;
  // An array, so that the replacements go in the reverse order of their
  // making, each putting back the signal disposition it found.
  std::unique_ptr<FileReplacement> replacements_[kLabelFileCount];
  ChangeRecord record_;
};

// Prepare and Commit of change in one: kDone once it is committed.
ChangeResult CommitLabelChange(const LabelChange& change, ModelFolders* folders,
                               FileError* failure);

// Whether line of the settings file sets the media size, as optconf reads
// it: blanks and tabs aside, not a comment, the key before the first "="
// is kMediaSizeKey. Sets *value (when not null) to what follows the "=",
// blanks, tabs and the line end taken out.
bool MediaSizeLineValue(std::string_view line, std::string* value = nullptr);

// Whether line contains one of the sorted identifiers, byte for byte. With
// kind, every 15 characters at a tag that it looks at before it knows go to
// kind->Note as well, so that one pass over the line serves both.
bool HoldsAnyId(std::string_view line, const std::vector<std::string>& sortedIds,
                LabelIdsOfKind* kind = nullptr);

#endif  // KX_MEDIACTL_LABEL_CHANGE_H_
