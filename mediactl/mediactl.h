// mediactl's run: everything main() does, callable in-process.
#ifndef KX_MEDIACTL_MEDIACTL_H_
#define KX_MEDIACTL_MEDIACTL_H_

#include <cstdio>
#include <string>

// Runs the tool on argv (argv[0] the program name) against the model trees
// under driverRoot (ending in "/"). The help text, the margin error and the
// messages of a run go to out; the companion program inherits out and err
// as its standard output and standard error. Returns the process exit
// status: 0 for a run that did what was asked and for the help text asked
// for (the program name alone, or "--help"); 2 for a program name without
// a model and for a refused command line, which change nothing and write
// one line to err that says why; 255 when adding or removing fails. The
// command lines "--check" and "-P <printer> --repair" audit and repair the
// model's tree (mediactl/tree_audit.h) and return its statuses. A
// failed allocation ends the run with status 255 and the text of ENOMEM on
// out, leaving no temporary file.
int RunMediactl(int argc, char* const argv[], const std::string& driverRoot, FILE* out, FILE* err);

#endif  // KX_MEDIACTL_MEDIACTL_H_
