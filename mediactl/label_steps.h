// The steps that registration, removal and replacement of a label share:
// the companion program's two requests, the lookup of the identifiers a
// removal takes away, and the lines a registration writes.
#ifndef KX_MEDIACTL_LABEL_STEPS_H_
#define KX_MEDIACTL_LABEL_STEPS_H_

#include <string>
#include <vector>

#include "common/file_error.h"
#include "common/tree_folder.h"
#include "mediactl/label_change.h"
#include "mediactl/label_geometry.h"

// The companion program's argument list for the removal of the label.
std::vector<std::string> RemovalArgs(const LabelGeometry& geometry, const ModelFolders& folders);

// Adds to change every identifier of the label's name in the function and
// paper information files. Returns kLineFound when there is one at least;
// kLineAbsent when there is none, or the function file cannot be opened;
// kFileDamaged, *failure set, when a file cannot be read to its end or is
// refused, or inf/ cannot be opened (mediactl/label_lookup.h).
int FindRemovedIds(const LabelGeometry& geometry, ModelFolders* folders, LabelChange* change,
                   FileError* failure);

// The companion program's argument list for the registration of the label
// under id.
std::vector<std::string> RegistrationArgs(const LabelGeometry& geometry,
                                          const ModelFolders& folders, const std::string& id);

// The lines the label gets under id in the four label files.
LabelRegistration MakeRegistration(const LabelGeometry& geometry, const std::string& id);

#endif  // KX_MEDIACTL_LABEL_STEPS_H_
