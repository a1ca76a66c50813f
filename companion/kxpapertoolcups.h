// The project's stand-in for a model's companion program kxpapertoolcups,
// which mediactl starts to register or remove a label format on
// the spooler side. It checks that it was given exactly one of the two
// argument lists the tool passes, and does nothing else.
#ifndef KX_COMPANION_KXPAPERTOOLCUPS_H_
#define KX_COMPANION_KXPAPERTOOLCUPS_H_

#include <cstdio>

// Accepts, after the program name, either the registration list
//   -P queue -n name -w W -h H -l L -t T -r R -b B -g G -S kind -m M -o O
//   -specid id -show 1
// (W, H and kind decimal integers, L to O numbers with two decimals, id
// "KxL" and twelve upper-case hexadecimal digits) or the removal list
//   -P queue -d name -show 1
// with the options in exactly that order and non-empty queue and name.
// Returns 0 for either, printing nothing. Otherwise prints to err what is
// wrong and the two forms, and returns 2.
int RunKxPaperToolCups(int argc, char* const argv[], FILE* err);

#endif  // KX_COMPANION_KXPAPERTOOLCUPS_H_
