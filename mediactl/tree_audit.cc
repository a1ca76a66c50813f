// Reading a model's tree for the audit: every label line of the four label
// files, the settings file's media size, the names of inf/ and
// inf/customtape/ and the change record, judged together in one pass over
// each. Identifiers are kept as 48-bit numbers in one hash table and names
// are compared after sorting, so the audit stays linear (n log n for the
// names) whatever the files hold.
#include "mediactl/tree_audit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <type_traits>
#include <utility>

#include "common/change_record.h"
#include "common/hooks.h"
#include "common/keyed_hash.h"
#include "common/label_entry.h"
#include "common/label_files.h"
#include "common/line_reader.h"
#include "common/media_size.h"
#include "common/model_lock.h"
#include "common/regular_file.h"
#include "mediactl/companion.h"
#include "mediactl/label_change.h"
#include "mediactl/label_steps.h"
#include "mediactl/tree_check.h"

namespace {

// The files the audit reads, in the order of their bits and of file lists:
// the label files (kLabelFileOrder), the four that hold a label's lines
// first and the settings file last.
constexpr auto kAuditedFiles = [] {
  std::array<TreeFile, kLabelFileCount> files{};
  size_t count = 0;
  for (TreeFile file : kLabelFileOrder) {
    if (file != TreeFile::kRcFile) files[count++] = file;
  }
  files[count] = TreeFile::kRcFile;
  return files;
}();
constexpr size_t kAuditedFileCount = kAuditedFiles.size();
constexpr size_t kSettingsIndex = kAuditedFileCount - 1;

// The copy an older tool wrote whole before it removed the file it
// replaced (and so left alone when it was killed between the two).
constexpr char kOlderCopySuffix[] = ".$$$";

enum class LabelLineKind { kNone, kEntry, kDamaged };

struct LabelLine {
  uint64_t id = 0;
  bool validId = false;   // the 15 characters at the tag are an identifier
  std::string_view name;  // function and paper information files
};

// Reads one line of a label file of kind file. A line without the tag
// holds no label (kNone). One with it is an entry when it reads as the
// file's line of a label: in the function file, an entry as optconf's
// loader reads it (ParseLabelEntry with Separator::kSlash) whose name runs
// to the line end with the length its two hexadecimal digits give; in the
// paper information file, an entry as the lookup reads it
// (Separator::kAny) whose name of that length is followed by ":"; in the
// imaging-area and paper-dimension files, a whole identifier at the tag.
// Anything else is kDamaged; read->validId then tells whether the
// identifier at the tag is whole all the same.
LabelLineKind ReadLabelLine(TreeFile file, std::string_view line, LabelLine* read) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  const size_t tag = FindLabelTag(line);
  if (tag == std::string_view::npos) return LabelLineKind::kNone;
  read->validId = ParseLabelId(line.substr(tag, kLabelIdLength), &read->id);
  if (!read->validId) return LabelLineKind::kDamaged;
  if (file == TreeFile::kImagingAreaFile || file == TreeFile::kPaperDimensionFile) {
    return LabelLineKind::kEntry;
  }
  LabelEntry entry;
  const Separator separator = file == TreeFile::kFuncFile ? Separator::kSlash : Separator::kAny;
  if (!ParseLabelEntry(line, separator, &entry) || entry.nameLength == 0 ||
      entry.name.size() != entry.nameLength) {
    return LabelLineKind::kDamaged;
  }
  const std::string_view after = line.substr(tag + kLabelNameOffset + entry.nameLength);
  const bool whole = file == TreeFile::kFuncFile ? after.empty() : after.substr(0, 1) == ":";
  if (!whole) return LabelLineKind::kDamaged;
  read->name = entry.name;
  return LabelLineKind::kEntry;
}

// Calls each(line, number) for every line of the file name in folder,
// numbered from 1, as mediactl reads every file of a tree (common/
// line_reader.h). False with *failure set when the file cannot be opened or
// read, or is refused.
template <typename Each>
bool ForEachLine(const TreeFolder& folder, std::string_view name, Each each, FileError* failure) {
  const FileDescriptor file(folder.OpenFile(name, O_RDONLY, failure));
  if (file.get() < 0) return false;
  LineReader reader(file.get(), LineRule::kWholeLines);
  std::string_view line;
  size_t number = 0;
  while (reader.Next(&line)) each(line, ++number);
  if (reader.error() != 0) return Fail(failure, folder.PathOf(name).view(), reader.error());
  return true;
}

// Calls each(name) for every name in folder but "." and "..", in the
// folder's order. False with *failure set when it cannot be read.
template <typename Each>
bool ForEachName(const TreeFolder& folder, Each each, FileError* failure) {
  const int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(failure, folder.path(), errno);
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    const int error = errno;
    close(fd);
    return Fail(failure, folder.path(), error);
  }
  errno = 0;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") each(name);
    errno = 0;
  }
  const int error = errno;
  closedir(entries);
  if (error != 0) return Fail(failure, folder.path(), error);
  return true;
}

enum class RecordState { kNone, kPending, kDamaged };

// What the change record in inf says, read as FinishPendingChange reads
// it (ReadChangeRecord) but changing nothing; *record gets what it names.
// One the run may not read is taken for a pending change, which a run as
// root judges.
RecordState ChangeRecordState(const TreeFolder& inf, std::string_view model, ChangeRecord* record) {
  const LabelFileNames names(model);
  RecordText kind = RecordText::kDamaged;
  const char* reason = nullptr;
  bool missing = false;
  FileError failure;
  if (!ReadChangeRecord(inf, names.files(), &kind, record, &reason, &missing, &failure)) {
    if (missing) return RecordState::kNone;
    return failure.error == EACCES && failure.reason == nullptr ? RecordState::kPending
                                                                : RecordState::kDamaged;
  }
  return kind == RecordText::kDamaged ? RecordState::kDamaged : RecordState::kPending;
}

