// Making a completed rename survive a crash of the whole machine.
#ifndef KX_COMMON_DURABLE_RENAME_H_
#define KX_COMMON_DURABLE_RENAME_H_

#include <string>

// Flushes the folder that holds path to disk, so that a rename into it that
// has completed is not undone by a power loss. A failure here loses nothing
// already written, so it is not reported.
void SyncDirectoryOf(const std::string& path);

#endif  // KX_COMMON_DURABLE_RENAME_H_
