// A change to several files of one folder, made all at once or not at all,
// even when the run that makes it is killed or the machine loses power.
//
// A change first prepares every new file whole under a temporary name
// beside the file it replaces, and flushes it (FileReplacement::Prepare,
// common/file_replace.h). Then CommitChange flushes the folder, so that the
// temporaries' names are on disk, and decides the change in one step: a
// small record in the folder, the change record, names the temporaries and
// the files they replace, and is flushed to disk with the folder. Only then are
// the temporaries renamed over their files, the folder flushed once more and
// the record removed. The next run that takes the model's lock calls
// FinishPendingChange before anything else: a record it finds is the
// decision of a run that died, and is carried out (rolled forward) once it
// is flushed again, as that run may have died before the record was on
// disk; a record without its end line was never decided, and goes with its
// temporaries; temporaries without a record are left from a run that died
// while preparing, and go too.
//
// The change record (kChangeRecordName, mode 0600) is plain text:
//
//   kx-label-change 1
//   <file> <file>.kxnew-<token>
//   ...
//   end
//
// one line per file of the change, naming the file and the temporary that
// replaces it; the token is 16 lower-case hexadecimal digits, the same on
// every line of one change. Every line ends with a line feed and nothing
// follows "end". A record is read as hostile input, like every file of a
// tree: a regular file with one link, owned by root or the running user, of
// at most kMaxChangeRecordSize bytes, naming only files the caller lists
// and their temporaries, each once. Anything else is damaged: it is
// reported and left as it is, and nothing it names is renamed.
//
// Temporaries are named "<file>.kxnew-<token>" and only names of that form
// (and the one temporary of the tape records, kTapeRecordTemporary,
// common/model_table.h) are ever removed as leftovers, so that no file of
// an administrator's is taken for one. They are created exclusively; the token of a change is
// random, so that a record that comes back after a power loss, naming a
// change that was in fact finished, cannot take the temporaries of a later
// change for its own.
//
// Nothing here uses the C++ runtime library: optconf finishes changes too.
#ifndef KX_COMMON_CHANGE_RECORD_H_
#define KX_COMMON_CHANGE_RECORD_H_

#include <cstddef>
#include <string_view>

#include "common/file_error.h"
#include "common/path_buffer.h"
#include "common/tree_folder.h"

// The change record's name in the folder of the files it names.
inline constexpr char kChangeRecordName[] = "kxlabels.commit";
// Its first and last lines.
inline constexpr char kChangeRecordHeader[] = "kx-label-change 1\n";
inline constexpr char kChangeRecordEnd[] = "end\n";
// A record holds at most this many bytes: far more than five lines need.
inline constexpr size_t kMaxChangeRecordSize = 4096;
// Said of the change record by a run that cannot finish the change it
// stands for and reads the files as they are.
inline constexpr char kReasonChangeUnfinished[] =
    "names a change of the label files that is not finished; the files are read as they are "
    "until mediactl or optconf, run as root, finishes it";

// The most files one change replaces.
inline constexpr size_t kMaxChangeFiles = 8;

// What follows a file's name in the name of its temporary, before the token.
inline constexpr char kTemporaryMarker[] = ".kxnew-";
inline constexpr size_t kChangeTokenLength = 16;
// The longest file name a change or a temporary handles, and the longest
// temporary name.
inline constexpr size_t kMaxChangeFileName = 200;
using TemporaryName =
    PathBuffer<kMaxChangeFileName + sizeof kTemporaryMarker - 1 + kChangeTokenLength + 1>;

// The token of one change: kChangeTokenLength lower-case hexadecimal digits.
struct ChangeToken {
  char text[kChangeTokenLength + 1] = {};
  std::string_view view() const { return {text, kChangeTokenLength}; }
};

// A fresh token from the system's random source (or, where it has none to
// give, from the clock and the process number).
ChangeToken NewChangeToken();

// "<name>.kxnew-<token>"; empty when name is empty or longer than
// kMaxChangeFileName.
TemporaryName TemporaryNameOf(std::string_view name, const ChangeToken& token);

// Whether entry is the name of a temporary, and of which file: entry is
// "<file>.kxnew-" followed by kChangeTokenLength lower-case hexadecimal
// digits and nothing else, file not empty. Sets *file (when not null).
bool SplitTemporaryName(std::string_view entry, std::string_view* file);

