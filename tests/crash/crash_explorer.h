// What a power loss may leave of a tree, explored rather than reasoned: the
// calls of a program's run are recorded under ptrace(2)
// (tests/support/syscall_trace.h), every tree a persistence model allows
// after a crash at each of them is built, laid and handed to the next run,
// and what that run leaves is checked against the trees the runs leave
// without a crash.
//
// The persistence model (docs/design.md, "What a power loss may leave"):
// - A file's data written since its last fsync or fdatasync may be lost (the
//   file holds what it held at that flush; a file never flushed is empty),
//   cut (half of what was not flushed is there), replaced by zeros, or all
//   there.
// - A create, rename or unlink is durable only once its folder is flushed
//   after it. Before that, any subset of the folder's pending name changes
//   may be on disk (kAnyOrder), or a prefix in the order the program made
//   them (kProgramOrder). A subset that renames or removes a name it does
//   not hold, or creates one it holds, is no state: it is passed over.
// - Each folder on its own: a flush of one says nothing of another.
// - A run that is killed loses nothing: what it did stays in memory, to be
//   lost or kept by a later crash as the model says.
// Not covered: permission bits (taken as the program left them), data that
// comes back as other garbage than zeros, a file's flush making its own
// name durable (file systems that do so only make fewer trees), folders
// other than those tracked, and anything done by a program the traced one
// starts.
#ifndef KX_TESTS_CRASH_CRASH_EXPLORER_H_
#define KX_TESTS_CRASH_CRASH_EXPLORER_H_

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// A file as a tree holds it.
struct FileState {
  std::string data;
  mode_t mode = 0644;
  bool operator==(const FileState& other) const { return data == other.data && mode == other.mode; }
};

// The regular files of the tracked folders: folder index, then name.
using TreeState = std::vector<std::map<std::string, FileState>>;

// The folders whose files the explorer follows, below base: relative paths
// ("inf", "inf/customtape"). A folder that is ahead may hold the files of a
// change before the other folders do (the tape record of a label, written
// on its own before the label's change).
struct TrackedFolders {
  std::string base;
  std::vector<std::string> folders;
  std::vector<bool> ahead;

  std::string PathOf(size_t folder) const { return base + "/" + folders[folder]; }
  // The tracked folders' regular files as they are now.
  TreeState Read() const;
  // Makes the tracked folders hold exactly state's files (other entries,
  // subfolders excepted, go).
  void Lay(const TreeState& state) const;
};

// One program run.
struct ProgramRun {
  std::string path;
  std::string argv0;
  std::vector<std::string> args;
  std::string Describe() const;
};

// A name change, or a flush, that the run made, in its order.
struct FsEvent {
  enum Kind { kCreate, kRename, kUnlink, kFlushFolder, kFlushFile };
  Kind kind = kCreate;
  size_t folder = 0;  // name changes and kFlushFolder
  std::string name;   // the name created, renamed or removed
  std::string to;     // kRename: the new name
  int inode = -1;     // kCreate, kRename, kFlushFile
  FileState flushed;  // kFlushFile: the data the flush makes durable
};

// A point where the run may be cut short: after the first `events` events,
// with the files in memory as they were then.
struct CrashPoint {
  size_t events = 0;
  std::vector<std::map<std::string, int>> names;  // per folder: name -> inode
  std::map<int, FileState> data;                  // every inode's data in memory
  bool afterExit = false;                         // the run had ended
  std::string where;                              // for messages
};

// A run's name changes and flushes, from a starting state on, and the
// points where a crash can cut it.
struct Recording {
  size_t folderCount = 0;
  std::vector<std::map<std::string, int>> initialNames;  // durable at the start
  std::map<int, FileState> initialData;
  std::vector<int> unflushedAtStart;  // whose initial data is only in memory
  std::vector<FsEvent> events;
  std::vector<CrashPoint> points;
  int nextInode = 0;
  ProcessResult result;  // of the recorded run
  bool killed = false;
};

// A file of a tracked folder: folder index, name.
using TrackedFile = std::pair<size_t, std::string>;

