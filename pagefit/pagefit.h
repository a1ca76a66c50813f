// The page-size helper's run: everything main() does, callable in-process.
#ifndef KX_PAGEFIT_PAGEFIT_H_
#define KX_PAGEFIT_PAGEFIT_H_

#include <cstdio>

// Answers a filter script's ten arguments on out (or with one error line on
// err). Returns the process exit status, which is always 0.
//
// argv[6] is a length in printer dots (300 per inch, read like strtod, 0 when
// no number); argv[7] the command to name; argv[8] and argv[9] the job file
// and the result file; argv[10] the file whose leading run of lines holding
// "PageSize" gives the page size, the last of them counting. With a size
// (width or height in its first "[...]" not 0) the answer is
// "PSCOMMAND=<argv[7]>\nCMDARGV=-w<w> -h<h> 1:0@1.0(-0.060000in,<shift>in)
// <argv[8]> <argv[9]>\n", otherwise "PSCOMMAND=cp\nCMDARGV=-f <argv[8]>
// <argv[9]>\n", and it is written whole, whatever its length.
//
// Only the first MiB of the file is read; a longer file is answered as if
// it ended there.
//
// Failures: with other than ten arguments nothing is written. When the file
// cannot be opened or read (it must be a regular file, and a symbolic link
// to one is not followed), "ERROR:pagefit terminates.\n" goes to err and
// nothing to out; when the answer cannot be written to out, the same line
// goes to err.
int RunPagefit(int argc, char* const argv[], FILE* out, FILE* err);

#endif  // KX_PAGEFIT_PAGEFIT_H_
