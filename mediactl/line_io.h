// The paper size tool's line reader, through which it reads every text file
// of a model's tree. Lines are read whole, however long, so that a line is
// copied unchanged and matched as one.
#ifndef KX_MEDIACTL_LINE_IO_H_
#define KX_MEDIACTL_LINE_IO_H_

#include <cstddef>
#include <cstdio>
#include <string>

// Reads one line from in into *line (replacing its contents), byte by byte
// up to and including the line end "\n". A last line without a line end is
// delivered as it is. Returns the number of bytes read; 0 at the end of the
// stream or on a read error, which ferror(in) then tells apart (errno set by
// the failing read). A read error after some bytes delivers those bytes; the
// next call returns 0.
size_t fread_line_string(std::string* line, FILE* in);

#endif  // KX_MEDIACTL_LINE_IO_H_
