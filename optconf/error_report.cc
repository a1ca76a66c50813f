// The messages of optconf's error codes.
#include "optconf/error_report.h"

#include <cstdlib>
#include <cstring>

#include "common/file_error.h"

namespace {

// The message of a code that names its subject: "Error: ", the subject,
// then the rest. The subject may be a path into a tree others can write or
// a value given on the command line: it is shown, never obeyed, so its
// control bytes are written as '?' (common/file_error.h).
void PrintWithSubject(FILE* err, const char* subject, const char* rest) {
  fputs("Error: ", err);
  PutShown(err, subject);
  fputs(rest, err);
}

}  // namespace

int ReportError(FILE* err, int code, const char* pszSubject) {
  // Codes 6 to 8 always name a subject; a caller that has none gets an
  // empty one rather than undefined output.
  const char* subject = pszSubject != nullptr ? pszSubject : "";
  switch (code) {
    case ERR_CANNOT_OPEN_FILE:
      if (pszSubject != nullptr) {
        PrintWithSubject(err, subject, " :cannot open file !!\n");
      } else {
        fprintf(err, "Error: cannot open file !!\n");
      }
      break;
    case ERR_INVALID_OPTION:
      if (pszSubject != nullptr) {
        PrintWithSubject(err, subject, " :invalid option !!\n");
      } else {
        fprintf(err, "Error: invalid option !!\n");
      }
      break;
    case ERR_EXCEPTION:
      fprintf(err, "Error: exception handling !!\n");
      break;
    case ERR_SECTION_NOT_FOUND:
      fprintf(err, "Error: section not found !!\n");
      break;
    case ERR_INVALID_PRINTER_NAME:
      fprintf(err, "Error: invalid printer name at rc-file !!\n");
      break;
    case ERR_PAPERINF_FORMAT:
      PrintWithSubject(err, subject, " :invalid format found in paperinf !!\n");
      break;
    case ERR_PAPERINF_NOT_FOUND:
      PrintWithSubject(err, subject, ": paper info not found in paperinf !!\n");
      break;
    case ERR_MODEL_NOT_SUPPORTED:
      PrintWithSubject(err, subject, ": this model is not supported !!\n");
      break;
    case ERR_MEMORY_ALLOCATION:
      fprintf(err, "Error: memory allocation failed !!\n");
      break;
    case ERR_PRINT_PHASE:
      fprintf(err, "Error: error occurred at print phase !!\n");
      break;
    case ERR_PROHIBITED_ITEM:
      if (pszSubject != nullptr) {
        PrintWithSubject(err, subject, " :prohibited item is selected !!\n");
      } else {
        fprintf(err, "Error: prohibited item is selected !!\n");
      }
      break;
    case ERR_OUT_OF_RANGE:
      if (pszSubject != nullptr) {
        PrintWithSubject(err, subject, " :out of setting range !!\n");
      } else {
        fprintf(err, "Error: out of setting range !!\n");
      }
      break;
    default:  // ERR_NONE and unknown codes
      break;
  }
  fflush(err);
  return code;
}

int ReportErrorPair(FILE* err, int code, const char* first, const char* second) {
  const size_t firstLength = strlen(first);
  const size_t secondLength = strlen(second);
  char* subject = static_cast<char*>(malloc(firstLength + 1 + secondLength + 1));
  if (subject == nullptr) return ReportError(err, ERR_MEMORY_ALLOCATION, nullptr);
  memcpy(subject, first, firstLength);
  subject[firstLength] = ' ';
  memcpy(subject + firstLength + 1, second, secondLength + 1);
  ReportError(err, code, subject);
  free(subject);
  return code;
}
