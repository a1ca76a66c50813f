// How the cost of one run grows with the size of the files it reads: a
// label added and removed in a model tree that already holds n labels,
// optconf's full listing over a function file of n labels, and pagefit over
// a file of n page-size lines. Every one should grow linearly in n.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "optconf/optconf.h"
#include "pagefit/pagefit.h"
#include "mediactl/mediactl.h"

namespace {

class ScratchTree {
 public:
  ScratchTree() {
    char pattern[] = "/tmp/kxbench.XXXXXX";
    root_ = mkdtemp(pattern);
    root_ += "/";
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

std::string Id(int i) {
  char id[32];
  snprintf(id, sizeof id, "KxL063E064%05X", i);
  return id;
}

// A model tree whose four label files hold n labels named L000000...
void FillTree(const ScratchTree& tree, int n) {
  tree.Dirs("rx4410e/inf/customtape");
  tree.Dirs("rx4410e/lpd");
  std::string func = "[SelectionItem]\nCopies={\"1~999\"}\nMediaSize={30x30,50x30}\n[CustomTape]\n";
  std::string paperInf, imaging, dimension;
  for (int i = 0; i < n; ++i) {
    char name[16];
    snprintf(name, sizeof name, "L%06d", i);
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
}

int Run(int (*run)(int, char* const[], const std::string&, FILE*, FILE*),
        std::vector<std::string> args, const std::string& root, FILE* sink) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return run(static_cast<int>(args.size()), argv.data(), root, sink, sink);
}

void BM_MediactlAddRemove(benchmark::State& state) {
  ScratchTree tree;
  FillTree(tree, static_cast<int>(state.range(0)));
  FILE* sink = fopen("/dev/null", "w");
  for (auto _ : state) {
    Run(RunMediactl,
        {"mediactl_rx4410e", "-P", "Q", "-n", "Bench", "-w", "62", "-h", "100", "-S", "1"},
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
    Run(RunOptconf, {"optconf_rx4410e", "-P", "Q"}, tree.root(), sink);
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

}  // namespace

BENCHMARK_MAIN();
