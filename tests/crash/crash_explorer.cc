// The recorder, the persistence model and the explorer's runs.
#include "tests/crash/crash_explorer.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "tests/support/syscall_trace.h"

namespace {

// The most pending name changes of one folder whose every subset is
// tried; beyond, the prefixes and each prefix less one change.
constexpr size_t kMaxPendingForSubsets = 12;

// Pairs a file's contents with its kernel inode number, so that Recorder::Compare can tell a file
// that was replaced or moved from one that was written in place.
struct Entry {
  ino_t ino = 0;
  FileState file;
};
using FolderSnapshot = std::map<std::string, Entry>;

// Reads the regular files directly inside a folder; subfolders, links and names that are gone by
// the time of the lstat are left out.
FolderSnapshot SnapshotFolder(const std::string& path) {
  FolderSnapshot snapshot;
  for (const std::string& name : ListDir(path)) {
    const std::string file = path + "/" + name;
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Entry& entry = snapshot[name];
    entry.ino = st.st_ino;
    entry.file.mode = st.st_mode & 07777;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // The entry is already in the snapshot here, so a file that cannot be opened still counts as
    // present, with its mode and empty data.
    if (fd < 0) continue;
    char buffer[8192];
    ssize_t n;
    // A read error ends the loop just as the end of the file does, keeping what was read up to
    // then.
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      entry.file.data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  }
  return snapshot;
}

// Calls that change neither a name nor a file's data or mode: the ones the
// programs make most (reads, flushes, memory, signals, clocks), so that
// the tree need not be looked at after each.
bool LeavesFilesAlone(long call) {
  static constexpr long kCalls[] = {
      SYS_read,
      SYS_pread64,
      SYS_fstat,
      SYS_newfstatat,
      SYS_statx,
      SYS_lseek,
      SYS_fsync,
      SYS_fdatasync,
      SYS_close,
      SYS_getdents64,
      SYS_flock,
      SYS_fcntl,
      SYS_readlinkat,
      SYS_readlink,
      SYS_faccessat,
      SYS_faccessat2,
      SYS_access,
      SYS_stat,
      SYS_lstat,
      SYS_mmap,
      SYS_mprotect,
      SYS_munmap,
      SYS_brk,
      SYS_madvise,
      SYS_rt_sigaction,
      SYS_rt_sigprocmask,
      SYS_sigaltstack,
      SYS_getpid,
      SYS_gettid,
      SYS_getuid,
      SYS_geteuid,
      SYS_getgid,
      SYS_getegid,
      SYS_clock_gettime,
      SYS_getrandom,
      SYS_prlimit64,
      SYS_getrlimit,
      SYS_futex,
      SYS_sched_yield,
      SYS_arch_prctl,
      SYS_prctl,
      SYS_set_tid_address,
      SYS_set_robust_list,
      SYS_rseq,
      SYS_uname,
      SYS_ioctl,
      SYS_sched_getaffinity,
      SYS_nanosleep,
      SYS_clock_nanosleep,
  };
  for (long known : kCalls) {
    if (call == known) return true;
  }
  // A call not in the list counts as one that may change files. Leaving a harmless call out only
  // costs another look at the folders; adding one that writes would make the recorder miss its
  // changes.
  return false;
}

// Follows a traced run at each of its calls and writes what it does into a
// recording.
class Recorder {
 public:
  // The folders on disk must already hold the tree that names and data describe, and names needs
  // one map per folder, in the order of folders.folders, because both are indexed by the same f.
  Recorder(const TrackedFolders& folders, Recording* recording,
           std::vector<std::map<std::string, int>> names, std::map<int, FileState> data)
      : folders_(folders), recording_(recording), names_(std::move(names)), data_(std::move(data)) {
    for (size_t f = 0; f < folders_.folders.size(); ++f) {
      struct stat st {};
      stat(folders_.PathOf(f).c_str(), &st);
      folderIds_.push_back({st.st_dev, st.st_ino});
      snapshot_.push_back(SnapshotFolder(folders_.PathOf(f)));
      // Ties the kernel's inode numbers to the model's by name, so that a later flush of a file
      // that was there at the start can be found in the model.
      for (const auto& [name, entry] : snapshot_[f]) {
        const auto known = names_[f].find(name);
        if (known != names_[f].end()) realToModel_[entry.ino] = known->second;
      }
    }
  }

