// Two measurements of the tools.
//
// kx_bench (Google Benchmark): how the cost of one in-process run grows with
// the size of the files it reads: a label added and removed in a model tree
// that already holds n labels, optconf's full listing over a function file
// of n labels, and pagefit over a file of n page-size lines. Every one should
// grow linearly in n.
//
// kx_bench --floors [runs]: the built programs, each run as its own process,
// side by side with a floor, a small C program that does only the I/O no
// implementation can avoid (floor_io.c, floor_nothing.c); prints the median
// wall and processor times and their ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "mediactl/mediactl.h"
#include "optconf/optconf.h"
#include "pagefit/pagefit.h"

namespace {

class ScratchTree {
 public:
  ScratchTree() {
    char pattern[] = "/tmp/kxbench.XXXXXX";
    root_ = mkdtemp(pattern);
    root_ += "/";
  }
  // A fresh tree at root, which ends in "/".
  explicit ScratchTree(const std::string& root) : root_(root) {
    std::string command = "rm -rf '" + root_ + "' && mkdir -p '" + root_ + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "cannot create %s\n", root_.c_str());
  }
  ~ScratchTree() {
    std::string command = "rm -rf '" + root_ + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", root_.c_str());
  }
  const std::string& root() const { return root_; }

  void Write(const std::string& relative, const std::string& text, mode_t mode = 0644) const {
    std::string path = root_ + relative;
    FILE* file = fopen(path.c_str(), "w");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    chmod(path.c_str(), mode);
  }

  void Dirs(const std::string& relative) const {
    std::string command = "mkdir -p '" + root_ + relative + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "cannot create %s\n", relative.c_str());
  }

 private:
  std::string root_;
};

// The identifier of label i: a 7-byte name, 62 by 100 mm.
std::string Id(int i) {
  char id[32];
  snprintf(id, sizeof id, "KxL073E064%05X", i);
  return id;
}

std::string LabelName(int i) {
  char name[16];
  snprintf(name, sizeof name, "L%06d", i);
  return name;
}

// A model tree whose four label files hold n labels named L000000..., and,
// withRecords, inf/customtape/ a tape record of each.
void FillTree(const ScratchTree& tree, int n, bool withRecords = false) {
  tree.Dirs("rx4410e/inf/customtape");
  tree.Dirs("rx4410e/lpd");
  std::string func = "[SelectionItem]\nCopies={\"1~999\"}\nMediaSize={30x30,50x30}\n[CustomTape]\n";
  std::string paperInf, imaging, dimension;
  for (int i = 0; i < n; ++i) {
    const std::string name = LabelName(i);
    func += Id(i) + "/" + name + "\n";
    paperInf += Id(i) + "/" + name + ":\t696\t1110\n";
    imaging += Id(i) + "\t:\t8.50\t8.50\t167.24\t274.96\n";
    dimension += Id(i) + "\t:\t175.75\t283.46\n";
  }
  tree.Write("rx4410e/inf/kxrx4410efunc", func);
  tree.Write("rx4410e/inf/paperinfrx4410ept1", paperInf);
  tree.Write("rx4410e/inf/ImagingArea", imaging);
  tree.Write("rx4410e/inf/PaperDimension", dimension);
  tree.Write("rx4410e/inf/kxrx4410erc", "[rx4410e]\nCopies=1\nMediaSize=50x30\n");
  tree.Write("rx4410e/lpd/kxpapertoolcups", "#!/bin/sh\nexit 0\n", 0755);
  // Only names count for the check; the records stay empty.
  for (int i = 0; withRecords && i < n; ++i) {
    const std::string path = tree.root() + "rx4410e/inf/customtape/" + LabelName(i) + ".bin";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
  }
}

// A 32-bit hash without a key, of the multiply-and-rotate kind over 8-byte
// words with MurmurHash3's final mix: anyone who can write a model's
// function file can lay names that all share one of its values. Labels
// must load as fast under such names as under any other.
uint32_t UnkeyedHash(std::string_view text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t hash = text.size();
  auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash = (hash << 31) | (hash >> 33);
  };
  // Only texts of whole words are hashed here.
  for (size_t at = 0; at + 8 <= text.size(); at += 8) {
    uint64_t word = 0;
    memcpy(&word, text.data() + at, 8);
    mix(word);
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash);
}

