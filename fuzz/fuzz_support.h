// What the fuzz targets share: one private scratch folder per process, made
// at the first call and removed when the process ends normally, and whole
// file reads and writes in it. A target that finds its property broken
// calls FuzzFail, which prints what differed and aborts, so that libFuzzer
// keeps the input as a crash.
#ifndef KX_FUZZ_FUZZ_SUPPORT_H_
#define KX_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/tree_folder.h"

// The scratch folder, without a trailing "/". It is made under /dev/shm
// when that is a folder, so that the fsync of every file replacement costs
// nothing, otherwise under $TMPDIR (or /tmp).
const std::string& ScratchDir();

// ScratchDir() + "/" + name.
std::string ScratchPath(std::string_view name);

// The scratch folder held open as the tools open a folder of a tree
// (common/tree_folder.h), for the readers and writers that work in one.
const TreeFolder& ScratchFolder();

// Replaces the file at path by contents (mode 0644); aborts on failure.
void WriteWholeFile(const std::string& path, std::string_view contents);
// The file's contents; aborts when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Makes path and its missing parent folders; aborts on failure.
void MakeFolders(const std::string& path);

// Prints "what" and, when given, the two texts (escaped) and aborts.
[[noreturn]] void FuzzFail(const char* what, std::string_view expected = {},
                           std::string_view actual = {});

// The lines of text as the tools' line readers deliver them: each with its
// "\n", the last one without it when the text does not end in one.
std::vector<std::string_view> SplitLines(std::string_view text);

// Returns the text of *input up to its first "\n" and leaves *input after
// that "\n"; without a "\n" returns all of it and leaves *input empty.
std::string_view TakeLine(std::string_view* input);

// The file an input stands for: the input itself, or, when its first byte
// is 0xFB, the input after its first three bytes behind filler comment
// lines ("#---...\n") that end the number of bytes they give (0 to 1023)
// before 64 KiB, where the tools' readers reach the end of their first
// read block. The fuzzer thus tries lines across that boundary without
// growing inputs that large.
std::string FileFromInput(std::string_view input);

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

#endif  // KX_FUZZ_FUZZ_SUPPORT_H_