// Whether copy in inf is whole enough to stand for the missing file of kind
// file: a regular file with one link, owned by root or the running user,
// not empty, ending in a line feed, and read whole as that kind of file
// (every label line an entry; a settings file that starts with its section
// header, as optconf requires).
bool WholeCopy(const TreeFolder& inf, TreeFile file, std::string_view copy) {
  FileError ignored;
  const FileDescriptor fd(inf.OpenFile(copy, O_RDONLY, &ignored));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || st.st_nlink != 1 || st.st_size == 0 ||
      (st.st_uid != 0 && st.st_uid != geteuid())) {
    return false;
  }
  LineReader reader(fd.get(), LineRule::kWholeLines);
  std::string_view line;
  bool whole = true;
  bool endsLine = false;
  bool headerSeen = false;
  while (whole && reader.Next(&line)) {
    endsLine = line.back() == '\n';
    if (file == TreeFile::kRcFile) {
      if (headerSeen) continue;
      const size_t start = line.find_first_not_of(" \t\r\n");
      if (start == std::string_view::npos || line[start] == '#') continue;
      whole = line[start] == '[';
      headerSeen = true;
      continue;
    }
    LabelLine read;
    whole = ReadLabelLine(file, line, &read) != LabelLineKind::kDamaged;
  }
  return whole && reader.error() == 0 && endsLine && (file != TreeFile::kRcFile || headerSeen);
}

constexpr const char* kKindNames[] = {
    "half-label",         "unlisted",
    "duplicate-name",     "duplicate-identifier",
    "unknown-media-size", "missing-record",
    "missing-file",       "leftover",
    "pending-change",     "damaged-change-record",
    "damaged-line",
};
constexpr size_t kKindCount = sizeof kKindNames / sizeof kKindNames[0];
static_assert(kKindCount == static_cast<size_t>(FindingKind::kDamagedLine) + 1);

constexpr char kOurTemporary[] = "temporary file of an interrupted change";
constexpr char kOlderCopy[] =
    "an older tool's copy beside %s; which of the two is whole is for the administrator to judge";
constexpr char kSettingsBackup[] =
    "a backup beside %s; which of the two is whole is for the administrator to judge";

// Memory for the audit's large arrays, whose pages are all written soon
// after they are had: taken from the system in one mapping whose pages are
// faulted in with one call, since a fault for each page costs several
// times as much (optconf/custom_media.cc does the same). Small arrays, and
// a kernel that cannot populate, take the usual way.
template <typename T>
struct PopulatedAllocator {
  using value_type = T;
  static constexpr size_t kMappedFrom = 256 * 1024;

  PopulatedAllocator() = default;
  template <typename U>
  explicit PopulatedAllocator(const PopulatedAllocator<U>&) {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedFrom) return static_cast<T*>(::operator new(bytes));
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    madvise(mapped, bytes, MADV_POPULATE_WRITE);
    return static_cast<T*>(mapped);
  }
  void deallocate(T* data, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedFrom) {
      ::operator delete(data);
    } else {
      munmap(data, bytes);
    }
  }
  // An array made with a size leaves values without initialisers as the
  // memory holds them: every such array is written whole before it is
  // read, and clearing it first would cost as much again.
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const PopulatedAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using Array = std::vector<T, PopulatedAllocator<T>>;

// count zeroed values of T in a mapping of their own, populated as above;
// the fresh pages of a mapping are zero, so nothing is written here.
template <typename T>
class ZeroedArray {
 public:
  ZeroedArray() = default;
  explicit ZeroedArray(size_t count) : count_(count) {
    void* mapped =
        mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    madvise(mapped, Bytes(), MADV_POPULATE_WRITE);
    data_ = static_cast<T*>(mapped);
  }
  ~ZeroedArray() {
    if (data_ != nullptr) munmap(data_, Bytes());
  }
  ZeroedArray(ZeroedArray&& other) noexcept { *this = std::move(other); }
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    return *this;
  }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  size_t size() const { return count_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + count_; }

 private:
  size_t Bytes() const { return count_ * sizeof(T); }
  T* data_ = nullptr;
  size_t count_ = 0;
};

// An index of values 0, 1, 2... by a hash of what each stands for, in one
// array probed in order: a lookup costs one or two cache lines where a
// table of nodes costs a miss per node. The hashes are keyed for the run
// (common/keyed_hash.h), since the label files are writable by others, who
// must not be able to lay texts that all share a slot.
class FlatIndex {
 public:
  explicit FlatIndex(size_t expected) { Grow(expected); }

  // Brings the first slot for hash into the cache ahead of its use, so
  // that a run of lookups waits for memory once rather than each in turn.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // The value stored for hash where equal(value) holds, or -1.
  template <typename Equal>
  int64_t Find(uint64_t hash, Equal equal) const {
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.stored == 0) return -1;
      if (slot.tag == tag && equal(slot.stored - 1)) return slot.stored - 1;
    }
  }

  // The value stored for hash where equal(value) holds; otherwise stores
  // fresh for hash and returns it. hashOf(value) gives the hash of a value
  // stored before, for a table that grows.
  template <typename Equal, typename HashOf>
  uint32_t FindOrAdd(uint64_t hash, uint32_t fresh, Equal equal, HashOf hashOf) {
    if (2 * (count_ + 1) > slots_.size()) {
      ZeroedArray<Slot> old = std::move(slots_);
      Grow(old.size());
      for (const Slot& slot : old) {
        if (slot.stored != 0) Place(hashOf(slot.stored - 1), slot.stored);
      }
    }
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.stored == 0) {
        slot = {tag, fresh + 1};
        ++count_;
        return fresh;
      }
      if (slot.tag == tag && equal(slot.stored - 1)) return slot.stored - 1;
    }
  }

 private:
  // A slot of zero bytes is empty, so that the fresh zero pages of a
  // mapping need no writing.
  struct Slot {
    uint32_t tag;     // the high half of the hash; the low half gives the place
    uint32_t stored;  // the value and one
  };

  // Empty room for at least twice as many values as expected.
  void Grow(size_t expected) {
    size_t size = 16;
    while (size < 2 * expected + 2) size *= 2;
    slots_ = ZeroedArray<Slot>(size);
    mask_ = size - 1;
  }
  void Place(uint64_t hash, uint32_t stored) {
    size_t at = hash & mask_;
    while (slots_[at].stored != 0) at = (at + 1) & mask_;
    slots_[at] = {static_cast<uint32_t>(hash >> 32), stored};
  }

  ZeroedArray<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// The top 36 bits of a keyed hash and, below them, the index of what it
