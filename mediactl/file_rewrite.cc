// The line-by-line rewrite of a model's text file.
#include "mediactl/file_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/hooks.h"
#include "common/line_reader.h"
#include "common/regular_file.h"

// Lines go from the reader's buffer through one output buffer kept from
// line to line into the replacement's buffer: nothing is allocated per
// line, and memory does not grow with the file.
bool PrepareRewrite(const TreeFolder& folder, std::string_view name, const LineEdit& edit,
                    std::string_view trailer, FileReplacement* replacement, FileError* failure) {
  KX_TRACE("mediactl", "PrepareRewrite");
  const FileDescriptor in(folder.OpenFile(name, O_RDONLY, failure));
  if (in.get() < 0) return false;
  if (!replacement->Begin(folder, name, failure)) return false;

  bool writtenEndsLine = true;  // nothing written yet
  LineReader reader(in.get(), LineRule::kWholeLines);
  std::string_view line;
  std::string output;
  while (reader.Next(&line)) {
    output.clear();
    edit(line, &output);
    if (!output.empty()) writtenEndsLine = output.back() == '\n';
    if (!replacement->Append(output, failure)) return false;
  }
  // A read error or a line too long ends the loop like the end of the file;
  // copying on would replace the file by a truncated one.
  if (reader.error() != 0) return Fail(failure, folder.PathOf(name).view(), reader.error());
  if (!trailer.empty()) {
    if (!writtenEndsLine && !replacement->Append("\n", failure)) return false;
    if (!replacement->Append(trailer, failure)) return false;
  }
  return replacement->Prepare(failure);
}
