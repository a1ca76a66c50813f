// The audit of a model's tree as a whole: every label that stands in some
// of its files only, every line that cannot be read as a label's, and what
// runs that died or older tools left behind (mediactl --check); and the
// repair that makes such a tree whole again through one change of the label
// files (mediactl -P <printer> --repair).
//
// A finding is one line on standard output, its fields separated by tabs,
// the first the kind; names and other texts from the tree show their
// control bytes as '?' (common/file_error.h, PutShown). File fields are the
// names of the files in the model's inf/ folder ("customtape/<name>" for
// one in inf/customtape/), lists of them joined by ",". The forms, in the
// order a check lists them:
//
//   half-label <name> <identifier> <files that hold it> <files that lack it>
//   unlisted <identifier> <files>
//   duplicate-name <name>
//   duplicate-identifier <identifier>
//   unknown-media-size <value>
//   missing-record <name>
//   missing-file <file> [<copies beside it>]
//   leftover <file> <what it is>
//   pending-change
//   damaged-change-record
//   damaged-line <file> <line number>
//
// man/mediactl.8 tells what each means and how it is mended; scripts may
// rely on these forms.
#ifndef KX_MEDIACTL_TREE_AUDIT_H_
#define KX_MEDIACTL_TREE_AUDIT_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_error.h"
#include "common/model_table.h"
#include "common/tree_folder.h"

enum class FindingKind {
  kHalfLabel,
  kUnlisted,
  kDuplicateName,
  kDuplicateIdentifier,
  kUnknownMediaSize,
  kMissingRecord,
  kMissingFile,
  kLeftover,
  kPendingChange,
  kDamagedChangeRecord,
  kDamagedLine,
};

// The kind's first field ("half-label", ...).
const char* FindingKindName(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::vector<std::string> fields;  // after the kind, as read from the tree
  // For a half label or an unlisted identifier: its identifier, and the
  // name the companion program is told to remove: the one a file gives,
  // unless a label that stays has it or it holds a zero byte (empty
  // otherwise).
  std::string id;
  std::string name;
  // For a leftover: whether it is a temporary file of these tools, which
  // the step after taking the lock removes.
  bool ours = false;
};

// The finding's line without its line end, fields as read (not shown).
std::string FindingLine(const Finding& finding);
// Writes the finding's line to stream, after prefix (none, or "repaired\t"),
// control bytes of its fields shown as '?'.
void PrintFinding(FILE* stream, const Finding& finding, const char* prefix = "");

// Reads the five files of the model's tree (the function, paper
// information, settings, imaging-area and paper-dimension files), the
// names of inf/ and inf/customtape/ and the change record, changing
// nothing, and sets *findings to what is wrong, in the order above (within
// a kind, in the order of the files and their lines). A label file that is
// missing is read from its "<file>.$$$" when that is whole enough to be
// restored from (RunTreeRepair puts it back from there); without it,
// labels are not judged across the files. Linear in the size of the files.
// Returns false with *failure set when inf/ cannot be opened, or a file or
// folder cannot be read or is refused (common/tree_folder.h).
bool AuditTree(ModelFolders* folders, std::vector<Finding>* findings, FileError* failure);

// Whether the command line is one of the audit's, recognised as the whole
// line, as "--help" is: "--check", or "-P <printer> --repair" with a
// printer name of 1 to 2047 bytes (*printer set).
enum class AuditCommand { kNone, kCheck, kRepair };
AuditCommand ReadAuditCommand(int argc, char* const argv[], std::string* printer);

// mediactl --check for model: takes the model's lock when the run can open
// the lock file, without the steps that follow it (no change finished,
// nothing removed); when it cannot, reads the tree as it is and says so on
// err. Prints every finding on out. Returns 0 when there is none, 1 when
// there are, 255 after a reason on err when the tree cannot be read or the
// lock not had in time.
int RunTreeCheck(std::string_view driverRoot, const char* model, std::string_view program,
                 FILE* out, FILE* err);

// mediactl -P printer --repair for model: takes the lock, does the step
// that follows taking it, then makes every repair the audit allows as one
// change of the label files (mediactl/label_change.h), telling the
// companion program of each label removed whose name is known, before the
// change is committed; prints "repaired" and the finding's line for each,
// then audits again and prints what remains. Returns 0 when the tree is
// whole afterwards, 1 when findings remain, 255 after a reason on err when
// a step fails (the change is then whole or absent).
int RunTreeRepair(std::string_view driverRoot, const char* model, const std::string& printer,
                  std::string_view program, FILE* out, FILE* err);

#endif  // KX_MEDIACTL_TREE_AUDIT_H_
