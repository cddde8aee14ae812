// Measures `blankfill --convert` on a whole source tree against the fastest
// way people get the same conversion with backups, on the same tree in the
// same run:
//   cd TREE && find . -type f -print0 | xargs -0 -P$(nproc) -n500 sed -i.bak 's/\t/  /g'
//   && sync -f .
// and prints the ratios:
//   - `blankfill --convert --no-backup` (target: within 1.5 x), on a tree
//     with makefiles, files without a tab and files that share a backup
//     name ("mod1.c" and "mod1.h": "mod1.bak");
//   - `blankfill --convert`, backups kept (target: within 2 x), on the same
//     kind of tree without shared backup names;
//   - the peak resident memory of blankfill on either (target: < 64 MiB).
// blankfill is handed the files as the reference is:
//   find . -type f -print0 | xargs -0 blankfill --convert --quiet [--no-backup]
// (xargs starts it once for each 128 KiB of names, one after another), and
// as one process for all of them, as far as the system's limit on a
// command's arguments allows:
//   find . -type f -print0 | xargs -0 -n 1000000 -s 2000000 blankfill ...
// and with the folder named, as the manual recommends for a tree:
//   blankfill --convert --quiet [--no-backup] .
//
//   tree_bench [--files N] [--runs N] [--dir DIR] [--tree DIR]
//
// The generated tree has N files (60,000 by default) of 200 B to 16 KiB in
// nested folders; --tree DIR takes a real tree instead (copied, never
// changed), for both measurements. Each run starts from a fresh copy that
// shares no blocks with the master, on disk and in the page cache.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Source-like text of `size` bytes, tab-indented, or indented with spaces.
std::string Source(std::size_t size, std::mt19937& random, bool tabs) {
  static const char* const kLines[] = {
      "if (count > limit)\t{ value = count + 1; }\n", "return value;\t/* done */\n",
      "for (int i = 0; i < n; ++i)\n", "int total\t= 0;\n", "call(first, second);\n"};
  std::string text;
  while (text.size() < size) {
    const unsigned depth = random() % 4;
    text.append(depth, '\t');
    text += kLines[random() % 5];
  }
  text.resize(size);
  if (!tabs)
    for (char& c : text)
      if (c == '\t') c = ' ';
  return text;
}

// A tree of `files` files in 30 x 20 folders: in each, a Makefile, about one
// file in eight without a tab, and, when `shared`, one file in ten named as
// the file before it with ".h" for ".c", so that the two share a backup
// name.
void MakeTree(const std::string& root, int files, bool shared) {
  fs::remove_all(root);
  std::mt19937 random(7);
  const int folders = 600;
  const int perFolder = std::max(1, files / folders);
  int made = 0;
  for (int top = 0; top < 30 && made < files; ++top)
    for (int sub = 0; sub < 20 && made < files; ++sub) {
      const std::string folder = root + "/lib" + std::to_string(top) + "/part" + std::to_string(sub);
      fs::create_directories(folder);
      std::ofstream(folder + "/Makefile", std::ios::binary)
          << "all: main.o\n\tcc -o prog main.o\n\nclean:\n\trm -f *.o prog\n";
      ++made;
      for (int k = 1; k < perFolder && made < files; ++k, ++made) {
        const bool pair = shared && k % 10 == 1 && k > 1;
        const std::string name = pair ? "mod" + std::to_string(k - 1) + ".h" : "mod" + std::to_string(k) + ".c";
        const std::size_t size = 200 + random() % 16000;
        std::ofstream(folder + "/" + name, std::ios::binary) << Source(size, random, k % 8 != 3);
      }
    }
}

// The tree's files and bytes.
std::pair<long, long long> Count(const std::string& root) {
  long files = 0;
  long long bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) {
      ++files;
      bytes += static_cast<long long>(entry.file_size());
    }
  return {files, bytes};
}

// A fresh copy of `master` at `work`, sharing no blocks with it, on disk.
void FreshTree(const std::string& master, const std::string& work) {
  fs::remove_all(work);
  bench::SettleFileSystem(fs::path(work).parent_path().string());
  bench::Spawn({"cp", "-a", "--reflink=never", master, work});
  bench::Spawn({"sync", "-f", work});
}

struct Measured {
  double seconds = 0;
  long peakKiB = 0;  // the largest resident set of the command's processes
};

