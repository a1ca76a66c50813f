// The page-size helper's run: everything main() does, callable in-process.
#ifndef KX_PAGEFIT_PAGEFIT_H_
#define KX_PAGEFIT_PAGEFIT_H_

#include <cstdio>

// Answers a filter script's ten arguments on out (or with one error line on
// err). Returns the process exit status, which is always 0.
int RunPagefit(int argc, char* const argv[], FILE* out, FILE* err);

#endif  // KX_PAGEFIT_PAGEFIT_H_
