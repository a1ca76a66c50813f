// Byte-wise line reader of the paper size tool.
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
