// What the fuzz targets of optconf share: a stream for the tools' messages
// and the meaning of an option table as the settings file stores it.
#ifndef KX_FUZZ_OPTCONF_SUPPORT_H_
#define KX_FUZZ_OPTCONF_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include "optconf/custom_media.h"
#include "optconf/kxfiletool.h"

// A stream for the tools' messages, thrown away.
class Messages {
 public:
  Messages() : file_(open_memstream(&text_, &size_)) {}
  ~Messages() {
    fclose(file_);
    free(text_);
  }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  FILE* file() const { return file_; }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

// What a table means for the settings file: the model and each setting's
// value or current choice, MediaSize's label included.
std::string Meaning(const RcInfo& info, const CustomMediaList& list);

#endif  // KX_FUZZ_OPTCONF_SUPPORT_H_
