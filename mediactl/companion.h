// Starting the model's companion program, which registers and removes label
// formats on the spooler side: directly with an argument vector, no shell,
// sharing the tool's output streams, and waiting for it to end.
#ifndef KX_MEDIACTL_COMPANION_H_
#define KX_MEDIACTL_COMPANION_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_error.h"
#include "common/tree_folder.h"

// Why a run of the companion program did not succeed. file.path is the
// program's; when it could not be started (or its end could not be waited
// for) file also has the error and the action kActionStart (kActionWait).
// Otherwise it ran and ended with exitStatus, not 0, or by signal.
struct CompanionFailure {
  FileError file;
  int exitStatus = 0;
  int signal = 0;
};

// Runs the program open as program (a descriptor of the file itself, an
// O_PATH one included: TreeFolder::OpenProgram) with args as its argument
// vector (args[0], the name it is given and the path its failures name,
// included) and the caller's environment: no path is looked up again, so
// what runs is what the descriptor was checked to be. A "#!" script gets a
// copy of the descriptor that stays open, for its interpreter to read it
// through /dev/fd. What out and err hold is flushed first; the program
// writes its standard output and standard error to the descriptors of out
// and err (for a stream without a descriptor, to the process's own). Waits
// for the program to end; SIGCHLD is at its default disposition meanwhile,
// whatever the process inherited, so that the exit status can be had.
// Returns true when it ran and exited normally with status 0; otherwise
// false with *failure (when not null) saying how it failed.
bool RunCompanion(int program, const std::vector<std::string>& args, FILE* out, FILE* err,
                  CompanionFailure* failure);

// RunCompanion of the model's companion program, the descriptor that
// ModelFolders::Companion holds; false with failure->file set (action
// kActionStart) when it cannot be opened or is not trusted (ENOENT when
// there is none).
bool RunCompanion(ModelFolders* folders, const std::vector<std::string>& args, FILE* out, FILE* err,
                  CompanionFailure* failure);

// Tells on err, in one line, how a run of the companion program failed:
//   "<program>: cannot start <path>: <reason>\n" (or another action),
//   "<program>: <path>: exited with status N\n",
//   "<program>: <path>: killed by signal N (SIG<name>)\n".
void ReportCompanionFailure(FILE* err, std::string_view program, const CompanionFailure& failure);

// Whether the model's companion program may be run, as root runs it: the
// folders on its way were walked and trusted when folders was opened, and
// its own folder is now (common/tree_folder.h); the program is opened once
// (ModelFolders::Companion), never through a symbolic link (ELOOP), and
// must be a regular file owned by root or the running user that nobody
// else can write, by its mode bits or an access list (CheckProgramTrust,
// CheckAccessListOf), checked on that descriptor, which every start of the
// run then uses. A missing program passes, for its start to fail as it
// does. Returns true, or false with *failure set.
bool CompanionTrusted(ModelFolders* folders, FileError* failure);

#endif  // KX_MEDIACTL_COMPANION_H_