// n names of 16 bytes that share one UnkeyedHash value: the first word of
// each is its own, and the second undoes the first's mixing, so that the
// state after both is the same for every name. A second word that would
// hold a NUL or a line end is skipped.
std::vector<std::string> SameHashNames(int n) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  constexpr uint64_t kState = 0x5A5A5A5A5A5A5A5Au;
  std::vector<std::string> names;
  for (uint64_t i = 0; names.size() < static_cast<size_t>(n); ++i) {
    char first[9];
    snprintf(first, sizeof first, "H%07llu", static_cast<unsigned long long>(i));
    uint64_t word = 0;
    memcpy(&word, first, 8);
    uint64_t hash = (16 ^ word) * kMultiplier;
    hash = (hash << 31) | (hash >> 33);
    const uint64_t second = hash ^ kState;
    char bytes[8];
    memcpy(bytes, &second, 8);
    if (memchr(bytes, '\0', 8) != nullptr || memchr(bytes, '\n', 8) != nullptr) continue;
    names.push_back(std::string(first, 8) + std::string(bytes, 8));
  }
  return names;
}

// A tree for the model rx4420c beside the other, whose function file holds n
// labels named by SameHashNames.
bool FillSameHashTree(const ScratchTree& tree, int n) {
  tree.Dirs("rx4420c/inf/customtape");
  std::string func = "[SelectionItem]\nCopies={\"1~999\"}\nMediaSize={30x30,50x30}\n[CustomTape]\n";
  const std::vector<std::string> names = SameHashNames(n);
  for (int i = 0; i < n; ++i) {
    if (UnkeyedHash(names[static_cast<size_t>(i)]) != UnkeyedHash(names[0])) return false;
    char id[32];
    snprintf(id, sizeof id, "KxL10%010X", i);
    func += std::string(id) + "/" + names[static_cast<size_t>(i)] + "\n";
  }
  tree.Write("rx4420c/inf/kxrx4420cfunc", func);
  tree.Write("rx4420c/inf/kxrx4420crc", "[rx4420c]\nCopies=1\nMediaSize=50x30\n");
  return true;
}

// Runs a tool in-process; run is RunMediactl or RunOptconf, which take the
// driver root in different forms.
template <typename RunTool>
int Run(RunTool run, std::vector<std::string> args, const std::string& root, FILE* sink) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if constexpr (std::is_invocable_v<RunTool, int, char* const*, const char*, FILE*, FILE*>) {
    return run(static_cast<int>(args.size()), argv.data(), root.c_str(), sink, sink);
  } else {
    return run(static_cast<int>(args.size()), argv.data(), root, sink, sink);
  }
}

void BM_MediactlAddRemove(benchmark::State& state) {
  ScratchTree tree;
  FillTree(tree, static_cast<int>(state.range(0)));
  FILE* sink = fopen("/dev/null", "w");
  for (auto _ : state) {
    Run(RunMediactl,
        {"mediactl_rx4410e", "-P", "Q", "-n", "Bench", "-w", "62", "-h", "100", "-l", "3", "-r",
         "3", "-t", "3", "-b", "3", "-S", "1"},
        tree.root(), sink);
    Run(RunMediactl, {"mediactl_rx4410e", "-P", "Q", "-d", "Bench"}, tree.root(), sink);
  }
  fclose(sink);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MediactlAddRemove)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

void BM_OptconfListing(benchmark::State& state) {
  ScratchTree tree;
  FillTree(tree, static_cast<int>(state.range(0)));
  FILE* sink = fopen("/dev/null", "w");
  for (auto _ : state) {
    Run([](int argc, char* const* argv, const char* root, FILE* out,
           FILE* err) { return RunOptconf(argc, argv, root, out, err); },
        {"optconf_rx4410e", "-P", "Q"}, tree.root(), sink);
  }
  fclose(sink);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OptconfListing)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

void BM_Pagefit(benchmark::State& state) {
  ScratchTree tree;
  std::string lines;
  for (int64_t i = 0; i < state.range(0); ++i) lines += "%%PageSize [283 425]\n";
  tree.Write("sizes", lines);
  std::string sizes = tree.root() + "sizes";
  FILE* sink = fopen("/dev/null", "w");
  for (auto _ : state) {
    std::vector<std::string> args{"pagefit", "1",      "2", "3", "4",  "5",
                                  "0",       "pstops", "a", "b", sizes};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    RunPagefit(static_cast<int>(args.size()), argv.data(), sink, sink);
  }
  fclose(sink);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Pagefit)->RangeMultiplier(10)->Range(100, 1000000)->Complexity();

// ---- The programs against their floors ----

// One process to run: the file to execute and its whole argument vector
// (argv[0] included, since it names the model).
struct Command {
  std::string path;
  std::vector<std::string> args;
};