// stands for, in one word: half the memory of the two apart, which the
// sorts below move again and again. Equal keys may stand for different
// texts, which the users of a sort tell apart.
struct Keyed {
  static constexpr int kIndexBits = 28;
  static constexpr uint64_t kIndexMask = (uint64_t{1} << kIndexBits) - 1;
  uint64_t packed;

  static Keyed Of(uint64_t hash, size_t index) {
    return {(hash & ~kIndexMask) | static_cast<uint64_t>(index)};
  }
  uint64_t key() const { return packed >> kIndexBits; }
  uint32_t index() const { return static_cast<uint32_t>(packed & kIndexMask); }
};
// The most items a sort takes: far more lines than the largest file
// (kMaxTreeFileSize) holds.
inline constexpr size_t kMaxKeyed = Keyed::kIndexMask;

// Sorts items by key and, for equal keys, by index. The keys are keyed
// hashes, spread evenly whatever the files hold, so a radix sort of their
// top sixteen bits in two passes (linear, and reading and writing memory
// in order rather than waiting for it at every item) leaves runs of a few
// items at most, which an insertion sort finishes.
void SortByKey(Array<Keyed>* items, Array<Keyed>* scratch) {
  constexpr int kDigitBits = 8;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  scratch->resize(items->size());
  uint32_t counts[kBuckets];
  for (int shift = 64 - 2 * kDigitBits; shift < 64; shift += kDigitBits) {
    std::fill(std::begin(counts), std::end(counts), 0);
    for (const Keyed& item : *items) ++counts[(item.packed >> shift) & (kBuckets - 1)];
    uint32_t start = 0;
    for (uint32_t& count : counts) {
      const uint32_t here = count;
      count = start;
      start += here;
    }
    Keyed* out = scratch->data();
    for (const Keyed& item : *items) out[counts[(item.packed >> shift) & (kBuckets - 1)]++] = item;
    items->swap(*scratch);
  }
  Keyed* data = items->data();
  for (size_t i = 1; i < items->size(); ++i) {
    const Keyed item = data[i];
    size_t j = i;
    for (; j > 0 && data[j - 1].packed > item.packed; --j) data[j] = data[j - 1];
    data[j] = item;
  }
}

// What is known of one identifier, in the order identifiers are first met.
struct IdState {
  uint64_t id;
  uint32_t firstEntry = 0;    // index of its first function-file entry
  uint32_t paperInfName = 0;  // offset of its name in the paper information file, in texts_
  uint8_t paperInfNameLength = 0;
  uint8_t files = 0;        // the label files whose entries hold it
  uint8_t funcEntries = 0;  // its entries in the function file: 0, 1, or 2 for more
  bool damaged = false;     // it stands in a damaged line
  bool paperInfNamed = false;
};

// One entry of the function file.
struct FuncEntry {
  uint32_t state;  // of its identifier, in states_
  uint32_t nameOffset;
  uint32_t firstOfName;  // the first entry of the same name
  uint8_t nameLength;
};

// What is known of a name, at the first entry that has it.
struct NameState {
  bool duplicate = false;
  bool hasRecord = false;
  bool staying = false;  // an entry of the name is no half label
};

class Audit {
 public:
  Audit(ModelFolders* folders, const TreeFolder& inf)
      : folders_(folders),
        inf_(inf),
        key_(ProcessHashKey()),
        idKey_(SipHash13(key_, "identifiers")),
        ids_(0) {}

  bool Run(std::vector<Finding>* findings, FileError* failure);

 private:
  void Add(FindingKind kind, std::vector<std::string> fields) {
    byKind_[static_cast<size_t>(kind)].push_back({kind, std::move(fields), {}, {}, false});
  }
  std::string_view Text(uint32_t offset, uint32_t length) const {
    return std::string_view(texts_).substr(offset, length);
  }
  std::string_view NameOf(const FuncEntry& entry) const {
    return Text(entry.nameOffset, entry.nameLength);
  }
  // A bijection of the identifier's number under the run's key, so that
  // no two identifiers share a hash and nobody without the key can choose
  // which fall together in the table.
  uint64_t IdHash(uint64_t id) const {
    uint64_t h = (id ^ idKey_) * 0x9E3779B97F4A7C15u;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 32);
  }
  // The state of id, made when it is first met. The files of a tree list
  // their labels in the same order or in reverse (a new label goes first
  // in the function file and last elsewhere), so the neighbours of the
  // state last met, and the first and the last, are tried before the
  // index, which is made only when one of them misses.
  IdState& State(uint64_t id) {
    for (size_t near : {last_ + 1, last_ - 1, last_, size_t{0}, states_.size() - 1}) {
      if (near < states_.size() && states_[near].id == id) return states_[last_ = near];
    }
    if (!idsIndexed_) IndexIds();
    const uint32_t fresh = static_cast<uint32_t>(states_.size());
    const uint32_t at = ids_.FindOrAdd(
        IdHash(id), fresh, [this, id](uint32_t value) { return states_[value].id == id; },
        [this](uint32_t value) { return IdHash(states_[value].id); });
    if (at == fresh) states_.push_back({id});
    return states_[last_ = at];
  }
  // The first entry of the function file named name, or -1.
  int64_t FindName(std::string_view name) const;

  bool ListInf(FileError* failure);
  bool ListRecords(FileError* failure);
  bool ReadLabelFile(size_t index, FileError* failure);
  void IndexFunctionFile();
  void IndexIds();
  bool ReadSettings(FileError* failure);
  void Judge();

  ModelFolders* folders_;
  const TreeFolder& inf_;
  const HashKey key_;
  const uint64_t idKey_;
  std::vector<Finding> byKind_[kKindCount];

  // Per label file of kAuditedFiles and the settings file: its name, and
  // the name it is read from (itself, its whole copy, or none).
  TreeFileName fileNames_[kAuditedFileCount];
  std::string sources_[kAuditedFileCount];
  bool unreadable_[kAuditedFileCount] = {};

  FlatIndex ids_;  // identifier → its index in states_, once IndexIds made it
  bool idsIndexed_ = false;
  // The keyed hashes of the function file's names, each with the first
  // entry of a name, in the order of the hashes.
  Array<Keyed> nameKeys_;
  Array<Keyed> scratch_;  // of the sorts
  Array<IdState> states_;
  size_t last_ = 0;
  Array<FuncEntry> entries_;
  Array<NameState> nameStates_;  // by entry, at the first of each name
  // The function file's entries' identifiers, and those of its damaged
  // lines, until IndexFunctionFile.
  Array<uint64_t> funcIds_;
  std::vector<uint64_t> damagedFuncIds_;
  std::string texts_;  // the names read, one after the other
  bool haveRecords_ = false;
  bool mediaSizeSet_ = false;
  std::string mediaSize_;
};

