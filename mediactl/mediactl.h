// The paper size tool's run: everything main() does, callable in-process.
#ifndef KX_MEDIACTL_MEDIACTL_H_
#define KX_MEDIACTL_MEDIACTL_H_

#include <cstdio>
#include <string>

// Runs the tool on argv (argv[0] the program name) against the model trees
// under driverRoot (ending in "/"). Every message, help text included, goes
// to out; the companion program inherits out and err as its standard output
// and standard error. Returns the process exit status; a failed allocation
// ends the run with status 255 and the text of ENOMEM on out, leaving no
// temporary file.
int RunMediactl(int argc, char* const argv[], const std::string& driverRoot, FILE* out, FILE* err);

#endif  // KX_MEDIACTL_MEDIACTL_H_