// The program built beside the benchmark, or the one the environment
// variable names instead (for comparing two builds whose driver root is
// the same folder).
std::string Program(const char* variable, const char* built) {
  const char* chosen = getenv(variable);
  return chosen != nullptr && chosen[0] != '\0' ? chosen : built;
}

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The processor time used by the children waited for so far, their own
// children included.
double ChildrenSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What one run took: the wall time from its start to its exit, and the
// processor time it used. Negative when the run failed.
struct Timing {
  double wall = -1;
  double cpu = -1;
};

// Runs command with its standard output on /dev/null, or on a pipe that this
// process drains; its error output is this process's. A run that cannot be
// started or exits with a status other than 0 has failed; *outputBytes gets
// what went into the pipe.
Timing TimeRun(const Command& command, bool toPipe, long* outputBytes = nullptr) {
  int pipeEnds[2] = {-1, -1};
  if (toPipe && pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (toPipe) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  std::vector<std::string> args = command.args;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const double cpuStart = ChildrenSeconds();
  const double start = Seconds();
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, command.path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  long bytes = 0;
  if (toPipe) {
    close(pipeEnds[1]);
    static char buffer[1 << 16];
    ssize_t n;
    while (spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
      if (n > 0) bytes += n;
      if (n < 0 && errno != EINTR) break;
    }
    close(pipeEnds[0]);
  }
  if (spawned != 0) return {};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {};
  }
  const Timing timing{Seconds() - start, ChildrenSeconds() - cpuStart};
  if (outputBytes != nullptr) *outputBytes = bytes;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? timing : Timing{};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One row of the comparison: the program and its floor, run in turn (so
// that both see the same state of the machine), runs times each.
struct Comparison {
  const char* what;
  int labels;  // 0: the run does not depend on the labels
  double target;
  Command program;
  Command floor;
  bool toPipe;
};

bool Compare(const Comparison& row, int runs) {
  // A first run of each brings its files into the page cache.
  if (TimeRun(row.program, row.toPipe).wall < 0 || TimeRun(row.floor, row.toPipe).wall < 0) {
    fprintf(stderr, "%s: the first run failed\n", row.what);
    return false;
  }
  std::vector<double> programWall, floorWall, programCpu, floorCpu;
  for (int i = 0; i < runs; ++i) {
    const Timing program = TimeRun(row.program, row.toPipe);
    const Timing floor = TimeRun(row.floor, row.toPipe);
    if (program.wall < 0 || floor.wall < 0) {
      fprintf(stderr, "%s: %s failed\n", row.what, program.wall < 0 ? "the program" : "the floor");
      return false;
    }
    programWall.push_back(program.wall);
    floorWall.push_back(floor.wall);
    programCpu.push_back(program.cpu);
    floorCpu.push_back(floor.cpu);
  }
  char labels[16] = "-";
  if (row.labels > 0) snprintf(labels, sizeof labels, "%d", row.labels);
  const double wall[2] = {Median(programWall), Median(floorWall)};
  const double cpu[2] = {Median(programCpu), Median(floorCpu)};
  printf("%-36s %7s %9.2f %9.2f %6.2f %9.2f %9.2f %6.2f %6.1f\n", row.what, labels, wall[0] * 1e3,
         wall[1] * 1e3, wall[0] / wall[1], cpu[0] * 1e3, cpu[1] * 1e3,
         cpu[1] > 0 ? cpu[0] / cpu[1] : 0.0, row.target);
  fflush(stdout);
  return true;
}

const std::string kRoot = KX_BENCH_ROOT;
const std::string kModelFiles = kRoot + "rx4410e/inf/";

// Runs the label-dependent rows at n labels, in a tree made for them.
bool CompareAtLabels(int n, int runs) {
  ScratchTree tree(kRoot);
  FillTree(tree, n, true);
  // The companion program of the tree does nothing, as fast as anything can.
  const std::string companion = kRoot + "rx4410e/lpd/kxpapertoolcups";
  std::string copy = "cp '" KX_BENCH_FLOOR_NOTHING "' '" + companion + "'";
  if (system(copy.c_str()) != 0) return false;

  const std::string func = kModelFiles + "kxrx4410efunc";
  const std::string rc = kModelFiles + "kxrx4410erc";
  const std::string paperInf = kModelFiles + "paperinfrx4410ept1";
  const std::string imaging = kModelFiles + "ImagingArea";
  const std::string dimension = kModelFiles + "PaperDimension";
  const std::string label = LabelName(n / 2);
  const std::string record = kModelFiles + "customtape/" + label + ".bin";

  const Command replace{Program("KX_BENCH_MEDIACTL", KX_BENCH_MEDIACTL),
                        {"mediactl_rx4410e", "-P", "q", "-n", label, "-w", "62", "-h", "100", "-l",
                         "3", "-r", "3", "-t", "3", "-b", "3", "-S", "1"}};
  const Command copies{Program("KX_BENCH_OPTCONF", KX_BENCH_OPTCONF),
                       {"optconf_rx4410e", "-P", "q", "-copy", "2"}};
  const Command listing{Program("KX_BENCH_OPTCONF", KX_BENCH_OPTCONF),
                        {"optconf_rx4410e", "-P", "q"}};
  const Command check{Program("KX_BENCH_MEDIACTL", KX_BENCH_MEDIACTL),
                      {"mediactl_rx4410e", "--check"}};
  const Command sameHashListing{Program("KX_BENCH_OPTCONF", KX_BENCH_OPTCONF),
                                {"optconf_rx4420c", "-P", "q"}};
  if (!FillSameHashTree(tree, n)) {
    fprintf(stderr, "the names made to share a hash do not share it\n");
    return false;
  }

  // A first run of each makes the label's record and shows the size of the
  // listing, which the floor then writes.
  long listingBytes = 0;
  if (TimeRun(replace, false).wall < 0 || TimeRun(copies, false).wall < 0 ||
      TimeRun(listing, true, &listingBytes).wall < 0) {
    fprintf(stderr, "a program failed on the tree of %d labels at %s\n", n, kRoot.c_str());
    return false;
  }

  // The replacement: the record written, the companion's removal and
  // registration, then the five files, without the old label and with the
  // new one, changed all at once.
  const std::string run = "run:" + companion;
  const Command replaceFloor{
      KX_BENCH_FLOOR_IO,
      {"floor_io", "rewrite:" + record, run, run,
       "change:" + func + "," + paperInf + "," + rc + "," + imaging + "," + dimension}};
  const Command copiesFloor{KX_BENCH_FLOOR_IO, {"floor_io", "read:" + func, "rewrite:" + rc}};
  // The check: the five files read and the records' folder listed.
  const Command checkFloor{
      KX_BENCH_FLOOR_IO,
      {"floor_io", "read:" + func, "read:" + paperInf, "read:" + rc, "read:" + imaging,
       "read:" + dimension, "list:" + kModelFiles + "customtape"}};
  const Command listingFloor{
      KX_BENCH_FLOOR_IO,
      {"floor_io", "read:" + func, "read:" + rc, "out:" + std::to_string(listingBytes)}};

  const Comparison rows[] = {
      {"mediactl -n replacing a label", n, n > 10000 ? 2.0 : 1.5, replace, replaceFloor, false},
      {"optconf -P q -copy 2", n, n > 10000 ? 2.0 : 1.5, copies, copiesFloor, false},
      {"optconf -P q (listing to a pipe)", n, n > 10000 ? 2.0 : 1.5, listing, listingFloor, true},
      {"optconf -P q, names of one hash", n, 2.0, sameHashListing, listing, true},
      {"mediactl --check (a whole tree)", n, n > 10000 ? 2.0 : 1.5, check, checkFloor, false},
  };
  for (const Comparison& row : rows) {
    if (!Compare(row, runs)) return false;
  }
  return true;
}

bool ComparePagefit(int runs) {
  ScratchTree tree(kRoot);
  tree.Write("sizes", "%%PageSize [283 425]\n");
  const Command pagefit{
      Program("KX_BENCH_PAGEFIT", KX_BENCH_PAGEFIT),
      {"pagefit", "1", "2", "3", "4", "5", "0", "pstops", "a", "b", kRoot + "sizes"}};
  const Command nothing{KX_BENCH_FLOOR_NOTHING, {"floor_nothing"}};
  return Compare({"pagefit on a one-line page-size file", 0, 1.3, pagefit, nothing, false}, runs);
}

int CompareWithFloors(int runs) {
  printf(
      "Medians of %d runs of each, program and floor in turn: wall time, and the\n"
      "processor time of the process and its children (steadier on a busy machine).\n",
      runs);
  printf(
      "The last row of each size compares optconf on labels whose names share one\n"
      "value of an unkeyed hash with optconf on ordinary labels, in the floor's place.\n");
  printf("%-36s %7s %9s %9s %6s %9s %9s %6s %6s\n", "", "", "wall ms", "", "", "cpu ms", "", "",
         "");
  printf("%-36s %7s %9s %9s %6s %9s %9s %6s %6s\n", "run", "labels", "program", "floor", "ratio",
         "program", "floor", "ratio", "target");
  bool ok = ComparePagefit(runs);
  for (int n : {10000, 100000}) ok = ok && CompareAtLabels(n, runs);
  ScratchTree cleanup(kRoot);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "--floors") == 0) {
    const int runs = argc >= 3 ? atoi(argv[2]) : 11;
    return CompareWithFloors(runs > 0 ? runs : 11);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