bool Audit::ListInf(FileError* failure) {
  std::vector<std::string> names;
  auto keep = [&names](std::string_view name) { names.emplace_back(name); };
  if (!ForEachName(inf_, keep, failure)) return false;
  std::sort(names.begin(), names.end());
  const LabelFileNames labelFiles(folders_->model());
  // The temporaries a pending change names are that change's, not left over.
  ChangeRecord record;
  switch (ChangeRecordState(inf_, folders_->model(), &record)) {
    case RecordState::kNone:
      break;
    case RecordState::kPending:
      Add(FindingKind::kPendingChange, {});
      break;
    case RecordState::kDamaged:
      Add(FindingKind::kDamagedChangeRecord, {});
      break;
  }
  auto ofRecord = [&record](std::string_view name) {
    for (size_t i = 0; i < record.count; ++i) {
      if (record.TemporaryOf(i).view() == name) return true;
    }
    return false;
  };
  for (const std::string& name : names) {
    std::string_view file;
    if (SplitTemporaryName(name, &file) && labelFiles.withBackup().Holds(file) && !ofRecord(name)) {
      Add(FindingKind::kLeftover, {name, kOurTemporary});
      byKind_[static_cast<size_t>(FindingKind::kLeftover)].back().ours = true;
    }
  }
  // Copies beside a file that is there; beside a missing one they are named
  // in its missing-file line.
  for (size_t i = 0; i < kAuditedFileCount; ++i) {
    const std::string name(fileNames_[i].view());
    if (sources_[i] != name) continue;
    const bool settings = kAuditedFiles[i] == TreeFile::kRcFile;
    for (const char* suffix : {kOlderCopySuffix, kSettingsBackupSuffix}) {
      if (suffix == kSettingsBackupSuffix && !settings) continue;
      const std::string copy = name + suffix;
      if (!std::binary_search(names.begin(), names.end(), copy)) continue;
      char what[256];
      snprintf(what, sizeof what, suffix == kOlderCopySuffix ? kOlderCopy : kSettingsBackup,
               name.c_str());
      Add(FindingKind::kLeftover, {copy, what});
    }
  }
  return true;
}

bool Audit::ListRecords(FileError* failure) {
  FileError openFailure;
  const TreeFolder* folder = folders_->Get(ModelFolder::kCustomTape, &openFailure);
  if (folder == nullptr) {
    // Without the folder no label has its record; anything else that keeps
    // it closed is a tree that cannot be read.
    if (openFailure.reason == nullptr &&
        (openFailure.error == ENOENT || openFailure.error == ENOTDIR)) {
      haveRecords_ = true;
      return true;
    }
    if (failure != nullptr) *failure = openFailure;
    return false;
  }
  // The names of the records, looked up together once all are read.
  const std::string_view suffix = kTapeRecordSuffix;
  std::string names;
  Array<uint32_t> ends;
  auto each = [this, suffix, &names, &ends](std::string_view name) {
    std::string_view file;
    // The temporary of a record, under its one name, or under a name of
    // its own as earlier builds wrote it.
    const bool temporary = SplitTemporaryName(name, &file);
    if (name == kTapeRecordTemporary || (temporary && file.size() > suffix.size() &&
                                         file.substr(file.size() - suffix.size()) == suffix)) {
      Add(FindingKind::kLeftover, {"customtape/" + std::string(name), kOurTemporary});
      byKind_[static_cast<size_t>(FindingKind::kLeftover)].back().ours = true;
    }
    if (temporary || name == kTapeRecordTemporary) return;
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) {
      return;
    }
    names.append(name.substr(0, name.size() - suffix.size()));
    ends.push_back(static_cast<uint32_t>(names.size()));
  };
  if (!ForEachName(*folder, each, failure)) return false;
  // In the order of their keyed hashes, beside the function file's names.
  if (ends.size() > kMaxKeyed) return Fail(failure, folder->path(), EFBIG);
  Array<Keyed> sorted;
  sorted.reserve(ends.size());
  for (size_t i = 0, start = 0; i < ends.size(); start = ends[i++]) {
    sorted.push_back(
        Keyed::Of(SipHash13(key_, std::string_view(names).substr(start, ends[i] - start)), i));
  }
  SortByKey(&sorted, &scratch_);
  size_t head = 0;
  for (const Keyed& record : sorted) {
    while (head < nameKeys_.size() && nameKeys_[head].key() < record.key()) ++head;
    const uint32_t index = record.index();
    const size_t start = index == 0 ? 0 : ends[index - 1];
    const std::string_view name = std::string_view(names).substr(start, ends[index] - start);
    for (size_t at = head; at < nameKeys_.size() && nameKeys_[at].key() == record.key(); ++at) {
      const uint32_t entry = nameKeys_[at].index();
      if (NameOf(entries_[entry]) == name) nameStates_[entry].hasRecord = true;
    }
  }
  haveRecords_ = true;
  return true;
}

