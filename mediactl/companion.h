// Starting the model's companion program, which registers and removes label
// formats on the spooler side: directly with an argument vector, no shell,
// sharing the tool's output streams, and waiting for it to end.
#ifndef KX_MEDIACTL_COMPANION_H_
#define KX_MEDIACTL_COMPANION_H_

#include <cstdio>
#include <string>
#include <vector>

enum CompanionResult {
  kCompanionSucceeded = 0,    // ran and exited normally with status 0
  kCompanionNotStarted = -1,  // could not be started; errno says why
  kCompanionKilled = -2,      // ended by a signal
  kCompanionFailed = -3,      // exited with a status other than 0
};

// Runs the program at args[0] with args as its argument vector (args[0]
// included) and the caller's environment. What out and err hold is flushed
// first; the program writes its standard output and standard error to the
// descriptors of out and err (for a stream without a descriptor, to the
// process's own). Waits for the program to end; SIGCHLD is at its default
// disposition meanwhile, whatever the process inherited, so that the exit
// status can be had.
CompanionResult RunCompanion(const std::vector<std::string>& args, FILE* out, FILE* err);

#endif  // KX_MEDIACTL_COMPANION_H_
