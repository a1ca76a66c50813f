// The messages of optconf's error codes.
#include "optconf/error_report.h"

#include "common/file_error.h"

namespace {

// The message of a code that names its subject: "Error: ", the subject,
// then the rest. The subject may be a path into a tree others can write or
// a value given on the command line: it is shown, never obeyed, so its
// control bytes are written as '?' (common/file_error.h). A switch and its
// value (second, when not null) are shown apart with a blank between them,
// so that no memory is needed to join them.
void PrintWithSubject(FILE* err, const char* subject, const char* second, const char* rest) {
  fputs("Error: ", err);
  PutShown(err, subject);
  if (second != nullptr) {
    fputc(' ', err);
    PutShown(err, second);
  }
  fputs(rest, err);
}

// ReportError with a subject of one or two parts.
int Report(FILE* err, int code, const char* subject, const char* second) {
  // Codes 6 to 8 always name a subject; a caller that has none gets an
  // empty one rather than undefined output.
  const char* shown = subject != nullptr ? subject : "";
  switch (code) {
    case kCannotOpenFile:
      if (subject != nullptr) {
        PrintWithSubject(err, shown, second, " :cannot open file !!\n");
      } else {
        fprintf(err, "Error: cannot open file !!\n");
      }
      break;
    case kInvalidOption:
      if (subject != nullptr) {
        PrintWithSubject(err, shown, second, " :invalid option !!\n");
      } else {
        fprintf(err, "Error: invalid option !!\n");
      }
      break;
    case kExceptionHandling:
      fprintf(err, "Error: exception handling !!\n");
      break;
    case kSectionNotFound:
      fprintf(err, "Error: section not found !!\n");
      break;
    case kInvalidPrinterName:
      fprintf(err, "Error: invalid printer name at rc-file !!\n");
      break;
    case kPaperInfFormat:
      PrintWithSubject(err, shown, second, " :invalid format found in paperinf !!\n");
      break;
    case kPaperInfNotFound:
      PrintWithSubject(err, shown, second, ": paper info not found in paperinf !!\n");
      break;
    case kModelNotSupported:
      PrintWithSubject(err, shown, second, ": this model is not supported !!\n");
      break;
    case kMemoryAllocationFailed:
      fprintf(err, "Error: memory allocation failed !!\n");
      break;
    case kPrintPhaseError:
      fprintf(err, "Error: error occurred at print phase !!\n");
      break;
    case kProhibitedItem:
      if (subject != nullptr) {
        PrintWithSubject(err, shown, second, " :prohibited item is selected !!\n");
      } else {
        fprintf(err, "Error: prohibited item is selected !!\n");
      }
      break;
    case kOutOfRange:
      if (subject != nullptr) {
        PrintWithSubject(err, shown, second, " :out of setting range !!\n");
      } else {
        fprintf(err, "Error: out of setting range !!\n");
      }
      break;
    default:  // kNoError and unknown codes
      break;
  }
  fflush(err);
  return code;
}

}  // namespace

int ReportError(FILE* err, int code, const char* subject) {
  return Report(err, code, subject, nullptr);
}

int ReportErrorPair(FILE* err, int code, const char* first, const char* second) {
  return Report(err, code, first, second);
}
