// Lookup of a label's identifier by the label's name.
#include "mediactl/label_lookup.h"

#include <cstdio>

#include "common/hooks.h"
#include "common/label_entry.h"
#include "mediactl/line_io.h"

int Lookup_Label(const std::string& path, std::string_view labelName, std::string* id) {
  KX_TRACE("paper_size_tool", "Lookup_Label");
  FILE* in = fopen(path.c_str(), "r");
  if (in == nullptr) return 0;
  int found = 0;
  std::string line;
  while (fread_line_string(&line, in) > 0) {
    size_t tag = MatchNamedEntry(line, labelName);
    if (tag != std::string_view::npos) {
      id->assign(line, tag, kLabelIdLength);
      found = 1;
      break;
    }
  }
  fclose(in);
  return found;
}