bool Audit::ReadLabelFile(size_t index, FileError* failure) {
  const TreeFile file = kAuditedFiles[index];
  const uint8_t bit = static_cast<uint8_t>(1u << index);
  const std::string fileName(fileNames_[index].view());
  auto each = [&](std::string_view line, size_t number) {
    LabelLine read;
    switch (ReadLabelLine(file, line, &read)) {
      case LabelLineKind::kNone:
        return;
      case LabelLineKind::kDamaged:
        Add(FindingKind::kDamagedLine, {fileName, std::to_string(number)});
        if (read.validId && file == TreeFile::kFuncFile) {
          damagedFuncIds_.push_back(read.id);
        } else if (read.validId) {
          State(read.id).damaged = true;
        }
        return;
      case LabelLineKind::kEntry:
        break;
    }
    if (file == TreeFile::kFuncFile) {
      // Indexed once the whole file is read (IndexFunctionFile).
      entries_.push_back(
          {0, static_cast<uint32_t>(texts_.size()), 0, static_cast<uint8_t>(read.name.size())});
      funcIds_.push_back(read.id);
      texts_.append(read.name);
      return;
    }
    IdState& state = State(read.id);
    state.files |= bit;
    if (file == TreeFile::kPaperInfFile && !state.paperInfNamed && state.funcEntries == 0) {
      // Kept only for an identifier the function file does not list, for
      // whom no other file gives a name.
      state.paperInfNamed = true;
      state.paperInfName = static_cast<uint32_t>(texts_.size());
      state.paperInfNameLength = static_cast<uint8_t>(read.name.size());
      texts_.append(read.name);
    }
  };
  if (sources_[index].empty()) return true;
  if (file == TreeFile::kFuncFile) {
    // Room for the labels, from the size of the file, once. The file may
    // have grown since its size was checked (others can write it): the
    // room goes no further than a file the open below accepts.
    struct stat st {};
    if (inf_.Stat(sources_[index], &st) == 0 && st.st_size > 0) {
      const auto size = static_cast<size_t>(std::min(st.st_size, kMaxTreeFileSize));
      const size_t lines = size / (kLabelNameOffset + 2);
      entries_.reserve(lines);
      funcIds_.reserve(lines);
      texts_.reserve(size);
    }
  }
  return ForEachLine(inf_, sources_[index], each, failure);
}

// The entries of the function file, read whole, are grouped by identifier
// and by name, each sorted (SortByKey) so that equal ones stand together.
void Audit::IndexFunctionFile() {
  const size_t count = entries_.size();
  Array<Keyed> sorted;
  sorted.reserve(count);
  // By the identifiers' keyed hashes; within a run of one key, each entry
  // takes the first of its identifier.
  for (size_t i = 0; i < count; ++i) sorted.push_back(Keyed::Of(IdHash(funcIds_[i]), i));
  SortByKey(&sorted, &scratch_);
  Array<uint32_t> firstOfId(count);
  for (size_t i = 0, j = 0; i < count; i = j) {
    for (j = i; j < count && sorted[j].key() == sorted[i].key(); ++j) {
      const uint32_t entry = sorted[j].index();
      firstOfId[entry] = entry;
      for (size_t k = i; k < j; ++k) {
        const uint32_t earlier = sorted[k].index();
        if (firstOfId[earlier] == earlier && funcIds_[earlier] == funcIds_[entry]) {
          firstOfId[entry] = earlier;
          break;
        }
      }
    }
  }
  states_.reserve(count + 16);
  for (size_t i = 0; i < count; ++i) {
    if (firstOfId[i] == i) {
      entries_[i].state = static_cast<uint32_t>(states_.size());
      states_.push_back({funcIds_[i]});
      states_.back().firstEntry = static_cast<uint32_t>(i);
    } else {
      entries_[i].state = entries_[firstOfId[i]].state;
    }
    IdState& state = states_[entries_[i].state];
    state.files |= 1;
    if (state.funcEntries < 2) ++state.funcEntries;
  }
  last_ = states_.empty() ? 0 : states_.size() - 1;

  // Names by their keyed hashes: a run of one hash holds one name but for
  // a collision, which nobody without the key can bring about.
  sorted.clear();
  for (size_t i = 0; i < count; ++i)
    sorted.push_back(Keyed::Of(SipHash13(key_, NameOf(entries_[i])), i));
  SortByKey(&sorted, &scratch_);
  nameStates_.resize(count);
  nameKeys_.reserve(count);
  for (size_t i = 0, j = 0; i < count; i = j) {
    const size_t heads = nameKeys_.size();
    for (j = i; j < count && sorted[j].key() == sorted[i].key(); ++j) {
      const uint32_t entry = sorted[j].index();
      entries_[entry].firstOfName = entry;
      for (size_t head = heads; head < nameKeys_.size(); ++head) {
        const uint32_t first = nameKeys_[head].index();
        if (NameOf(entries_[first]) == NameOf(entries_[entry])) {
          entries_[entry].firstOfName = first;
          nameStates_[first].duplicate = true;
          break;
        }
      }
      if (entries_[entry].firstOfName == entry) nameKeys_.push_back(sorted[j]);
    }
  }
  for (uint64_t id : damagedFuncIds_) State(id).damaged = true;
  funcIds_ = Array<uint64_t>();
}