  // Takes the call about to run, or null once the run is over. What the folders show at this stop
  // is the work of the previous call, which is why previousNumber_ decides whether to look at
  // them.
  void AtCall(const TracedCall* call) {
    if (!LeavesFilesAlone(previousNumber_)) Update();
    // A point equal to the last one would only give the same crash trees again, so it is dropped.
    // The first stop has no predecessor and gets a point whatever the state.
    const bool changed = recording_->points.empty() ||
                         recording_->points.back().events != recording_->events.size() ||
                         recording_->points.back().data != data_ ||
                         recording_->points.back().names != names_;
    // The end of the run gets its own point even if nothing changed since the last: RunRecorded
    // marks the last point as the one after exit, and that mark must not land on a point before a
    // call.
    if (call == nullptr || changed) {
      CrashPoint point;
      point.events = recording_->events.size();
      point.names = names_;
      point.data = data_;
      point.where = call != nullptr ? "before call " + call->Describe() : "after the run";
      recording_->points.push_back(std::move(point));
    }
    if (call == nullptr) return;
    previousNumber_ = call->number();
    // The flush is entered after the point of this stop, so a crash "before call fsync" does not
    // yet count it. The longer event list then makes the next stop a new point.
    if (previousNumber_ == SYS_fsync || previousNumber_ == SYS_fdatasync) Flush(call->Path());
  }

 private:
  // Brings the events, names and data up to date with the disk. Folders are compared one at a
  // time, so a file moved between two of them is entered as an unlink in one and a create in the
  // other.
  void Update() {
    for (size_t f = 0; f < snapshot_.size(); ++f) {
      FolderSnapshot now = SnapshotFolder(folders_.PathOf(f));
      Compare(f, snapshot_[f], now);
      snapshot_[f] = std::move(now);
    }
    // Runs after the comparisons because at() needs each name of the snapshot to have its model
    // inode, and Compare gives new names theirs. Contents are copied for all files, as a write in
    // place changes no name. Data of unlinked inodes stays in data_.
    for (size_t f = 0; f < snapshot_.size(); ++f) {
      for (const auto& [name, entry] : snapshot_[f]) data_[names_[f].at(name)] = entry.file;
    }
  }

  // The name changes between two snapshots of a folder, in the order one
  // call can make them: a rename moves an inode from one name to another.
  void Compare(size_t f, const FolderSnapshot& before, const FolderSnapshot& after) {
    std::vector<std::string> gone;
    std::vector<std::string> come;
    for (const auto& [name, entry] : before) {
      const auto now = after.find(name);
      if (now == after.end() || now->second.ino != entry.ino) gone.push_back(name);
    }
    for (const auto& [name, entry] : after) {
      const auto then = before.find(name);
      if (then == before.end() || then->second.ino != entry.ino) come.push_back(name);
    }
    std::set<std::string> renamedTo;
    const bool renames = previousNumber_ == SYS_rename || previousNumber_ == SYS_renameat ||
                         previousNumber_ == SYS_renameat2;
    for (const std::string& to : come) {
      for (const std::string& from : gone) {
        // Inodes are only paired after a rename call. After other calls an equal number does not
        // prove a move, and the change is entered as unlink and create.
        if (!renames || from == to || before.at(from).ino != after.at(to).ino) continue;
        if (names_[f].count(from) == 0) continue;
        FsEvent event;
        event.kind = FsEvent::kRename;
        event.folder = f;
        event.name = from;
        event.to = to;
        event.inode = names_[f].at(from);
        recording_->events.push_back(event);
        // The model inode moves along with the name, so data and flushes recorded under the old
        // name still belong to the file. An inode that to held before loses that name.
        names_[f].erase(from);
        names_[f][to] = event.inode;
        renamedTo.insert(to);
        // The erase invalidates both from and the loop over gone, so the loop must be left at
        // once.
        gone.erase(std::find(gone.begin(), gone.end(), from));
        break;
      }
    }
    for (const std::string& name : gone) {
      // The old file under this name was replaced by the rename itself; an unlink event would
      // wrongly remove the name that the rename has just set.
      if (renamedTo.count(name) != 0) continue;
      FsEvent event;
      event.kind = FsEvent::kUnlink;
      event.folder = f;
      event.name = name;
      recording_->events.push_back(event);
      names_[f].erase(name);
    }
    // Creates come after the unlinks, because Apply refuses to create a name that is still there.
    // A file replaced by one with another inode thus becomes an unlink and then a create.
    for (const std::string& name : come) {
      if (renamedTo.count(name) != 0) continue;
      FsEvent event;
      event.kind = FsEvent::kCreate;
      event.folder = f;
      event.name = name;
      // A new file gets a fresh model number even if the kernel hands out an inode number used
      // before; realToModel_ is then pointed at the new one, so flushes do not reach the old file.
      event.inode = recording_->nextInode++;
      recording_->events.push_back(event);
      names_[f][name] = event.inode;
      realToModel_[after.at(name).ino] = event.inode;
    }
  }

