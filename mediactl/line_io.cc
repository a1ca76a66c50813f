// Byte-wise line reader and exact-count writer of the paper size tool.
#include "mediactl/line_io.h"

#include "common/hooks.h"

size_t fread_line_string(std::string* line, FILE* in) {
  KX_TRACE("paper_size_tool", "fread_line_string");
  line->clear();
  int c;
  while ((c = getc(in)) != EOF) {
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return line->size();
}

size_t fwrite_line_string(const char* buffer, size_t count, FILE* out) {
  KX_TRACE("paper_size_tool", "fwrite_line_string");
  size_t done = 0;
  while (done < count) {
    // fwrite() falls short only on an error, and a stream in error accepts
    // nothing more, so a short write ends the attempt instead of retrying.
    size_t n = fwrite(buffer + done, 1, count - done, out);
    done += n;
    if (n == 0 || ferror(out)) break;
  }
  return done;
}
