// A model of the label change's protocol in a few lines, for the
// explorer's own tests: files of one folder replaced together through
// temporaries and a record, with faults the explorer must find chosen on
// the command line. It is no part of the product.
//
//   crash_model_protocol FOLDER FAULT VALUE [FILE...]
//
// first finishes or gives up a change a crashed run left in FOLDER, then
// sets every FILE to VALUE in one change. FAULT is "none" or the flush
// the run leaves out: "temporaries" (their data), "temporaries-names" (the
// folder before the record), "record" (the record's data), "record-name"
// (the folder between the record and the renames), "renames" (the folder
// after the renames); or the flush the finishing of a crashed run's change
// leaves out: "recovery-record" (the record and its name before the
// renames), "recovery-renames" (the folder before the record goes).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kRecord[] = "record";
constexpr char kEnd[] = "end\n";

std::string folder;
std::string fault;

std::string PathOf(const std::string& name) { return folder + "/" + name; }

bool Exists(const std::string& name) { return access(PathOf(name).c_str(), F_OK) == 0; }

void SyncFolder() {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  fsync(fd);
  close(fd);
}

bool WriteFile(const std::string& name, const std::string& data, bool flush) {
  const int fd = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  if (flush) fsync(fd);
  close(fd);
  return written;
}

std::string ReadFile(const std::string& name) {
  std::string data;
  const int fd = open(PathOf(name).c_str(), O_RDONLY);
  char buffer[512];
  ssize_t n;
  while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, n);
  if (fd >= 0) close(fd);
  return data;
}

// The record: one file name a line, then the end line.
void Recover() {
  const std::string record = ReadFile(kRecord);
  std::vector<std::string> files;
  size_t at = 0;
  for (size_t end; (end = record.find('\n', at)) != std::string::npos; at = end + 1) {
    files.push_back(record.substr(at, end - at));
  }
  const bool decided = !files.empty() && files.back() == "end";
  if (decided) files.pop_back();
  if (decided && fault != "recovery-record") {
    // The run that wrote the record may have died before it flushed it.
    const int fd = open(PathOf(kRecord).c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
    SyncFolder();
  }
  for (const std::string& file : files) {
    if (!Exists(file + ".new")) continue;
    if (decided) {
      rename(PathOf(file + ".new").c_str(), PathOf(file).c_str());
    } else {
      unlink(PathOf(file + ".new").c_str());
    }
  }
  if (Exists(kRecord)) {
    if (decided && fault != "recovery-renames") SyncFolder();
    unlink(PathOf(kRecord).c_str());
  }
  // Temporaries no record names.
  for (const char* file : {"a", "b", "c"}) unlink(PathOf(std::string(file) + ".new").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: crash_model_protocol FOLDER FAULT VALUE [FILE...]\n");
    return 2;
  }
  folder = argv[1];
  fault = argv[2];
  const std::string value = argv[3];
  Recover();
  if (argc == 4) return 0;
  std::string record;
  for (int i = 4; i < argc; ++i) {
    if (!WriteFile(std::string(argv[i]) + ".new", value + "\n", fault != "temporaries")) return 1;
    record += std::string(argv[i]) + "\n";
  }
  if (fault != "temporaries-names") SyncFolder();
  if (!WriteFile(kRecord, record + kEnd, fault != "record")) return 1;
  if (fault != "record-name") SyncFolder();
  for (int i = 4; i < argc; ++i) {
    if (rename(PathOf(std::string(argv[i]) + ".new").c_str(), PathOf(argv[i]).c_str()) != 0) {
      return 1;
    }
  }
  if (fault != "renames") SyncFolder();
  unlink(PathOf(kRecord).c_str());
  return 0;
}
