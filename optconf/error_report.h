// optconf's numbered failures and their messages on
// the error stream. A run ends with the code of its failure as its exit
// status.
#ifndef KX_OPTCONF_ERROR_REPORT_H_
#define KX_OPTCONF_ERROR_REPORT_H_

#include <cstdio>

#include "optconf/kxfiletool.h"

enum ErrorCode : int {
  kNoError = 0,
  kCannotOpenFile = 1,
  kInvalidOption = 2,
  kExceptionHandling = 3,
  kSectionNotFound = 4,
  kInvalidPrinterName = 5,
  kPaperInfFormat = 6,
  kPaperInfNotFound = 7,
  kModelNotSupported = 8,
  kMemoryAllocationFailed = 9,
  kPrintPhaseError = 10,
  kProhibitedItem = 11,
  kOutOfRange = 12,
};

// The error code of a failed setter result (optconf/kxfiletool.h): a
// number out of range, a choice not allowed, or no such choice.
constexpr ErrorCode SetterError(int result) {
  switch (result) {
    case kSetOutOfRange:
      return kOutOfRange;
    case kSetNotAllowed:
      return kProhibitedItem;
    default:  // kSetNoSuchChoice
      return kInvalidOption;
  }
}

// Prints the message of code on err and returns code unchanged. subject
// (a path, or a switch and its value) may be null; codes that have a form
// without a subject then print that form. The subject is printed whole,
// whatever its length, its control bytes shown as '?'. Code 0 and codes outside 0..12 print
// nothing. A failed write is ignored.
int ReportError(FILE* err, int code, const char* subject);

// ReportError with the subject "<first> <second>" (a switch and its value),
// printed whole however long.
int ReportErrorPair(FILE* err, int code, const char* first, const char* second);

#endif  // KX_OPTCONF_ERROR_REPORT_H_