// The index of every identifier met so far, each slot fetched a few ahead
// of its use: the index is larger than the caches, and lookups one after
// the other would each wait for memory.
void Audit::IndexIds() {
  constexpr size_t kAhead = 8;
  idsIndexed_ = true;
  ids_ = FlatIndex(states_.size() + 16);
  Array<uint64_t> hashes;
  hashes.reserve(states_.size());
  for (const IdState& state : states_) hashes.push_back(IdHash(state.id));
  for (size_t i = 0; i < states_.size(); ++i) {
    if (i + kAhead < states_.size()) ids_.Prefetch(hashes[i + kAhead]);
    ids_.FindOrAdd(
        hashes[i], static_cast<uint32_t>(i), [](uint32_t) { return false; },
        [this](uint32_t value) { return IdHash(states_[value].id); });
  }
}

int64_t Audit::FindName(std::string_view name) const {
  const Keyed wanted = Keyed::Of(SipHash13(key_, name), 0);
  auto at = std::lower_bound(nameKeys_.begin(), nameKeys_.end(), wanted,
                             [](const Keyed& a, const Keyed& b) { return a.packed < b.packed; });
  for (; at != nameKeys_.end() && at->key() == wanted.key(); ++at) {
    if (NameOf(entries_[at->index()]) == name) return at->index();
  }
  return -1;
}

bool Audit::ReadSettings(FileError* failure) {
  const size_t index = kSettingsIndex;
  if (sources_[index].empty()) return true;
  auto each = [this](std::string_view line, size_t) {
    std::string value;
    // The last MediaSize line is the one optconf keeps.
    if (MediaSizeLineValue(line, &value)) {
      mediaSize_ = std::move(value);
      mediaSizeSet_ = true;
    }
  };
  return ForEachLine(inf_, sources_[index], each, failure);
}

void Audit::Judge() {
  bool labelsKnown = true;
  for (size_t i = 0; i < kSettingsIndex; ++i) labelsKnown = labelsKnown && !unreadable_[i];
  const bool funcKnown = !unreadable_[0];
  constexpr uint8_t kAll = (1u << kSettingsIndex) - 1;

  auto fileList = [this](uint8_t bits) {
    std::string list;
    for (size_t i = 0; i < kSettingsIndex; ++i) {
      if ((bits & (1u << i)) == 0) continue;
      if (!list.empty()) list += ",";
      list += fileNames_[i].view();
    }
    return list;
  };
  auto isHalf = [&](const IdState& state) {
    return labelsKnown && !state.damaged && (state.files & 1) != 0 && state.files != kAll;
  };
  auto isUnlisted = [&](const IdState& state) {
    return labelsKnown && !state.damaged && (state.files & 1) == 0 && state.files != 0;
  };

  // The names of labels that stay whatever a repair removes: the companion
  // is not told to remove those. Nor a name with a zero byte, which no
  // command line can give, so the companion never had it; as an argument
  // it would end at that byte and name another label.
  for (const FuncEntry& entry : entries_) {
    if (!isHalf(states_[entry.state])) nameStates_[entry.firstOfName].staying = true;
  }
  auto told = [](std::string_view name, bool staying) {
    return !staying && name.find('\0') == std::string_view::npos;
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    const FuncEntry& entry = entries_[i];
    const IdState& state = states_[entry.state];
    if (state.firstEntry != i || !isHalf(state)) continue;
    const std::string id(LabelIdOf(states_[entry.state].id).view());
    const std::string name(NameOf(entry));
    Add(FindingKind::kHalfLabel,
        {name, id, fileList(state.files), fileList(static_cast<uint8_t>(kAll & ~state.files))});
    Finding& finding = byKind_[static_cast<size_t>(FindingKind::kHalfLabel)].back();
    finding.id = id;
    if (told(name, nameStates_[entry.firstOfName].staying)) finding.name = name;
  }
  for (const IdState& state : states_) {
    if (!isUnlisted(state)) continue;
    const std::string id(LabelIdOf(state.id).view());
    Add(FindingKind::kUnlisted, {id, fileList(state.files)});
    Finding& finding = byKind_[static_cast<size_t>(FindingKind::kUnlisted)].back();
    finding.id = id;
    const std::string_view name = Text(state.paperInfName, state.paperInfNameLength);
    const int64_t entry = FindName(name);
    if (state.paperInfNamed &&
        told(name, entry >= 0 && nameStates_[static_cast<size_t>(entry)].staying)) {
      finding.name = name;
    }
  }

  // Duplicates, each told once, in the order of their first entry.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].firstOfName == i && nameStates_[i].duplicate) {
      Add(FindingKind::kDuplicateName, {std::string(NameOf(entries_[i]))});
    }
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    const IdState& state = states_[entries_[i].state];
    if (state.funcEntries > 1 && state.firstEntry == i) {
      Add(FindingKind::kDuplicateIdentifier,
          {std::string(LabelIdOf(states_[entries_[i].state].id).view())});
    }
  }

  if (funcKnown && !unreadable_[kSettingsIndex] && mediaSizeSet_) {
    bool known = false;
    for (const char* size : kStandardMediaSizes) known = known || mediaSize_ == size;
    uint64_t number = 0;
    if (!known && ParseLabelId(mediaSize_, &number)) {
      for (const IdState& state : states_)
        known = known || (state.id == number && state.funcEntries > 0);
    }
    if (!known) Add(FindingKind::kUnknownMediaSize, {mediaSize_});
  }

  if (funcKnown && haveRecords_) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].firstOfName == i && !nameStates_[i].hasRecord) {
        Add(FindingKind::kMissingRecord, {std::string(NameOf(entries_[i]))});
      }
    }
  }
}

