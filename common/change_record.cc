// The change record: written and read here, side by side, with the commit
// that writes it and the roll forward that reads it.
#include "common/change_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/regular_file.h"

namespace {

// Why a record is not followed. Each says what is wrong and what to do: an
// administrator has to look at the label files, since the change the
// record stands for may or may not have been made.
constexpr char kReasonNotRecord[] =
    "is no change record of these tools; check the label files and remove it";
constexpr char kReasonRecordLinks[] =
    "is a change record with more than one link; check the label files and remove it";
constexpr char kReasonRecordOwner[] =
    "is a change record owned by another user; check the label files and remove it";
constexpr char kReasonRecordTooLarge[] =
    "is too large for a change record; check the label files and remove it";
constexpr char kReasonRecordDamaged[] =
    "is a damaged change record; check the label files and remove it";
constexpr char kReasonForeignTemporary[] =
    "is named by a change record but is no file of these tools; check the label files and "
    "remove it and the record";

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Made by us, for us: a file that only root or the running user can have
// made, with no other name.
bool OwnedSingleFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == 0 || st.st_uid == geteuid());
}

bool FailIn(FileError* failure, const TreeFolder& folder, std::string_view name, int error,
            const char* reason = nullptr) {
  return Fail(failure, folder.PathOf(name).view(), error, reason);
}

// The record's text, read from the folder; false with *failure set when it
// is no file a record can be. *missing tells that there is none.
bool ReadRecord(const TreeFolder& folder, char* text, size_t* size, bool* missing,
                FileError* failure) {
  *missing = false;
  const int fd = OpenRegularFileAt(folder.fd(), kChangeRecordName, O_RDONLY);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) {
      *missing = true;
      return false;
    }
    // A link, or anything else that is no regular file (a folder is one of
    // those, reported as a device or FIFO is).
    const bool foreign = error == ELOOP || error == ENXIO || error == EISDIR || error == EINVAL;
    if (error == EISDIR) error = EINVAL;
    return FailIn(failure, folder, kChangeRecordName, error, foreign ? kReasonNotRecord : nullptr);
  }
  const FileDescriptor file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return FailIn(failure, folder, kChangeRecordName, errno);
  if (st.st_nlink != 1) {
    return FailIn(failure, folder, kChangeRecordName, EPERM, kReasonRecordLinks);
  }
  if (!OwnedSingleFile(st)) {
    return FailIn(failure, folder, kChangeRecordName, EPERM, kReasonRecordOwner);
  }
  if (st.st_size > static_cast<off_t>(kMaxChangeRecordSize)) {
    return FailIn(failure, folder, kChangeRecordName, EFBIG, kReasonRecordTooLarge);
  }
  // One byte more than a record may hold tells a file that grew since.
  size_t used = 0;
  while (used <= kMaxChangeRecordSize) {
    const ssize_t n = read(fd, text + used, kMaxChangeRecordSize + 1 - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailIn(failure, folder, kChangeRecordName, errno);
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > kMaxChangeRecordSize) {
    return FailIn(failure, folder, kChangeRecordName, EFBIG, kReasonRecordTooLarge);
  }
  *size = used;
  return true;
}

// Flushes the record there is to disk, with its name. Returns 0 or the
// error number.
int SyncRecord(const TreeFolder& folder) {
  const int fd = OpenRegularFileAt(folder.fd(), kChangeRecordName, O_RDONLY);
  if (fd < 0) return errno;
  const int error = SyncFile(fd);
  close(fd);
  return error != 0 ? error : folder.Sync();
}

// Removes each temporary the record names; for a change that is given up.
void RemoveTemporaries(const TreeFolder& folder, const ChangeRecord& record) {
  for (size_t i = 0; i < record.count; ++i) {
    unlinkat(folder.fd(), record.TemporaryOf(i).c_str(), 0);
  }
}

// Renames the record's temporaries over their files, in its order; one
// that is gone was renamed before. False with *failure set when one cannot
// be renamed or is no temporary of ours.
bool RenameTemporaries(const TreeFolder& folder, const ChangeRecord& record, bool checkEach,
                       FileError* failure) {
  for (size_t i = 0; i < record.count; ++i) {
    const TemporaryName temporary = record.TemporaryOf(i);
    if (checkEach) {
      struct stat st {};
      if (fstatat(folder.fd(), temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == ENOENT) continue;
        return FailIn(failure, folder, temporary.view(), error);
      }
      if (!OwnedSingleFile(st)) {
        return FailIn(failure, folder, temporary.view(), EPERM, kReasonForeignTemporary);
      }
    }
    if (renameat(folder.fd(), temporary.c_str(), folder.fd(), record.files[i].c_str()) != 0) {
      return FailIn(failure, folder, record.files[i].view(), errno);
    }
  }
  return true;
}

