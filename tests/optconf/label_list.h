// Label lists for the tests, filled as the function file's loader fills
// them: through one CustomMediaBatch (optconf/custom_media.h).
#ifndef KX_TESTS_OPTCONF_LABEL_LIST_H_
#define KX_TESTS_OPTCONF_LABEL_LIST_H_

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "optconf/custom_media.h"

struct LabelPair {
  std::string_view name;
  std::string_view id;
};

// Adds the pairs to list in one batch; returns the list's number of
// entries afterwards.
inline int32_t AddLabels(CustomMediaList* list, std::initializer_list<LabelPair> pairs) {
  {
    CustomMediaBatch batch(list);
    for (const LabelPair& pair : pairs) batch.Add(pair.name, pair.id);
  }
  return list->entryCount();
}

#endif  // KX_TESTS_OPTCONF_LABEL_LIST_H_
