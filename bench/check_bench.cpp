// `blankfill --check DIR` against `rg -l '\t' DIR` (ripgrep, on all cores
// as it runs by default) on the same generated tree: source-like files in
// nested folders, a makefile in each folder and a share of files without a
// tab, or a real one (--tree DIR, read only). Prints the medians, their
// ratio (target: within 1.2 x) and the peak memory of the check. --before
// PROGRAM measures another build of blankfill in the same runs, in turns
// with the two others, and prints its ratio beside.
//   check_bench [--files N] [--runs N] [--dir DIR] [--tree DIR] [--before PROGRAM]

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  int status = 0;
  std::int64_t lines = 0;
};

// Runs `args` (no shell), its output counted by lines and thrown away.
Run Measure(const std::vector<std::string>& args) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  ::posix_spawn_file_actions_addclose(&actions, ends[0]);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  Run run;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    for (ssize_t i = 0; i < n; ++i) run.lines += buffer[i] == '\n';
  ::close(ends[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `files` files in folders of folders, 150 to a folder, of a few sizes of
// source-like text; one in ten without a tab, and a makefile per folder.
void LayOutTree(const std::string& root, int files) {
  std::vector<std::string> masters;
  for (const std::int64_t size : {1200, 3500, 7000, 16000, 40000}) {
    const std::string path = root + ".master";
    bench::MakeSource(path, size);
    masters.push_back(Read(path));
    std::filesystem::remove(path);
  }
  std::string plain = masters[1];
  for (char& c : plain)
    if (c == '\t') c = ' ';
  const std::string makefile = "all: prog\n\nprog: main.o\n\tcc -o $@ $^\n\nclean:\n\trm -f prog *.o\n";
  int made = 0;
  for (int top = 0; made < files; ++top) {
    for (int mid = 0; mid < 20 && made < files; ++mid) {
      const std::string folder = root + "/d" + std::to_string(top) + "/m" + std::to_string(mid);
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "/Makefile", std::ios::binary) << makefile;
      for (int i = 0; i < 150 && made < files; ++i, ++made) {
        const std::string& content = made % 10 == 9 ? plain : masters[static_cast<std::size_t>(made) % masters.size()];
        std::ofstream(folder + "/f" + std::to_string(i) + (i % 3 == 0 ? ".h" : ".c"), std::ios::binary)
            << content;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    int files = 60000, runs = 7;
    std::string base = std::filesystem::temp_directory_path().string(), tree, before;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string flag = argv[i];
      if (flag == "--files") files = std::stoi(argv[i + 1]);
      else if (flag == "--runs") runs = std::stoi(argv[i + 1]);
      else if (flag == "--dir") base = argv[i + 1];
      else if (flag == "--tree") tree = argv[i + 1];
      else if (flag == "--before") before = argv[i + 1];
      else throw std::runtime_error("unknown option " + flag);
    }
    const bool generated = tree.empty();
    if (generated) {
      tree = base + "/blankfill-check-bench-" + std::to_string(::getpid());
      LayOutTree(tree, files);
      std::printf("a generated tree of %d files in %s\n", files, tree.c_str());
    } else {
      std::printf("the tree %s\n", tree.c_str());
    }
    const std::vector<std::string> check{BLANKFILL_PROGRAM, "--check", tree};
    const std::vector<std::string> rg{"rg", "-l", "\\t", tree};
    const std::vector<std::string> checkBefore{before, "--check", tree};
    // Once each, to bring the tree into the page cache.
    Measure(check);
    Measure(rg);
    if (!before.empty()) Measure(checkBefore);
    std::vector<double> ours, theirs, ratios, earlier, earlierRatios;
    long peak = 0, peakBefore = 0;
    Run last, lastRg, lastBefore;
    for (int run = 0; run < runs; ++run) {
      last = Measure(check);
      lastRg = Measure(rg);
      if (last.status > 1) throw std::runtime_error("blankfill --check failed");
      ours.push_back(last.seconds);
      theirs.push_back(lastRg.seconds);
      ratios.push_back(last.seconds / lastRg.seconds);
      peak = std::max(peak, last.peakKiB);
      if (!before.empty()) {
        lastBefore = Measure(checkBefore);
        if (lastBefore.status > 1) throw std::runtime_error(before + " --check failed");
        earlier.push_back(lastBefore.seconds);
        earlierRatios.push_back(lastBefore.seconds / lastRg.seconds);
        peakBefore = std::max(peakBefore, lastBefore.peakKiB);
      }
    }
    const double tOurs = bench::Median(ours), tTheirs = bench::Median(theirs);
    std::printf("%d runs each, in turns, on %u cores\n", runs, std::thread::hardware_concurrency());
    std::printf("median blankfill --check DIR:  %8.3f s  (%lld files named)\n", tOurs,
                static_cast<long long>(last.lines));
    if (!before.empty())
      std::printf("median before --check DIR:     %8.3f s  (%lld files named; %s)\n", bench::Median(earlier),
                  static_cast<long long>(lastBefore.lines), before.c_str());
    std::printf("median rg -l '\\t' DIR:         %8.3f s  (%lld files named; makefiles among them)\n",
                tTheirs, static_cast<long long>(lastRg.lines));
    std::printf("check / rg = %.2f (median of the runs' own ratios %.2f; target <= 1.2)\n", tOurs / tTheirs,
                bench::Median(ratios));
    if (!before.empty())
      std::printf("before / rg = %.2f (median of the runs' own ratios %.2f)\n", bench::Median(earlier) / tTheirs,
                  bench::Median(earlierRatios));
    std::printf("peak resident memory of blankfill --check: %.1f MiB\n", static_cast<double>(peak) / 1024);
    if (!before.empty())
      std::printf("peak resident memory of before --check:    %.1f MiB\n", static_cast<double>(peakBefore) / 1024);
    if (generated) std::filesystem::remove_all(tree);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "check_bench: %s\n", error.what());
    return 1;
  }
}
