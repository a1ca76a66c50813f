// The printer models the tools serve, how a program name selects one, and
// where each file of a model's tree lies below the driver root.
#ifndef KX_COMMON_MODEL_TABLE_H_
#define KX_COMMON_MODEL_TABLE_H_

#include <climits>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "common/label_entry.h"  // kLabelNameMax
#include "common/path_buffer.h"

// The models are listed in common/models.txt, from which the build makes the
// table ResolveModel searches and the per-model names it installs. The order
// of the list is part of its meaning: the first key found wins, and
// "4430ewd" must be tried before its prefix "4430e".
//
// The two tools try the models in different orders: optconf tries "340"
// before "330".
enum class TrialOrder { kMediactl, kOptconf };

// Returns the model directory of the first entry, in the given order of
// trial, whose key occurs in programName (the whole argv[0], directory part
// included, compared byte for byte), or nullptr when no key occurs.
const char* ResolveModel(std::string_view programName, TrialOrder order = TrialOrder::kMediactl);

// The model directory of the index-th model of common/models.txt, or
// nullptr past the last: every model, for a run that must find which one a
// file belongs to.
const char* ModelDirectoryAt(size_t index);

// Tells a person on stream that programName (the whole argv[0]) holds no
// model key, and which names the tool is installed under, in one line:
//   "<name>: no model in the program name '<programName>'; the names are
//   <tool>_mk310, <tool>_mk320, ...\n"
// where <name> is the last component of programName; control bytes of
// programName are shown as '?' (common/file_error.h).
void ReportNameWithoutModel(FILE* stream, const char* programName, const char* tool);

// The files of a model's tree.
enum class TreeFile {
  kFuncFile,            // <root><model>/inf/kx<model>func
  kRcFile,              // <root><model>/inf/kx<model>rc
  kPaperInfFile,        // <root><model>/inf/paperinf<model>pt1
  kImagingAreaFile,     // <root><model>/inf/ImagingArea
  kPaperDimensionFile,  // <root><model>/inf/PaperDimension
  kCompanion,           // <root><model>/lpd/kxpapertoolcups; the last
};

// The settings file's backup while it is saved is its name followed by
// this (optconf/rc_file.h).
inline constexpr char kSettingsBackupSuffix[] = ".old";
using SettingsBackupName = PathBuffer<NAME_MAX + 1>;

// The longest model directory of common/models.txt (the table checks it).
inline constexpr size_t kMaxModelLength = 31;

// The folders of a model's tree, below the model directory.
enum class ModelFolder {
  kModel,       // <root><model>
  kInf,         // <root><model>/inf
  kLpd,         // <root><model>/lpd
  kCustomTape,  // <root><model>/inf/customtape; the last
};
inline constexpr int kModelFolderCount = static_cast<int>(ModelFolder::kCustomTape) + 1;

// Where folder lies below the model directory ("" for the model directory,
// "inf/customtape" for the records' folder), and the folder it is reached
// from, one component further up (kModel for kModel).
std::string_view ModelFolderPath(ModelFolder folder);
ModelFolder ParentFolder(ModelFolder folder);

// The folder that holds file, and the file's name in it ("kx<model>func").
// The name of a file of a model whose directory is longer than
// kMaxModelLength comes back empty.
ModelFolder TreeFileFolder(TreeFile file);
using TreeFileName = PathBuffer<sizeof "paperinf" + kMaxModelLength + sizeof "pt1">;
TreeFileName TreeFileNameOf(std::string_view model, TreeFile file);

// The longest part of a tree path after the model directory: that of a
// tape record with the longest label name, "/inf/customtape/<name>.bin".
inline constexpr size_t kMaxTreeTailLength = 16 + kLabelNameMax + 4;
// The longest driver root with which every path of a model's tree fits a
// PathText. The programs' roots are fixed when they are built: main()
// checks its root with DriverRootFits, so that a build with a longer one
// fails to compile rather than make paths that cannot be opened.
inline constexpr size_t kMaxDriverRootLength = PATH_MAX - 1 - kMaxModelLength - kMaxTreeTailLength;
constexpr bool DriverRootFits(std::string_view driverRoot) {
  return driverRoot.size() <= kMaxDriverRootLength;
}

// A label's record in <root><model>/inf/customtape is named after the
// label: its name followed by kTapeRecordSuffix.
inline constexpr char kTapeRecordSuffix[] = ".bin";
// The one temporary file a new record is written to before it is renamed
// over the label's record. Only the holder of the model's lock writes a
// record, one at a time, so one name serves every record; it does not end
// in kTapeRecordSuffix, so no record has it, and the next run that takes the
// lock removes one a killed run left with a single call.
inline constexpr char kTapeRecordTemporary[] = "kxrecord.kxnew";

#endif  // KX_COMMON_MODEL_TABLE_H_
