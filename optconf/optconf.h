// optconf's run: everything main() does, callable
// in-process.
#ifndef KX_OPTCONF_OPTCONF_H_
#define KX_OPTCONF_OPTCONF_H_

#include <cstdio>

#include "common/model_lock.h"

// Runs the tool on argv (argv[0] the program name) against the model trees
// under driverRoot (ending in "/"). Usage goes to out, error messages to
// err. Returns the process exit status; a failed allocation ends the run
// with kMemoryAllocationFailed, leaving no temporary file and the model's lock
// released. lockWaitMillis is the longest wait, in milliseconds, for
// another run that holds the model's lock; tests shorten it.
int RunOptconf(int argc, char* const argv[], const char* driverRoot, FILE* out, FILE* err,
               int lockWaitMillis = kModelLockWaitMillis);

#endif  // KX_OPTCONF_OPTCONF_H_
