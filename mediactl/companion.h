// Starting the model's companion program, which registers and removes label
// formats on the spooler side: directly with an argument vector, no shell,
// sharing the tool's output streams, and waiting for it to end.
#ifndef KX_MEDIACTL_COMPANION_H_
#define KX_MEDIACTL_COMPANION_H_

#include <cstdio>
#include <string>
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

// Runs the program at args[0] with args as its argument vector (args[0]
// included) and the caller's environment. What out and err hold is flushed
// first; the program writes its standard output and standard error to the
// descriptors of out and err (for a stream without a descriptor, to the
// process's own). Waits for the program to end; SIGCHLD is at its default
// disposition meanwhile, whatever the process inherited, so that the exit
// status can be had. Returns true when it ran and exited normally with
// status 0; otherwise false with *failure (when not null) saying how it
// failed.
bool RunCompanion(const std::vector<std::string>& args, FILE* out, FILE* err,
                  CompanionFailure* failure);

// Whether the model's companion program may be run, as root runs it: the
// folders on its way were walked and trusted when folders was opened, and
// its own folder is now (common/tree_folder.h); the program must be a
// regular file owned by root or the running user that nobody else can write
// (CheckProgramTrust), and no symbolic link (ELOOP). A missing program
// passes, for its start to fail as it does. Returns true, or false with
// *failure set. The program is then started by its path, which nobody but
// root or the running user can change any more.
bool CompanionTrusted(ModelFolders* folders, FileError* failure);

#endif  // KX_MEDIACTL_COMPANION_H_
