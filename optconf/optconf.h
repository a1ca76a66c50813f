// optconf's run: everything main() does, callable
// in-process.
#ifndef KX_OPTCONF_OPTCONF_H_
#define KX_OPTCONF_OPTCONF_H_

#include <cstdio>

// Runs the tool on argv (argv[0] the program name) against the model trees
// under driverRoot (ending in "/"). Usage goes to out, error messages to
// err. Returns the process exit status; a failed allocation ends the run
// with ERR_MEMORY_ALLOCATION, leaving no temporary file and the model's lock
// released.
int RunOptconf(int argc, char* const argv[], const char* driverRoot, FILE* out, FILE* err);

// RunOptconf with the longest wait, in milliseconds, for another run that
// holds the model's lock; RunOptconf waits kModelLockWaitMillis.
int RunOptconfWithLockWait(int argc, char* const argv[], const char* driverRoot, int lockWaitMillis,
                           FILE* out, FILE* err);

#endif  // KX_OPTCONF_OPTCONF_H_