  // Turns a flush of a path into an event for a tracked folder or a known file, and ignores
  // everything else. Folders are matched by device and inode, so another spelling of the same path
  // is still recognised.
  void Flush(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return;
    for (size_t f = 0; f < folderIds_.size(); ++f) {
      if (folderIds_[f] == std::make_pair(st.st_dev, st.st_ino)) {
        FsEvent event;
        event.kind = FsEvent::kFlushFolder;
        event.folder = f;
        recording_->events.push_back(event);
        return;
      }
    }
    const auto model = realToModel_.find(st.st_ino);
    if (!S_ISREG(st.st_mode) || model == realToModel_.end()) return;
    // The data the flush makes durable is the data of the file now; a name
    // flushed that the snapshot does not hold (the file not in a tracked
    // folder) is not followed.
    const auto data = data_.find(model->second);
    if (data == data_.end()) return;
    FsEvent event;
    event.kind = FsEvent::kFlushFile;
    event.inode = model->second;
    // A copy of the contents as of this flush; writes made later stay in memory only until the
    // file is flushed again.
    event.flushed = data->second;
    recording_->events.push_back(event);
  }

  const TrackedFolders& folders_;
  Recording* recording_;
  std::vector<std::map<std::string, int>> names_;  // in memory: name -> inode
  std::map<int, FileState> data_;                  // in memory
  // The folders as they were at the last Update, against which the next one compares.
  std::vector<FolderSnapshot> snapshot_;
  std::vector<std::pair<dev_t, ino_t>> folderIds_;
  // Kernel inode number to model inode number. The model's numbers are the ones used in events,
  // names_ and data_.
  std::map<ino_t, int> realToModel_;
  // The run begins as if an execve had just been made; it is not among the calls that leave files
  // alone, so the first stop reads the folders.
  long previousNumber_ = SYS_execve;
};

// Both Record and RecordAfter end here. The names and data are what is in memory when the program
// starts, and the folders must hold the same tree on disk.
void RunRecorded(const TrackedFolders& folders, const ProgramRun& program, Recording* recording,
                 std::vector<std::map<std::string, int>> names, std::map<int, FileState> data) {
  Recorder recorder(folders, recording, std::move(names), std::move(data));
  const TracedRun run =
      RunTraced(program.path, program.argv0, program.args, [&recorder](const TracedCall& call) {
        recorder.AtCall(&call);
        return SkipFlushes(call);
      });
  // Takes in the effect of the last call and always adds a point, so points.back() below exists
  // and is the one after the run.
  recorder.AtCall(nullptr);
  recording->result = run.result;
  recording->killed = run.killed;
  // Only a run that ended well reported its change done.
  recording->points.back().afterExit = run.result.status == 0;
}

// Turns model names and data into a plain tree without inode numbers. An inode with no data on
// record, such as a created file never flushed, appears as an empty file.
TreeState StateOf(const std::vector<std::map<std::string, int>>& names,
                  const std::map<int, FileState>& data) {
  TreeState state(names.size());
  for (size_t f = 0; f < names.size(); ++f) {
    for (const auto& [name, inode] : names[f]) {
      const auto file = data.find(inode);
      state[f][name] = file != data.end() ? file->second : FileState{};
    }
  }
  return state;
}

// Applies a name change to a folder's names; false when it cannot stand on
// them (see the model in the header).
bool Apply(const FsEvent& event, std::map<std::string, int>* names) {
  switch (event.kind) {
    case FsEvent::kCreate:
      if (names->count(event.name) != 0) return false;
      (*names)[event.name] = event.inode;
      return true;
    case FsEvent::kRename: {
      const auto from = names->find(event.name);
      if (from == names->end() || from->second != event.inode) return false;
      names->erase(from);
      (*names)[event.to] = event.inode;
      return true;
    }
    case FsEvent::kUnlink:
      return names->erase(event.name) == 1;
    default:
      return true;
  }
}

// The name sets a folder may hold: its durable names with a subset (or a
// prefix) of its pending changes.
std::vector<std::map<std::string, int>> FolderOutcomes(const std::map<std::string, int>& durable,
                                                       const std::vector<const FsEvent*>& pending,
                                                       NameOrder order) {
  std::vector<std::vector<bool>> choices;
  const size_t n = pending.size();
  // For n pending changes this gives n + 1 choices, from none of them to all of them.
  for (size_t prefix = 0; prefix <= n; ++prefix) {
    std::vector<bool> take(n, false);
    std::fill(take.begin(), take.begin() + static_cast<long>(prefix), true);
    choices.push_back(take);
  }
  if (order == NameOrder::kAnyOrder) {
    if (n <= kMaxPendingForSubsets) {
      // The subsets include the prefixes, so those are dropped. At the limit of 12 changes there
      // are 4096 subsets. Bit i stands for change i, and the changes taken are still applied in
      // their recorded order.
      choices.clear();
      for (size_t mask = 0; mask < (size_t{1} << n); ++mask) {
        std::vector<bool> take(n);
        for (size_t i = 0; i < n; ++i) take[i] = (mask >> i & 1) != 0;
        choices.push_back(take);
      }
    } else {
      // Beyond the limit the number grows with the square of n instead of doubling: 13 changes
      // give 14 prefixes and 91 prefixes less one, not 8192 subsets. Leaving out the last change
      // repeats a shorter prefix, which is dropped below.
      for (size_t prefix = 1; prefix <= n; ++prefix) {
        for (size_t skip = 0; skip < prefix; ++skip) {
          std::vector<bool> take(n, false);
          std::fill(take.begin(), take.begin() + static_cast<long>(prefix), true);
          take[skip] = false;
          choices.push_back(take);
        }
      }
    }
  }
  std::vector<std::map<std::string, int>> outcomes;
  for (const std::vector<bool>& take : choices) {
    std::map<std::string, int> names = durable;
    bool valid = true;
    // One change that cannot stand on the names rules out the whole choice, rather than being
    // skipped. Example: durable a, pending "create tmp" and "rename tmp to a": of four subsets
    // three remain, as the rename alone is refused.
    for (size_t i = 0; valid && i < n; ++i) {
      if (take[i]) valid = Apply(*pending[i], &names);
    }
    if (valid && std::find(outcomes.begin(), outcomes.end(), names) == outcomes.end()) {
      outcomes.push_back(std::move(names));
    }
  }
  return outcomes;
}

// What a file may hold after a crash: its durable data, or what is in
// memory lost in part, as zeros, or not at all.
std::vector<FileState> DataOutcomes(const FileState& durable, const FileState& memory) {
  if (durable.data == memory.data) return {memory};
  size_t common = 0;
  while (common < durable.data.size() && common < memory.data.size() &&
         durable.data[common] == memory.data[common]) {
    ++common;
  }
  FileState lost{durable.data, memory.mode};
  FileState cut{memory.data.substr(0, common + (memory.data.size() - common) / 2), memory.mode};
  FileState zeros{memory.data.substr(0, common) + std::string(memory.data.size() - common, '\0'),
                  memory.mode};
  std::vector<FileState> outcomes;
  // Duplicates occur when a file was only shortened: memory is then a prefix of the durable data,
  // so cut and zeros equal memory and two outcomes are left.
  for (const FileState& file : {lost, cut, zeros, memory}) {
    if (std::find(outcomes.begin(), outcomes.end(), file) == outcomes.end()) {
      outcomes.push_back(file);
    }
  }
  return outcomes;
}

// The size stands before the data, so contents with zero bytes or other separators cannot run into
// the next file's fields. The byte after each folder keeps the same file in two different folders
// apart.
std::string Key(const TreeState& state) {
  std::string key;
  for (const auto& folder : state) {
    for (const auto& [name, file] : folder) {
      key += name + '\0' + std::to_string(file.mode) + '\0' + std::to_string(file.data.size()) +
             '\0' + file.data;
    }
    key += '\x01';
  }
  return key;
}

// Keeps a file's contents on one line of a message and makes the zero bytes from DataOutcomes
// visible; other characters are passed on unchanged.
std::string Quoted(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

TreeState TrackedFolders::Read() const {
  TreeState state(folders.size());
  for (size_t f = 0; f < folders.size(); ++f) {
    for (auto& [name, entry] : SnapshotFolder(PathOf(f))) state[f][name] = std::move(entry.file);
  }
  return state;
}

// Makes the folders hold this tree and no other files. Old files go first, so that leftovers of
// the previous run, such as temporary files, do not leak into the next. Subfolders are left in
// place. The state needs one entry per folder.
void TrackedFolders::Lay(const TreeState& state) const {
  for (size_t f = 0; f < folders.size(); ++f) {
    const std::string folder = PathOf(f);
    MakeDirs(folder);
    for (const std::string& name : ListDir(folder)) {
      const std::string path = folder + "/" + name;
      if (FileType(path) != S_IFDIR) unlink(path.c_str());
    }
    for (const auto& [name, file] : state[f]) WriteFile(folder + "/" + name, file.data, file.mode);
  }
}

std::string ProgramRun::Describe() const {
  std::string text = argv0;
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

// Records the program from the tree now on disk, so callers must lay it first. That tree is taken
// as durable, names and data, except for the files listed in unflushed; listed names that are not
// there are ignored.
Recording Record(const TrackedFolders& folders, const ProgramRun& program,
                 const std::vector<TrackedFile>& unflushed) {
  Recording recording;
  recording.folderCount = folders.folders.size();
  const TreeState start = folders.Read();
  recording.initialNames.resize(start.size());
  for (size_t f = 0; f < start.size(); ++f) {
    for (const auto& [name, file] : start[f]) {
      const int inode = recording.nextInode++;
      recording.initialNames[f][name] = inode;
      recording.initialData[inode] = file;
    }
  }
  for (const auto& [folder, name] : unflushed) {
    const auto known = recording.initialNames.at(folder).find(name);
    if (known != recording.initialNames[folder].end()) {
      recording.unflushedAtStart.push_back(known->second);
    }
  }
  // The names and data are passed as copies, which the recorder moves on while initialNames and
  // initialData keep the durable start that CrashTrees replays from.
  RunRecorded(folders, program, &recording, recording.initialNames, recording.initialData);
  return recording;
}

// Continues after the first program was killed at point while the system stayed up: the next
// program sees all that was in memory, yet nothing more is durable. The earlier events are kept so
// that CrashTrees can still lose those not flushed.
Recording RecordAfter(const Recording& before, const CrashPoint& point,
                      const TrackedFolders& folders, const ProgramRun& program) {
  Recording recording;
  recording.folderCount = before.folderCount;
  recording.initialNames = before.initialNames;
  recording.initialData = before.initialData;
  recording.unflushedAtStart = before.unflushedAtStart;
  // Only the events up to the point happened before the kill. The new recording has no points of
  // its own yet, so its crash trees all come from the second program's run.
  recording.events.assign(before.events.begin(),
                          before.events.begin() + static_cast<long>(point.events));
  recording.nextInode = before.nextInode;
  folders.Lay(StateOf(point.names, point.data));
  RunRecorded(folders, program, &recording, point.names, point.data);
  return recording;
}

// For each point, replays the events to part what is durable from what is pending, then builds
// each combination of folder outcomes and file contents. The number of trees is a product: 3 name
// sets of one folder with 4 contents for a single file give up to 12.
std::vector<CrashTree> CrashTrees(const Recording& recording, NameOrder order,
                                  const std::function<bool(const TreeState&)>& decided) {
  std::vector<CrashTree> trees;
  std::map<std::string, size_t> seen;  // key and flags -> index
  for (const CrashPoint& point : recording.points) {
    std::vector<std::map<std::string, int>> durable = recording.initialNames;
    std::vector<std::vector<const FsEvent*>> pending(recording.folderCount);
    std::map<int, FileState> durableData = recording.initialData;
    // Files another program left unflushed whose data no flush of the run
    // made durable: lost with them once the run has given them a new name.
    std::set<int> unflushed(recording.unflushedAtStart.begin(), recording.unflushedAtStart.end());
    for (size_t i = 0; i < point.events; ++i) {
      const FsEvent& event = recording.events[i];
      switch (event.kind) {
        case FsEvent::kFlushFolder:
          // A folder flush makes all of its pending name changes durable in their order, and says
          // nothing of the data of the files they name.
          for (const FsEvent* change : pending[event.folder]) {
            Apply(*change, &durable[event.folder]);
          }
          pending[event.folder].clear();
          break;
        case FsEvent::kFlushFile:
          // Data is kept by inode, not by name, so a flush made under a temporary name still holds
          // after the file is renamed.
          durableData[event.inode] = event.flushed;
          unflushed.erase(event.inode);
          break;
        default:
          pending[event.folder].push_back(&event);
          break;
      }
    }
    // Asked of the least that survives, with all pending names and data lost. If the decision is
    // there, it is in what was durable at this point, so the flag goes to each tree of the point.
    const bool isDecided = decided && decided(StateOf(durable, durableData));

    // Every folder's outcomes, combined; then every file's.
    std::vector<std::vector<std::map<std::string, int>>> perFolder;
    for (size_t f = 0; f < recording.folderCount; ++f) {
      perFolder.push_back(FolderOutcomes(durable[f], pending[f], order));
    }
    // One index per folder into its outcomes, counted up at the end of the loop.
    std::vector<size_t> pick(recording.folderCount, 0);
    for (;;) {
      std::vector<std::pair<size_t, std::string>> files;  // folder, name
      std::vector<std::vector<FileState>> choices;
      for (size_t f = 0; f < recording.folderCount; ++f) {
        for (const auto& [name, inode] : perFolder[f][pick[f]]) {
          const auto inMemory = point.data.find(inode);
          const auto onDisk = durableData.find(inode);
          const FileState memory =
              inMemory != point.data.end()
                  ? inMemory->second
                  : (onDisk != durableData.end() ? onDisk->second : FileState{});
          // An inode that was never flushed has no durable data: its name may survive while the
          // file is empty.
          FileState disk =
              onDisk != durableData.end() ? onDisk->second : FileState{"", memory.mode};
          const auto initial = recording.initialNames[f].find(name);
          const bool renamed =
              initial == recording.initialNames[f].end() || initial->second != inode;
          // The start tree was taken as durable, which is not true of such a file. Under its
          // starting name it keeps its data; under a new name the empty file becomes one of its
          // outcomes, until a flush takes it off the set.
          if (renamed && unflushed.count(inode) != 0) disk.data.clear();
          files.emplace_back(f, name);
          choices.push_back(DataOutcomes(disk, memory));
        }
      }
      std::vector<size_t> data(files.size(), 0);
      for (;;) {
        TreeState state(recording.folderCount);
        for (size_t i = 0; i < files.size(); ++i) {
          state[files[i].first][files[i].second] = choices[i][data[i]];
        }
        // The flags are part of the key because the checks demand more of a tree after exit or
        // with the change decided. The same tree found at several points is kept once per set of
        // flags, with the first point's description.
        const std::string key =
            Key(state) + (point.afterExit ? "E" : "-") + (isDecided ? "D" : "-");
        if (seen.emplace(key, trees.size()).second) {
          trees.push_back({std::move(state), point.afterExit, isDecided, point.where});
        }
        // Counts up like an odometer with the first file fastest: with 2 and 3 contents it goes
        // 0-0, 1-0, 0-1, 1-1, 0-2, 1-2 and then ends. Without files it ends after one tree, the
        // one with empty folders.
        size_t i = 0;
        while (i < data.size() && ++data[i] == choices[i].size()) data[i++] = 0;
        if (i == data.size()) break;
      }
      size_t f = 0;
      while (f < pick.size() && ++pick[f] == perFolder[f].size()) pick[f++] = 0;
      if (f == pick.size()) break;
    }
  }
  return trees;
}

std::string Exploration::Summary() const {
  std::string text =
      std::to_string(treesRun) + " of " + std::to_string(treesFound) + " crash trees explored";
  if (treesRun < treesFound) text += " (capped, spread evenly)";
  if (recoveryStartsFound > 0) {
    text += "; the next run crashed from " + std::to_string(recoveryStartsRun) + " of " +
            std::to_string(recoveryStartsFound) +
            " starts that hold the change decided: " + std::to_string(recoveryTreesRun) + " of " +
            std::to_string(recoveryTreesFound) + " crash trees explored";
    // The trees found are counted only for the starts that were run, so a cap on the starts has to
    // be tested separately.
    if (recoveryStartsRun < recoveryStartsFound || recoveryTreesRun < recoveryTreesFound) {
      text += " (capped, spread evenly)";
    }
  }
  text += "; " + std::to_string(violations) + " violations";
  return text;
}

namespace {

// The trees the runs leave without a crash, by (change done, next done).
using References = std::map<std::pair<int, int>, TreeState>;

// Whether state is the reference (x, n) in its folders that are not ahead,
// and, in those that are, that reference or one further on.
bool Matches(const TrackedFolders& folders, const TreeState& state, const References& references,
             int x, int n) {
  const auto reference = references.find({x, n});
  if (reference == references.end()) return false;
  for (size_t f = 0; f < state.size(); ++f) {
    if (folders.ahead[f]) continue;
    if (state[f] != reference->second[f]) return false;
  }
  for (const auto& [done, later] : references) {
    // All the folders that are ahead must agree with the same reference; one folder from one
    // reference and a second from another do not match.
    if (done.first < x || done.second < n) continue;
    bool same = true;
    for (size_t f = 0; same && f < state.size(); ++f) {
      if (folders.ahead[f]) same = state[f] == later[f];
    }
    if (same) return true;
  }
  return false;
}

// How the files of state differ from the references, for a message.
std::string Differences(const TrackedFolders& folders, const TreeState& state,
                        const References& references) {
  std::string text;
  std::set<std::pair<size_t, std::string>> names;
  for (size_t f = 0; f < state.size(); ++f) {
    // Names are gathered from the state and from all references, so a file that is missing from
    // the state still gets its line.
    for (const auto& [name, file] : state[f]) names.insert({f, name});
    for (const auto& [done, reference] : references) {
      for (const auto& [name, file] : reference[f]) names.insert({f, name});
    }
  }
  for (const auto& [f, name] : names) {
    const auto file = state[f].find(name);
    std::string matches;
    for (const auto& [done, reference] : references) {
      const auto other = reference[f].find(name);
      // Absent on both sides counts as a match, so a file rightly removed is reported with the
      // references it agrees with.
      const bool same = file == state[f].end()
                            ? other == reference[f].end()
                            : other != reference[f].end() && other->second == file->second;
      if (same) {
        matches += " " + std::string(done.first != 0 ? "changed" : "unchanged") +
                   (done.second != 0 ? "+next" : "");
      }
    }
    if (matches.empty()) {
      matches = file == state[f].end() ? " missing"
                                       : " unlike any: \"" + Quoted(file->second.data) + "\"";
    }
    text += "\n    " + folders.folders[f] + "/" + name + ":" + matches;
  }
  return text;
}

bool SameResult(const ProcessResult& a, const ProcessResult& b) {
  return a.status == b.status && a.out == b.out && a.err == b.err;
}

// Compares the tree on disk and a run's result with those of the runs without a crash. Except for
// references, it holds only references and a pointer to the caller's objects, which must outlive
// it.
struct Check {
  const TrackedFolders& folders;
  const std::function<void(TreeState*)>& normalize;
  References references;                      // normalized
  const std::vector<ProcessResult>& results;  // what the run may end with
  Exploration* exploration;

  Check(const TrackedFolders& folders, const std::function<void(TreeState*)>& normalize,
        const References& references, const std::vector<ProcessResult>& results,
        Exploration* exploration)
      : folders(folders),
        normalize(normalize),
        references(references),
        results(results),
        exploration(exploration) {
    if (!normalize) return;
    // The member is a copy made to be normalized; this-> is needed because the parameter of the
    // same name is const and hides it.
    for (auto& [done, state] : this->references) normalize(&state);
  }

  // Must be called right after the run, before another tree is laid, as it reads the folders
  // itself. The required values are lower bounds: 0 accepts the change done or not done, 1 only
  // done.
  void operator()(const std::string& where, const ProcessResult& result, int changeRequired,
                  int nextRequired) const {
    TreeState state = folders.Read();
    if (normalize) normalize(&state);
    bool matched = false;
    for (int x = changeRequired; !matched && x <= 1; ++x) {
      for (int n = nextRequired; !matched && n <= 1; ++n) {
        matched = Matches(folders, state, references, x, n);
      }
    }
    // The result need only equal one of the known ones; it is not tied to the reference that the
    // tree matched.
    bool resultKnown = false;
    for (const ProcessResult& known : results)
      resultKnown = resultKnown || SameResult(known, result);
    if (matched && resultKnown) return;
    ++exploration->violations;
    // Each failure is counted above, but a message is built for no more than the first few.
    if (exploration->examples.size() >= 5) return;
    std::string text = where;
    if (changeRequired != 0) text += " (the change must be there)";
    if (!resultKnown) {
      text += "\n    the run ended with " + std::to_string(result.status) + ": " + result.out +
              result.err;
    }
    if (!matched) text += Differences(folders, state, references);
    exploration->examples.push_back(text);
  }
};

ProcessResult Run(const ProgramRun& program) {
  return RunProcess(program.path, program.argv0, program.args);
}

}  // namespace

Exploration Explore(const CrashScenario& scenario, NameOrder order, const ExplorerLimits& limits) {
  Exploration exploration;
  const TrackedFolders& folders = scenario.folders;

  // The runs without a crash.
  scenario.layStart();
  const TreeState start = folders.Read();
  const ProcessResult changed = Run(scenario.change);
  EXPECT_EQ(0, changed.status) << scenario.change.Describe() << "\n" << changed.out << changed.err;
  // Has to be read before the next run, which works on the same folders and turns this tree into
  // bothDone.
  const TreeState afterChange = folders.Read();
  // A change that changes nothing would leave nothing to explore.
  EXPECT_NE(start, afterChange) << scenario.change.Describe() << " changed nothing";
  const ProcessResult nextOnChanged = Run(scenario.next);
  const TreeState bothDone = folders.Read();
  folders.Lay(start);
  const ProcessResult nextOnStart = Run(scenario.next);
  const TreeState nextDone = folders.Read();
  // The next run is carried through here, so there are only references with it done; checkNext
  // accordingly asks for it with 1.
  const References afterNext = {{{0, 1}, nextDone}, {{1, 1}, bothDone}};
  const std::vector<ProcessResult> nextResults = {nextOnStart, nextOnChanged};

  // Crash trees of the change, each followed by the next run.
  scenario.layStart();
  const Recording recording = Record(folders, scenario.change, scenario.unflushed);
  EXPECT_EQ(0, recording.result.status) << recording.result.out << recording.result.err;
  const std::vector<CrashTree> trees = CrashTrees(recording, order, scenario.decided);
  std::vector<size_t> indexes(trees.size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  const std::vector<size_t> picked = SpreadEvenly(indexes, limits.trees);
  exploration.treesFound = trees.size();
  exploration.treesRun = picked.size();
  const Check checkNext(folders, scenario.normalize, afterNext, nextResults, &exploration);
  // A limit of 0 means that the exploration never stops early.
  auto enough = [&limits, &exploration] {
    return limits.stopAfter != 0 && exploration.violations >= limits.stopAfter;
  };
  for (size_t i : picked) {
    if (enough()) return exploration;
    const CrashTree& tree = trees[i];
    folders.Lay(tree.state);
    const ProcessResult result = Run(scenario.next);
    // Once the change was reported done, or its decision was durable, the next run must end with
    // the change in place. Before that, both the tree with it and the tree without it are
    // accepted.
    checkNext("crash " + tree.where + (tree.afterExit ? " (reported done)" : ""), result,
              tree.afterExit || tree.decided ? 1 : 0, 1);
  }
  if (!scenario.decided || limits.recoveryStarts == 0 || enough()) return exploration;

  // The next run crashed in turn, from what holds the change decided: a
  // crash tree, or the run killed with the record in memory; then the run
  // after it.
  References afterAfter;
  std::vector<ProcessResult> afterResults;
  const References before = {
      {{0, 0}, start}, {{1, 0}, afterChange}, {{0, 1}, nextDone}, {{1, 1}, bothDone}};
  // Runs the program after next on each tree that the two earlier runs can leave. The same key
  // then tells which of them were done, and any of the four results is accepted.
  for (const auto& [done, state] : before) {
    folders.Lay(state);
    afterResults.push_back(Run(scenario.after));
    afterAfter[done] = folders.Read();
  }
  std::vector<size_t> crashStarts;
  for (size_t i = 0; i < trees.size(); ++i) {
    // Asks about the tree as it stands after the crash, not the flag from CrashTrees: a tree may
    // hold the decision because a pending write happened to survive.
    if (scenario.decided(trees[i].state)) crashStarts.push_back(i);
  }
  std::vector<size_t> killStarts;
  for (size_t i = 0; i < recording.points.size(); ++i) {
    const CrashPoint& point = recording.points[i];
    // Here the state in memory counts, flushed or not, since a killed program loses none of it.
    // The point after exit is left out, because there the program was not killed midway.
    if (!point.afterExit && scenario.decided(StateOf(point.names, point.data))) {
      killStarts.push_back(i);
    }
  }
  exploration.recoveryStartsFound = crashStarts.size() + killStarts.size();
  // Made only now because it copies afterAfter, which must be complete.
  const Check checkAfter(folders, scenario.normalize, afterAfter, afterResults, &exploration);
  auto exploreNext = [&](const Recording& next, const std::string& from, bool fromCrash) {
    bool known = false;
    for (const ProcessResult& result : nextResults)
      known = known || SameResult(result, next.result);
    // If the next run itself ended in an unknown way, its crash trees are not explored.
    if (!known) {
      ++exploration.violations;
      exploration.examples.push_back(from + ": the next run ended with " +
                                     std::to_string(next.result.status) + ": " + next.result.out +
                                     next.result.err);
      return;
    }
    const std::vector<CrashTree> nextTrees = CrashTrees(next, order, scenario.decided);
    std::vector<size_t> all(nextTrees.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    const std::vector<size_t> chosen = SpreadEvenly(all, limits.recoveryTrees);
    exploration.recoveryTreesFound += nextTrees.size();
    exploration.recoveryTreesRun += chosen.size();
    for (size_t i : chosen) {
      if (enough()) return;
      const CrashTree& tree = nextTrees[i];
      folders.Lay(tree.state);
      const ProcessResult result = Run(scenario.after);
      // From a crash tree the decision is on disk and durable from the start, so the change must
      // be there. After a kill it may be in memory only and be lost in the second crash, so it is
      // required only if durable or if the next run reported done.
      const bool changeRequired = fromCrash || tree.decided || tree.afterExit;
      checkAfter(from + ", then the next run: crash " + tree.where +
                     (tree.afterExit ? " (reported done)" : ""),
                 result, changeRequired ? 1 : 0, tree.afterExit ? 1 : 0);
    }
  };
  // The limit is applied to each kind of start separately, so up to twice as many starts may be
  // run in all.
  for (size_t i : SpreadEvenly(crashStarts, limits.recoveryStarts)) {
    if (enough()) break;
    ++exploration.recoveryStartsRun;
    // Record takes the tree on disk as its durable start, so the crash tree must be laid first.
    folders.Lay(trees[i].state);
    exploreNext(Record(folders, scenario.next), "crash " + trees[i].where, true);
  }
  for (size_t i : SpreadEvenly(killStarts, limits.recoveryStarts)) {
    if (enough()) break;
    ++exploration.recoveryStartsRun;
    const CrashPoint& point = recording.points[i];
    // RecordAfter lays the tree in memory itself and carries over the changes not yet flushed,
    // which a plain Record would take as durable.
    exploreNext(RecordAfter(recording, point, folders, scenario.next), "killed " + point.where,
                false);
  }
  return exploration;
}
