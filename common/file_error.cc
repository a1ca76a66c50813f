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
  // Building a string_view from a null pointer is undefined, so null yields an empty name.
  if (argv0 == nullptr) return {};
  const char* slash = strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the character text begins with (1 to 4 bytes; text is not
// empty), and in *asIs whether it may be shown as it is. A byte that begins
// no valid UTF-8 character is a character of one byte of its own.
size_t FirstCharacter(std::string_view text, bool* asIs) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  *asIs = false;
  if (lead < 0x80) {
    *asIs = lead >= 0x20 && lead != 0x7F;
    return 1;
  }
  // The length of the sequence, and the range of its second byte: the
  // narrower ranges leave out overlong forms, surrogates and values past
  // U+10FFFF (RFC 3629).
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 1;
  }
  // U+0080-U+009F, the C1 controls.
  *asIs = !(lead == 0xC2 && byte(1) <= 0x9F);
  return length;
}

}  // namespace

size_t CopyShown(std::string_view text, char* out) {
  char* const start = out;
  size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII, what nearly every name is made of, goes as it is
    // without the full reading of a character.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      *out++ = text[i++];
      continue;
    }
    bool asIs = false;
    // Not substr: its range check would bring the C++ runtime into
    // programs built without it.
    const size_t length = FirstCharacter({text.data() + i, text.size() - i}, &asIs);
    if (asIs) {
      for (size_t k = 0; k < length; ++k) *out++ = text[i + k];
    } else {
      *out++ = '?';
    }
    i += length;
  }
  return static_cast<size_t>(out - start);
}

void PutShown(FILE* stream, std::string_view text) {
  // In pieces that end before a character, never inside one.
  constexpr size_t kPiece = 1024;
  char shown[kPiece];
  while (!text.empty()) {
    size_t end = text.size();
    if (end > kPiece) {
      end = kPiece;
      for (int back = 0; back < 3 && IsContinuation(static_cast<unsigned char>(text[end]));
           ++back) {
        --end;
      }
    }
    fwrite(shown, 1, CopyShown({text.data(), end}, shown), stream);
    text.remove_prefix(end);
  }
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