// Writes the record's text under its name and makes both durable: the
// data, then the name with the folder. Returns 0, or the error number, with
// no record left.
int WriteRecord(const TreeFolder& folder, const char* text, size_t size) {
  const int fd =
      OpenRegularFileAt(folder.fd(), kChangeRecordName, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno;
  int error = WriteFully(fd, text, size);
  if (error == 0) error = SyncFile(fd);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = folder.Sync();
  if (error != 0) unlinkat(folder.fd(), kChangeRecordName, 0);
  return error;
}

}  // namespace

ChangeToken NewChangeToken() {
  // Without a random source the clock makes it unique enough: no two
  // changes of one folder run at once (the model's lock), and the clock
  // moves between them.
  uint8_t bytes[kChangeTokenLength / 2];
  RandomBytes(bytes, sizeof bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  ChangeToken token;
  for (size_t i = 0; i < sizeof bytes; ++i) {
    token.text[2 * i] = kDigits[bytes[i] >> 4];
    token.text[2 * i + 1] = kDigits[bytes[i] & 0xf];
  }
  token.text[kChangeTokenLength] = '\0';
  return token;
}

TemporaryName TemporaryNameOf(std::string_view name, const ChangeToken& token) {
  TemporaryName temporary;
  if (!name.empty() && name.size() <= kMaxChangeFileName) {
    temporary.Assign({name, kTemporaryMarker, token.view()});
  }
  return temporary;
}

bool SplitTemporaryName(std::string_view entry, std::string_view* file) {
  const std::string_view marker = kTemporaryMarker;
  if (entry.size() <= marker.size() + kChangeTokenLength) return false;
  const size_t at = entry.size() - kChangeTokenLength - marker.size();
  if (Slice(entry, at, marker.size()) != marker) return false;
  for (size_t i = at + marker.size(); i < entry.size(); ++i) {
    if (!IsLowerHex(entry[i])) return false;
  }
  if (file != nullptr) *file = Slice(entry, 0, at);
  return true;
}

bool ChangeFiles::Holds(std::string_view name) const {
  if (!IsPlainName(name)) return false;
  for (size_t i = 0; i < count; ++i) {
    if (names[i] == name) return true;
  }
  if (anyNameEndingIn == nullptr) return false;
  const std::string_view ending = anyNameEndingIn;
  return name.size() > ending.size() &&
         Slice(name, name.size() - ending.size(), ending.size()) == ending;
}

bool ChangeRecord::Add(std::string_view file) {
  if (count == kMaxChangeFiles || file.empty() || file.size() > kMaxChangeFileName) return false;
  files[count].Assign({file});
  ++count;
  return true;
}

size_t FormatChangeRecord(const ChangeRecord& record, char* buffer, size_t size) {
  if (record.count == 0) return 0;
  PathBuffer<kMaxChangeRecordSize + 1> text;
  bool fits = text.Append(kChangeRecordHeader);
  for (size_t i = 0; fits && i < record.count; ++i) {
    fits = text.Append(record.files[i].view()) && text.Append(" ") &&
           text.Append(record.TemporaryOf(i).view()) && text.Append("\n");
  }
  fits = fits && text.Append(kChangeRecordEnd);
  if (!fits || text.size() > size) return 0;
  memcpy(buffer, text.c_str(), text.size());
  return text.size();
}

namespace {

RecordText ParseRecordText(std::string_view text, const ChangeFiles& files, ChangeRecord* record,
                           const char** reason) {
  *record = ChangeRecord();
  *reason = kReasonRecordDamaged;
  const std::string_view header = kChangeRecordHeader;
  if (text.size() < header.size()) {
    return Slice(header, 0, text.size()) == text ? RecordText::kUnfinished : RecordText::kDamaged;
  }
  if (Slice(text, 0, header.size()) != header) return RecordText::kDamaged;
  text.remove_prefix(header.size());
  bool haveToken = false;
  for (;;) {
    const size_t end = text.find('\n');
    // The rest of a record cut short in its writing.
    if (end == std::string_view::npos) return RecordText::kUnfinished;
    const std::string_view line = Slice(text, 0, end);
    text.remove_prefix(end + 1);
    if (line == std::string_view(kChangeRecordEnd, sizeof kChangeRecordEnd - 2)) {
      return text.empty() && record->count > 0 ? RecordText::kComplete : RecordText::kDamaged;
    }
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return RecordText::kDamaged;
    const std::string_view file = Slice(line, 0, space);
    const std::string_view temporary = Slice(line, space + 1, line.size() - space - 1);
    std::string_view temporaryOf;
    if (!files.Holds(file) || !SplitTemporaryName(temporary, &temporaryOf) || temporaryOf != file) {
      return RecordText::kDamaged;
    }
    for (size_t i = 0; i < record->count; ++i) {
      if (record->files[i].view() == file) return RecordText::kDamaged;
    }
    const std::string_view token =
        Slice(temporary, temporary.size() - kChangeTokenLength, kChangeTokenLength);
    if (!haveToken) {
      memcpy(record->token.text, token.data(), kChangeTokenLength);
      haveToken = true;
    } else if (token != record->token.view()) {
      return RecordText::kDamaged;
    }
    if (!record->Add(file)) return RecordText::kDamaged;
  }
}

}  // namespace

RecordText ParseChangeRecord(std::string_view text, const ChangeFiles& files, ChangeRecord* record,
                             const char** reason) {
  // A power loss may leave a record that was never flushed with its data,
  // or the end of it, lost as zeros: what comes before them must then be a
  // record cut short, never decided either.
  size_t kept = text.size();
  while (kept > 0 && text[kept - 1] == '\0') --kept;
  const RecordText read = ParseRecordText(Slice(text, 0, kept), files, record, reason);
  return kept == text.size() || read == RecordText::kUnfinished ? read : RecordText::kDamaged;
}

bool CommitChange(const TreeFolder& folder, const ChangeRecord& record, FileError* failure,
                  bool* decided) {
  if (decided != nullptr) *decided = false;
  char text[kMaxChangeRecordSize];
  const size_t size = FormatChangeRecord(record, text, sizeof text);
  if (size == 0) {
    RemoveTemporaries(folder, record);
    return FailIn(failure, folder, kChangeRecordName, ENAMETOOLONG);
  }

  // The temporaries' names reach the disk before the record that names
  // them: a name change of a folder is durable only once the folder is
  // flushed, in no order before that, so a record flushed with the folder
  // could otherwise outlive a temporary whose name was lost, and the next
  // run would take it for one already renamed. Then the decision: the
  // record on disk, with its name. Up to here the change can be given up.
  int error = folder.Sync();
  if (error == 0) error = WriteRecord(folder, text, size);
  if (error != 0) {
    RemoveTemporaries(folder, record);
    return FailIn(failure, folder, kChangeRecordName, error);
  }
  if (decided != nullptr) *decided = true;

  if (!RenameTemporaries(folder, record, false, failure)) return false;
  // Until the renames are on disk the record must stay: a power loss could
  // otherwise keep some of them and lose others. Left in place, the next
  // run carries it out again, which changes nothing that is done.
  if (folder.Sync() == 0) unlinkat(folder.fd(), kChangeRecordName, 0);
  return true;
}

bool ChangePending(const TreeFolder& folder) {
  struct stat st {};
  return fstatat(folder.fd(), kChangeRecordName, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool ReadChangeRecord(const TreeFolder& folder, const ChangeFiles& files, RecordText* kind,
                      ChangeRecord* record, const char** reason, bool* missing,
                      FileError* failure) {
  char text[kMaxChangeRecordSize + 1];
  size_t size = 0;
  if (!ReadRecord(folder, text, &size, missing, failure)) return false;
  *kind = ParseChangeRecord(std::string_view(text, size), files, record, reason);
  return true;
}

bool FinishPendingChange(const TreeFolder& folder, const ChangeFiles& files, PendingChange* outcome,
                         FileError* failure) {
  *outcome = PendingChange::kNone;
  RecordText kind = RecordText::kDamaged;
  ChangeRecord record;
  const char* reason = nullptr;
  bool missing = false;
  if (!ReadChangeRecord(folder, files, &kind, &record, &reason, &missing, failure)) return missing;

  switch (kind) {
    case RecordText::kDamaged:
      return FailIn(failure, folder, kChangeRecordName, EINVAL, reason);
    case RecordText::kUnfinished:
      // Written only in part, so never flushed, so no rename was made: the
      // change is given up. Temporaries its lost lines named are left to
      // RemoveLeftoverTemporaries.
      RemoveTemporaries(folder, record);
      unlinkat(folder.fd(), kChangeRecordName, 0);
      *outcome = PendingChange::kAbandoned;
      return true;
    case RecordText::kComplete:
      break;
  }
  // The run that wrote the record may have died before the record was on
  // disk: it is made durable before any rename it decides, or a power loss
  // could keep renames and lose the record that explains them.
  if (const int error = SyncRecord(folder)) {
    return FailIn(failure, folder, kChangeRecordName, error);
  }
  if (!RenameTemporaries(folder, record, true, failure)) return false;
  // Flushed even when this run renamed nothing: the renames of the run that
  // died may still be only in memory, and the record must outlive them.
  if (folder.Sync() == 0) unlinkat(folder.fd(), kChangeRecordName, 0);
  *outcome = PendingChange::kFinished;
  return true;
}

void RemoveLeftoverTemporaries(const TreeFolder& folder, const ChangeFiles& files) {
  const int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    std::string_view file;
    if (SplitTemporaryName(entry->d_name, &file) && files.Holds(file)) {
      unlinkat(folder.fd(), entry->d_name, 0);
    }
  }
  closedir(entries);
}