// The files a change in one folder may replace: the names listed, and,
// when anyNameEndingIn is set, any name with that ending (the records of
// inf/customtape/, whose names are the labels').
struct ChangeFiles {
  const std::string_view* names = nullptr;
  size_t count = 0;
  const char* anyNameEndingIn = nullptr;

  bool Holds(std::string_view name) const;
};

// What a change record says: the token and the files, in the order in
// which they are renamed.
struct ChangeRecord {
  ChangeToken token;
  size_t count = 0;
  PathBuffer<kMaxChangeFileName + 1> files[kMaxChangeFiles];

  // Adds a file; false when the record is full or the name too long.
  bool Add(std::string_view file);
  TemporaryName TemporaryOf(size_t index) const {
    return TemporaryNameOf(files[index].view(), token);
  }
};

// Writes the text of record into buffer (size bytes) and returns its
// length, or 0 when it does not fit or the record names no file.
size_t FormatChangeRecord(const ChangeRecord& record, char* buffer, size_t size);

enum class RecordText {
  kComplete,    // a whole record: *record holds it
  kUnfinished,  // no end line, and every whole line before is right (zero
                // bytes after them are passed over): a record cut short, or
                // lost as zeros, while it was written, so never decided
  kDamaged,     // anything else; *reason says what is wrong
};

// Reads text as a change record whose files must be among files. Pure:
// looks at nothing but its arguments.
RecordText ParseChangeRecord(std::string_view text, const ChangeFiles& files, ChangeRecord* record,
                             const char** reason);

// What FinishPendingChange found.
enum class PendingChange {
  kNone,       // no record
  kFinished,   // a decided change, now carried out
  kAbandoned,  // a record never decided, removed with its temporaries
};

// Commits a prepared change in folder: every temporary the record names
// exists, is complete and flushed. Flushes the folder (the temporaries'
// names), writes the record and flushes it and the folder, renames each
// temporary over its file in the record's order, flushes the folder and
// removes the record. From the call on, the temporaries are the
// change's: on a failure before the record is on disk, the record and the
// temporaries are removed and every file is as it was; on a failure after
// it (a rename), the record and the temporaries not yet renamed stay for
// the next run to finish. Returns true, or false with *failure set (the
// path of the record or of the file whose rename failed) and, when not
// null, *decided saying which of the two it was.
bool CommitChange(const TreeFolder& folder, const ChangeRecord& record, FileError* failure,
                  bool* decided = nullptr);

// Whether the folder holds a change record (of any kind: a decided change,
// one never decided, or a damaged record).
bool ChangePending(const TreeFolder& folder);

// Reads the change record in folder, changing nothing, as
// FinishPendingChange reads it. Returns true with *kind, *record and
// *reason set as ParseChangeRecord sets them; false with *missing set when
// there is no record; or false with *failure set when it cannot be opened
// or read (the error of the call) or is refused: a link, folder or other
// file that is no regular file, one with a second link, owned by another
// user than root or the running user, or larger than kMaxChangeRecordSize
// (each with a reason that says to check the label files and remove it).
bool ReadChangeRecord(const TreeFolder& folder, const ChangeFiles& files, RecordText* kind,
                      ChangeRecord* record, const char** reason, bool* missing, FileError* failure);

// Finishes the change a run that died left in folder: carries out a
// decided change, or removes a record never decided with the temporaries
// it names. Returns true with *outcome set; false with *failure set when
// the record is damaged or no record of ours (it is then left as it is, and
// so are the temporaries), or when a rename fails (the record stays for a
// later run). Temporaries without a record are RemoveLeftoverTemporaries'.
bool FinishPendingChange(const TreeFolder& folder, const ChangeFiles& files, PendingChange* outcome,
                         FileError* failure);

// Removes every temporary of files in the folder (names as
// SplitTemporaryName reads them). Failures are passed over: a leftover
// temporary harms nothing, and the next run tries again.
void RemoveLeftoverTemporaries(const TreeFolder& folder, const ChangeFiles& files);

#endif  // KX_COMMON_CHANGE_RECORD_H_
