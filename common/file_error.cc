// Wording of file failures, and texts from the tree made safe to show.
#include "common/file_error.h"

#include <cstring>

bool Fail(FileError* failure, std::string_view path, int error, const char* reason,
          const char* action) {
  if (failure != nullptr) {
    failure->path.AssignCut(path);
    failure->error = error;
    failure->reason = reason;
    failure->action = action;
  }
  return false;
}

std::string_view ProgramDisplayName(const char* argv0) {
  if (argv0 == nullptr) return {};
  const char* slash = strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

void PutShown(FILE* stream, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      fwrite(text.data() + start, 1, i - start, stream);
      fputc('?', stream);
      start = i + 1;
    }
  }
  fwrite(text.data() + start, 1, text.size() - start, stream);
}

const char* FileErrorReason(const FileError& failure) {
  return failure.reason != nullptr ? failure.reason : strerror(failure.error);
}

void ReportFileError(FILE* stream, std::string_view program, const FileError& failure,
                     const char* action) {
  PutShown(stream, program);
  fputs(": ", stream);
  if (action == nullptr) action = failure.action;
  if (action != nullptr) {
    fputs(action, stream);
    fputc(' ', stream);
  }
  PutShown(stream, failure.path.view());
  fprintf(stream, ": %s\n", FileErrorReason(failure));
}