bool Audit::Run(std::vector<Finding>* findings, FileError* failure) {
  for (size_t i = 0; i < kAuditedFileCount; ++i) {
    fileNames_[i] = folders_->NameOf(kAuditedFiles[i]);
    const std::string name(fileNames_[i].view());
    struct stat st {};
    const int error = inf_.Stat(name, &st);
    if (error == 0) {
      // Refused in the words of the repair's check before a change.
      if (!inf_.CheckReplaceable(name, failure)) return false;
      sources_[i] = name;
      continue;
    }
    if (error != ENOENT) return Fail(failure, inf_.PathOf(name).view(), error);
    // Missing: named with the copies beside it, and read from a whole one.
    std::string copies;
    for (const char* suffix : {kOlderCopySuffix, kSettingsBackupSuffix}) {
      if (suffix == kSettingsBackupSuffix && kAuditedFiles[i] != TreeFile::kRcFile) continue;
      if (inf_.Stat(name + suffix, &st) == ENOENT) continue;
      if (!copies.empty()) copies += ",";
      copies += name + suffix;
    }
    Add(FindingKind::kMissingFile,
        copies.empty() ? std::vector<std::string>{name} : std::vector<std::string>{name, copies});
    if (WholeCopy(inf_, kAuditedFiles[i], name + kOlderCopySuffix)) {
      sources_[i] = name + kOlderCopySuffix;
    } else {
      unreadable_[i] = true;
    }
  }
  if (!ListInf(failure)) return false;
  for (size_t i = 0; i < kSettingsIndex; ++i) {
    if (!ReadLabelFile(i, failure)) return false;
    if (kAuditedFiles[i] == TreeFile::kFuncFile) IndexFunctionFile();
  }
  if (!ReadSettings(failure) || !ListRecords(failure)) return false;
  auto& leftovers = byKind_[static_cast<size_t>(FindingKind::kLeftover)];
  std::stable_sort(leftovers.begin(), leftovers.end(),
                   [](const Finding& a, const Finding& b) { return a.fields[0] < b.fields[0]; });
  Judge();
  findings->clear();
  for (auto& kind : byKind_) {
    for (Finding& finding : kind) findings->push_back(std::move(finding));
  }
  return true;
}

}  // namespace