// Runs program, as it is laid in folders, to its end, recording what it
// does (all of the start taken as durable, but the data of the unflushed
// files: once the run has renamed one, and until it flushes it, a crash
// may lose that data as any data not flushed; under its own name, its loss
// is the other program's). The calls that flush are answered without being
// made.
Recording Record(const TrackedFolders& folders, const ProgramRun& program,
                 const std::vector<TrackedFile>& unflushed = {});

// Records program run on the tree a killed run left: point of before, laid
// in folders as it was in memory, with what was not yet durable still so.
Recording RecordAfter(const Recording& before, const CrashPoint& point,
                      const TrackedFolders& folders, const ProgramRun& program);

enum class NameOrder {
  kAnyOrder,      // any subset of a folder's pending name changes
  kProgramOrder,  // a prefix of them, in the order they were made
};

// A tree a crash may leave.
struct CrashTree {
  TreeState state;
  bool afterExit = false;  // the run had ended and reported its change done
  bool decided = false;    // the change was decided on disk (CrashScenario::decided)
  std::string where;
};

// Every tree a crash at one of the recording's points may leave under the
// model, each once for each pair of flags (the first point that makes it
// names it). decided, when set, tells from what was surely on disk at the
// point (every flushed name change and flushed data, nothing else) whether
// the change was decided then.
std::vector<CrashTree> CrashTrees(const Recording& recording, NameOrder order,
                                  const std::function<bool(const TreeState&)>& decided = nullptr);

// At most cap of items, spread evenly over them, the first and last among
// them.
template <typename T>
std::vector<T> SpreadEvenly(const std::vector<T>& items, size_t cap) {
  if (items.size() <= cap || cap == 0) return items;
  std::vector<T> picked;
  for (size_t i = 0; i < cap; ++i) {
    picked.push_back(items[cap == 1 ? 0 : i * (items.size() - 1) / (cap - 1)]);
  }
  return picked;
}

// What the explorer runs and checks.
struct CrashScenario {
  TrackedFolders folders;
  // Lays the tree the change starts from, untracked parts included.
  std::function<void()> layStart;
  // Files of the start whose data another program wrote and did not flush.
  std::vector<TrackedFile> unflushed;
  ProgramRun change;  // the run cut short
  ProgramRun next;    // the next run, on each crash tree
  ProgramRun after;   // the run after a crash of the next run
  // Whether a tree holds the change decided: a change record whose data is
  // whole. Not set: the change has no decision before it is done, and no
  // crash of the next run is explored.
  std::function<bool(const TreeState&)> decided;
  // Makes trees comparable where runs differ by design (a time in a
  // generated name); applied to every tree before it is compared.
  std::function<void(TreeState*)> normalize;
};

struct ExplorerLimits {
  size_t trees = 300;         // crash trees of the change run
  size_t recoveryStarts = 8;  // of each kind: crash trees, killed runs; 0: none
  size_t recoveryTrees = 30;  // crash trees of each next run
  size_t stopAfter = 0;       // violations after which to stop; 0: never
};

struct Exploration {
  size_t treesFound = 0;  // crash trees of the change run
  size_t treesRun = 0;    // of which explored
  size_t recoveryStartsFound = 0;
  size_t recoveryStartsRun = 0;
  size_t recoveryTreesFound = 0;
  size_t recoveryTreesRun = 0;
  size_t violations = 0;
  std::vector<std::string> examples;  // the first few violations, described
  std::string Summary() const;
};

// Explores scenario under order: every crash tree of the change run (at
// most limits.trees of them, spread evenly), each followed by the next
// run, which must end as it ends on the tree without the change or with it
// done, with the same output; then, from crash trees and killed runs that
// hold the change decided, crash trees of the next run, each followed by
// the after run. A change that was decided or reported done must be there
// in the end; a folder that is ahead may hold a later state than the rest.
Exploration Explore(const CrashScenario& scenario, NameOrder order,
                    const ExplorerLimits& limits = {});

#endif  // KX_TESTS_CRASH_CRASH_EXPLORER_H_
