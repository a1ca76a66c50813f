// Registration and removal of a label format in a model's tree. Both take
// the label by value and the folders of the model's tree (common/
// tree_folder.h), in which every file is read and replaced, and start the
// model's companion program with the streams out and err as its standard
// output and standard error.
//
// Neither takes the model's lock: the caller holds it (common/model_lock.h)
// for the whole run, from before the first file is read until the last one
// is replaced, so that runs on one model cannot interleave their rewrites.
//
// The files are rewritten one after the other, each replaced completely
// before the next is read, in an order that is part of the meaning: the
// function file, which lists the label for the print configuration tool and
// for a removal by name, comes first when a label is added and when it is
// removed, so that a run that stops half-way leaves a label that is either
// listed and removable or not listed at all.
#ifndef KX_MEDIACTL_LABEL_REGISTRATION_H_
#define KX_MEDIACTL_LABEL_REGISTRATION_H_

#include <cstdio>
#include <string>

#include "common/file_replace.h"
#include "common/model_table.h"
#include "common/tree_folder.h"
#include "mediactl/label_geometry.h"

// Result codes of AddLabel and RemoveLabel.
inline constexpr int kLabelDone = 0;
inline constexpr int kLabelNotFound = 1;     // RemoveLabel only
inline constexpr int kLabelFileFailed = -1;  // a file or its temporary copy failed; errno kept
inline constexpr int kLabelCompanionFailed = -2;
inline constexpr int kLabelNotListed = -3;  // AddLabel only: no "[CustomTape]" line

// Looks for the line "[CustomTape]" (anywhere in a line), after which the
// function file at funcFilePath lists the labels: kLineFound, kLineAbsent,
// kFileUnreadable or kFileDamaged (mediactl/label_lookup.h).
int FindCustomTapeSection(const std::string& funcFilePath);
// The same in the function file of folders' tree; a refused file is
// kFileDamaged with *failure set (mediactl/label_lookup.h).
int FindCustomTapeSection(ModelFolders* folders, FileError* failure = nullptr);

// Makes the label's identifier from one clock reading, runs the companion
// program with the new label, then registers the label in the function,
// paper information, imaging-area and paper-dimension files, in that order.
// Returns kLabelDone; kLabelNotListed when the function file was read and
// has no "[CustomTape]" line (companion not run, no file touched) or, found
// to have none when it was rewritten, has been rewritten unchanged (the
// other three untouched); kLabelCompanionFailed when the companion program
// could not be started, was killed or exited with a status other than 0 (no
// file touched); or kLabelFileFailed when the function file is damaged
// (companion not run, no file touched) or a file could not be rewritten
// (that file and the ones after it unchanged, the ones before it rewritten;
// errno kept, and *failure, when not null, says which file and why).
int AddLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out = stdout, FILE* err = stderr,
             FileError* failure = nullptr);

// Runs the companion program with a removal request, then finds the label's
// identifier by name and drops the lines that hold it from the function and
// paper information files, replaces them by "MediaSize=50x30" in the
// settings file, and drops them from the imaging-area and paper-dimension
// files, in that order. The identifier is looked up again in the paper
// information file, and that one is what the later files lose. A function
// file that was read and no longer names the label (a removal stopped after
// rewriting it) is left as it is, and the removal goes on with the paper
// information file. Returns kLabelDone; kLabelNotFound when the name is in
// neither file, or the function file cannot be read (no file touched), or,
// after the function file was rewritten, the name is not in the paper
// information file (the rest untouched); kLabelCompanionFailed (nothing
// looked up, no file touched); or kLabelFileFailed when a file could not be
// read for the lookup (a damaged file, label_lookup.h) or rewritten (that
// file and the ones after it unchanged; errno is that of
// the failed call, for the caller's message, and *failure, when not null,
// says which file and why).
int RemoveLabel(LabelGeometry geometry, ModelFolders* folders, FILE* out = stdout,
                FILE* err = stderr, FileError* failure = nullptr);

#endif  // KX_MEDIACTL_LABEL_REGISTRATION_H_