const char* FindingKindName(FindingKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::string FindingLine(const Finding& finding) {
  std::string line = FindingKindName(finding.kind);
  for (const std::string& field : finding.fields) {
    line += "\t";
    line += field;
  }
  return line;
}

void PrintFinding(FILE* stream, const Finding& finding, const char* prefix) {
  fputs(prefix, stream);
  fputs(FindingKindName(finding.kind), stream);
  for (const std::string& field : finding.fields) {
    fputc('\t', stream);
    PutShown(stream, field);
  }
  fputc('\n', stream);
}

bool AuditTree(ModelFolders* folders, std::vector<Finding>* findings, FileError* failure) {
  KX_TRACE("mediactl", "AuditTree");
  const TreeFolder* inf = folders->Get(ModelFolder::kInf, failure);
  if (inf == nullptr) return false;
  Audit audit(folders, *inf);
  return audit.Run(findings, failure);
}

AuditCommand ReadAuditCommand(int argc, char* const argv[], std::string* printer) {
  if (argc == 2 && strcmp(argv[1], "--check") == 0) return AuditCommand::kCheck;
  if (argc == 4 && strcmp(argv[1], "-P") == 0 && strcmp(argv[3], "--repair") == 0) {
    const size_t length = strlen(argv[2]);
    if (length == 0 || length > kQueueNameMax) return AuditCommand::kNone;
    *printer = argv[2];
    return AuditCommand::kRepair;
  }
  return AuditCommand::kNone;
}

namespace {

constexpr int kStatusWhole = 0;
constexpr int kStatusFindings = 1;
constexpr int kStatusFailed = 255;

int Failed(FILE* out, FILE* err, std::string_view program, const FileError& failure,
           const char* action = nullptr) {
  fflush(out);
  ReportFileError(err, program, failure, action);
  fflush(err);
  return kStatusFailed;
}

// Prints findings on out and gives the status they make.
int PrintFindings(FILE* out, const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) PrintFinding(out, finding);
  fflush(out);
  return findings.empty() ? kStatusWhole : kStatusFindings;
}

bool OpenTree(ModelFolders* folders, std::string_view driverRoot, const char* model,
              FileError* failure) {
  return folders->Open(driverRoot, model, failure) &&
         folders->Get(ModelFolder::kInf, failure) != nullptr;
}

// What the step after taking the lock may mend: a pending change, the
// temporary files of runs that died, and a missing file it puts back.
bool OfTheStep(const Finding& finding) {
  return finding.kind == FindingKind::kPendingChange || finding.kind == FindingKind::kMissingFile ||
         finding.ours;
}

// Puts the missing file name back from its whole copy in inf: the copy
// flushed to disk, one rename that replaces nothing, then the folder
// flushed. 0 or the error number.
int RestoreFromCopy(const TreeFolder& inf, const std::string& name) {
  const std::string copy = name + kOlderCopySuffix;
  // The older tool that wrote the copy may never have flushed it: renamed
  // as it is, a power loss could leave the file by its name, empty.
  const int fd = OpenRegularFileAt(inf.fd(), copy.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  const int flushError = SyncFile(fd);
  close(fd);
  if (flushError != 0) return flushError;
  const int renameError = RenameWithoutReplacing(inf.fd(), copy.c_str(), name.c_str());
  if (renameError != 0) return renameError;
  return inf.Sync();
}

}  // namespace

int RunTreeCheck(std::string_view driverRoot, const char* model, std::string_view program,
                 FILE* out, FILE* err) {
  KX_TRACE("mediactl", "RunTreeCheck");
  ModelFolders folders;
  FileError failure;
  if (!OpenTree(&folders, driverRoot, model, &failure)) return Failed(out, err, program, failure);
  ModelLock lock;
  FileError lockFailure;
  switch (lock.Acquire(*folders.Get(ModelFolder::kModel, nullptr), kModelLockWaitMillis,
                       &lockFailure)) {
    case ModelLock::kLocked:
      break;
    case ModelLock::kCannotOpen:
      // A run that may not take the lock may still read: it says that
      // another run may be changing what it reads.
      PutShown(err, program);
      fputs(": cannot lock ", err);
      PutShown(err, lockFailure.path.view());
      fprintf(err, ": %s; the tree is read as it is\n", FileErrorReason(lockFailure));
      fflush(err);
      break;
    case ModelLock::kTimedOut:
      return Failed(out, err, program, lockFailure);
  }
  std::vector<Finding> findings;
  if (!AuditTree(&folders, &findings, &failure)) return Failed(out, err, program, failure);
  return PrintFindings(out, findings);
}

int RunTreeRepair(std::string_view driverRoot, const char* model, const std::string& printer,
                  std::string_view program, FILE* out, FILE* err) {
  KX_TRACE("mediactl", "RunTreeRepair");
  ModelFolders folders;
  FileError failure;
  // The companion program runs as root: the tree is checked as before any
  // removal.
  if (!OpenTree(&folders, driverRoot, model, &failure) ||
      !CheckTreeBeforeChange(&folders, false, "", &failure)) {
    return Failed(out, err, program, failure);
  }
  ModelLock lock;
  if (lock.Acquire(*folders.Get(ModelFolder::kModel, nullptr), kModelLockWaitMillis, &failure) !=
      ModelLock::kLocked) {
    return Failed(out, err, program, failure);
  }
  const TreeFolder* inf = folders.Get(ModelFolder::kInf, &failure);
  if (inf == nullptr) return Failed(out, err, program, failure);

  std::vector<Finding> before;
  if (!AuditTree(&folders, &before, &failure)) return Failed(out, err, program, failure);
  // A record that cannot be read may stand for a change half made: nothing
  // is changed until the administrator has judged the files.
  for (const Finding& finding : before) {
    if (finding.kind == FindingKind::kDamagedChangeRecord) return PrintFindings(out, before);
  }
  AfterLock done;
  if (!FinishAfterLock(&folders, RecordLeftovers::kRemoveAll, &done, &failure)) {
    return Failed(out, err, program, failure);
  }
  if (done.settingsRestored) {
    fflush(out);
    ReportSettingsRestored(err, program, folders.PathOf(TreeFile::kRcFile).view());
  }
  std::vector<Finding> findings;
  if (!AuditTree(&folders, &findings, &failure)) return Failed(out, err, program, failure);
  std::set<std::string> left;
  for (const Finding& finding : findings) {
    if (OfTheStep(finding)) left.insert(FindingLine(finding));
  }
  for (const Finding& finding : before) {
    if (OfTheStep(finding) && left.count(FindingLine(finding)) == 0) {
      PrintFinding(out, finding, "repaired\t");
    }
  }

  // Missing files come back first, each from its whole copy, or nothing is
  // repaired: the labels cannot be judged without them.
  std::vector<const Finding*> missing;
  for (const Finding& finding : findings) {
    if (finding.kind != FindingKind::kMissingFile) continue;
    const std::string& name = finding.fields[0];
    TreeFile file = TreeFile::kFuncFile;
    for (TreeFile each : kAuditedFiles) {
      if (folders.NameOf(each).view() == name) file = each;
    }
    if (!WholeCopy(*inf, file, name + kOlderCopySuffix)) return PrintFindings(out, findings);
    missing.push_back(&finding);
  }
  for (const Finding* finding : missing) {
    const std::string& name = finding->fields[0];
    if (const int restoreError = RestoreFromCopy(*inf, name)) {
      Fail(&failure, inf->PathOf(name).view(), restoreError);
      return Failed(out, err, program, failure, kActionRestore);
    }
    PrintFinding(out, *finding, "repaired\t");
  }
  if (!missing.empty() && !AuditTree(&folders, &findings, &failure)) {
    return Failed(out, err, program, failure);
  }

  // Every trace of a half label or an unlisted identifier goes, as a
  // removal of it would; an unknown media size falls back to the standard.
  LabelChange change;
  std::vector<const Finding*> repaired;
  std::vector<std::string> names;  // each once, in the order of the findings
  std::set<std::string> named;
  for (const Finding& finding : findings) {
    switch (finding.kind) {
      case FindingKind::kHalfLabel:
      case FindingKind::kUnlisted:
        change.removedIds.push_back(finding.id);
        if (!finding.name.empty() && named.insert(finding.name).second) {
          names.push_back(finding.name);
        }
        break;
      case FindingKind::kUnknownMediaSize:
        change.resetsMediaSize = true;
        break;
      default:
        continue;
    }
    repaired.push_back(&finding);
  }
  // Sorted once, as the change wants them: many labels may go.
  std::sort(change.removedIds.begin(), change.removedIds.end());
  change.removedIds.erase(std::unique(change.removedIds.begin(), change.removedIds.end()),
                          change.removedIds.end());
  // The spooler side is told first, as a removal tells it.
  LabelGeometry geometry;
  geometry.model = model;
  geometry.queueName = printer;
  for (const std::string& name : names) {
    geometry.labelName = name;
    fflush(out);
    const std::vector<std::string> args = RemovalArgs(geometry, folders);
    CompanionFailure companion;
    if (!RunCompanion(&folders, args, out, err, &companion)) {
      fflush(out);
      ReportCompanionFailure(err, program, companion);
      return kStatusFailed;
    }
  }
  if (CommitLabelChange(change, &folders, &failure) != ChangeResult::kDone) {
    return Failed(out, err, program, failure);
  }
  for (const Finding* finding : repaired) PrintFinding(out, *finding, "repaired\t");

  if (!AuditTree(&folders, &findings, &failure)) return Failed(out, err, program, failure);
  return PrintFindings(out, findings);
}
