// Finding a label's identifier by the label's name in one text file of a
// model's tree (common/label_entry.h gives the entry's layout).
#ifndef KX_MEDIACTL_LABEL_LOOKUP_H_
#define KX_MEDIACTL_LABEL_LOOKUP_H_

#include <string>
#include <string_view>

// Finds the identifier of labelName in the text file at path: every line
// takes part, whatever it is, and the first that matches (MatchNamedEntry)
// wins. Returns 1 and stores the 15 characters of the identifier in *id;
// returns 0 when the file cannot be opened or read or no line matches, *id
// then unchanged.
int Lookup_Label(const std::string& path, std::string_view labelName, std::string* id);

#endif  // KX_MEDIACTL_LABEL_LOOKUP_H_
