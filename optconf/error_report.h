// optconf's numbered failures and their messages on
// the error stream. A run ends with the code of its failure as its exit
// status.
#ifndef KX_OPTCONF_ERROR_REPORT_H_
#define KX_OPTCONF_ERROR_REPORT_H_

#include <cstdio>

enum ErrorCode : int {
  ERR_NONE = 0,
  ERR_CANNOT_OPEN_FILE = 1,
  ERR_INVALID_OPTION = 2,
  ERR_EXCEPTION = 3,
  ERR_SECTION_NOT_FOUND = 4,
  ERR_INVALID_PRINTER_NAME = 5,
  ERR_PAPERINF_FORMAT = 6,
  ERR_PAPERINF_NOT_FOUND = 7,
  ERR_MODEL_NOT_SUPPORTED = 8,
  ERR_MEMORY_ALLOCATION = 9,
  ERR_PRINT_PHASE = 10,
  ERR_PROHIBITED_ITEM = 11,
  ERR_OUT_OF_RANGE = 12,
};

// The error code of a setter result r (-3, -2 or -1) is SetterErrorMap[r + 3].
inline constexpr ErrorCode SetterErrorMap[3] = {ERR_OUT_OF_RANGE, ERR_PROHIBITED_ITEM,
                                                ERR_INVALID_OPTION};

// Prints the message of code on err and returns code unchanged. pszSubject
// (a path, or a switch and its value) may be null; codes that have a form
// without a subject then print that form. The subject is printed whole,
// whatever its length, its control bytes shown as '?'. Code 0 and codes outside 0..12 print
// nothing. A failed write is ignored.
int ReportError(FILE* err, int code, const char* pszSubject);

// ReportError with the subject "<first> <second>" (a switch and its value),
// printed whole however long. The subject is made in memory of its size:
// when none can be had, reports ERR_MEMORY_ALLOCATION instead and returns
// that.
int ReportErrorPair(FILE* err, int code, const char* first, const char* second);

#endif  // KX_OPTCONF_ERROR_REPORT_H_