// Runs `command` with `sh -c` in `folder`; its time and peak memory.
Measured Shell(const std::string& folder, const std::string& command) {
  Measured measured;
  struct rusage usage {};
  measured.seconds = bench::Seconds([&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::execle("/bin/sh", "sh", "-c", command.c_str(), nullptr, environ);
      ::_exit(127);
    }
    int status = 0;
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("failed: " + command);
  });
  measured.peakKiB = usage.ru_maxrss;
  return measured;
}

const std::string kSed =
    "find . -type f -print0 | xargs -0 -P\"$(nproc)\" -n500 sed -i.bak 's/\t/  /g' && sync -f .";

// How blankfill is handed the files: what comes before the program, and
// after its options.
struct Feed {
  const char* name;
  const char* before;
  const char* after;
};
const Feed kFeeds[] = {
    {"xargs, a process per 128 KiB of names", "find . -type f -print0 | xargs -0 ", ""},
    {"xargs, one process", "find . -type f -print0 | xargs -0 -n 1000000 -s 2000000 ", ""},
    {"the folder named, its own walk", "", " ."},
};

// The reference and blankfill fed each way, in turns, on fresh copies of
// `master`.
void Compare(const std::string& what, const std::string& master, const std::string& work,
             const std::string& options, int runs, double target) {
  constexpr std::size_t kWays = std::size(kFeeds);
  std::vector<double> sed, ours[kWays], ratios[kWays];
  long peak[kWays] = {};
  for (int run = 0; run < runs; ++run) {
    FreshTree(master, work);
    sed.push_back(Shell(work, kSed).seconds);
    std::printf("  run %d: sed %.2f s", run + 1, sed.back());
    for (std::size_t way = 0; way < kWays; ++way) {
      FreshTree(master, work);
      const Measured measured =
          Shell(work, std::string(kFeeds[way].before) + BLANKFILL_PROGRAM + " --convert --quiet" +
                          options + kFeeds[way].after);
      ours[way].push_back(measured.seconds);
      peak[way] = std::max(peak[way], measured.peakKiB);
      ratios[way].push_back(measured.seconds / sed.back());
      std::printf(", blankfill (%s) %.2f s", kFeeds[way].name, measured.seconds);
    }
    std::printf("\n");
  }
  std::printf("%s:\n  median xargs -P sed -i.bak + sync -f: %7.2f s\n", what.c_str(),
              bench::Median(sed));
  for (std::size_t way = 0; way < kWays; ++way)
    std::printf("  median blankfill --convert%s, %s: %7.2f s   ratio %.2f (median of runs' "
                "ratios %.2f; target <= %.1f), peak memory %.1f MiB (target < 64)\n",
                options.c_str(), kFeeds[way].name, bench::Median(ours[way]),
                bench::Median(ours[way]) / bench::Median(sed), bench::Median(ratios[way]),
                target, static_cast<double>(peak[way]) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    int files = 60000;
    int runs = 3;
    std::string base = fs::temp_directory_path().string();
    std::string tree;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string flag = argv[i];
      if (flag == "--files") files = std::stoi(argv[i + 1]);
      else if (flag == "--runs") runs = std::stoi(argv[i + 1]);
      else if (flag == "--dir") base = argv[i + 1];
      else if (flag == "--tree") tree = fs::absolute(argv[i + 1]).string();
      else throw std::runtime_error("unknown option " + flag);
    }
    if (runs < 1) throw std::runtime_error("--runs takes 1 or more");
    const std::string dir = base + "/blankfill-tree-bench-" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string work = dir + "/work";
    std::string shared = tree, unique = tree;
    if (tree.empty()) {
      shared = dir + "/shared";
      unique = dir + "/unique";
      MakeTree(shared, files, true);
      MakeTree(unique, files, false);
    }
    const auto [count, bytes] = Count(shared);
    std::printf("%s: %ld files, %.0f MiB, %d runs, %ld threads, in %s\n",
                tree.empty() ? "generated tree" : tree.c_str(), count,
                static_cast<double>(bytes) / (1 << 20), runs, sysconf(_SC_NPROCESSORS_ONLN),
                dir.c_str());
    Compare("no backup (shared backup names, makefiles, files without a tab)", shared, work,
            " --no-backup", runs, 1.5);
    Compare("backups kept (no shared backup names)", unique, work, "", runs, 2.0);
    fs::remove_all(dir);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tree_bench: %s\n", error.what());
    return 1;
  }
}
