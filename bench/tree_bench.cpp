// Measures `blankfill --convert` on a whole source tree against the fastest
// way people get the same conversion with backups, on the same tree in the
// same run:
//   cd TREE && find . -type f -print0 | xargs -0 -P$(nproc) -n500 sed -i.bak 's/\t/  /g'
//   && sync -f .
// and prints the ratios:
//   - `blankfill --convert --no-backup` (target: within 1.0 x), on a tree
//     with makefiles, files without a tab and files that share a backup
//     name ("mod1.c" and "mod1.h": "mod1.bak"), and its peak resident
//     memory (target: at most 33 MiB, on the kernel's tree too);
//   - `blankfill --convert`, backups kept (target: within 2 x), on the same
//     kind of tree without shared backup names, and its peak resident
//     memory (target: < 64 MiB).
// blankfill is handed the files as the reference is:
//   find . -type f -print0 | xargs -0 blankfill --convert --quiet [--no-backup]
// (xargs starts it once for each 128 KiB of names, one after another), and
// as one process for all of them, as far as the system's limit on a
// command's arguments allows:
//   find . -type f -print0 | xargs -0 -n 1000000 -s 2000000 blankfill ...
// and with the folder named, as the manual recommends for a tree:
//   blankfill --convert --quiet [--no-backup] .
//
//   tree_bench [--files N] [--folders N] [--runs N] [--dir DIR] [--tree DIR]
//              [--only no-backup|backups] [--feed all|named] [--before PROGRAM]
//              [--program PROGRAM] [--make DIR] [--layout ordered|interleaved]
//
// The generated tree has N files (60,000 by default) of 200 B to 16 KiB in
// nested folders, a hundred files a folder unless --folders says how many
// folders; --tree DIR takes a real tree instead (copied, never changed),
// for both measurements. --only runs one of the two measurements, --feed
// named only the run with the folder named (for trees so large that the
// other feeds would take long). --before PROGRAM measures another build of
// blankfill in the same runs, fed the same ways; --program PROGRAM measures
// another in place of the one built beside the benchmark. --make DIR only makes the
// tree (with shared backup names) at DIR, for a profiler or --tree. Each run starts from a fresh copy that
// shares no blocks with the master, on disk and in the page cache; --layout
// says how that copy is made (FreshTree), in order by default.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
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

// A tree of `files` files in `folders` folders, two levels deep (lib*/part*):
// in each, a Makefile, about one file in eight without a tab, and, when
// `shared`, one file in ten named as the file before it with ".h" for ".c",
// so that the two share a backup name.
void MakeTree(const std::string& root, int files, int folders, bool shared) {
  fs::remove_all(root);
  std::mt19937 random(7);
  const int tops = std::max(1, static_cast<int>(std::sqrt(folders * 1.5)));
  const int subs = std::max(1, (folders + tops - 1) / tops);
  const int perFolder = std::max(1, (files + folders - 1) / folders);
  int made = 0;
  for (int top = 0; top < tops && made < files; ++top)
    for (int sub = 0; sub < subs && made < files; ++sub) {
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

// Runs `work` on each of `entries` over all cores.
void OnAllCores(const std::vector<fs::path>& entries, const std::function<void(const fs::path&)>& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  std::exception_ptr failure;
  std::mutex failing;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    threads.emplace_back([&] {
      try {
        for (std::size_t i; (i = next++) < entries.size();) work(entries[i]);
      } catch (...) {
        std::lock_guard lock(failing);
        failure = std::current_exception();
      }
    });
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// The entries of `folder`, or none where it is not there.
std::vector<fs::path> EntriesOf(const fs::path& folder) {
  std::vector<fs::path> entries;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  return entries;
}

// How the fresh copy lies on the disk. `ordered`: one `cp -a`, so that
// the files lie in the order they are written, as a checkout, an archive
// or a copy lays out a tree. `interleaved`: a top folder at a time on every
// core, which takes seconds where the other takes a minute on a million
// files, but lays the files of each folder among those of others. The
// reference writes new files wherever it lies; blankfill rewrites each in
// place, so the disk writes it where it lies: files side by side go out in
// one request, scattered ones in one each.
bool gInterleaved = false;

// A fresh copy of `master` at `work`, sharing no blocks with it, on disk;
// the copy before it removed (on every core).
void FreshTree(const std::string& master, const std::string& work) {
  OnAllCores(EntriesOf(work), [](const fs::path& entry) { fs::remove_all(entry); });
  fs::remove_all(work);
  bench::SettleFileSystem(fs::path(work).parent_path().string());
  if (gInterleaved) {
    fs::create_directory(work);
    fs::permissions(work, fs::status(master).permissions());
    OnAllCores(EntriesOf(master), [&](const fs::path& entry) {
      bench::Spawn({"cp", "-a", "--reflink=never", entry.string(), work});
    });
  } else {
    bench::Spawn({"cp", "-a", "--reflink=never", master, work});
  }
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
// `master`; and, where `before` names another build of blankfill, that one
// too in the same turns, so that a change is quoted before and after in
// one run.
void Compare(const std::string& what, const std::string& master, const std::string& work,
             const std::string& options, int runs, double target, double targetMiB,
             bool namedOnly, const std::string& program, const std::string& before) {
  struct Contender {
    std::string label;
    std::string program;
    const Feed* feed;
    std::vector<double> seconds, ratios;
    long peakKiB = 0;
  };
  std::vector<Contender> contenders;
  for (const std::string& contender : {program, before}) {
    if (contender.empty()) continue;
    const std::string label = contender == program ? "blankfill" : "before (" + contender + ")";
    for (const Feed& feed : kFeeds)
      if (!namedOnly || &feed == &kFeeds[std::size(kFeeds) - 1])
        contenders.push_back({label, contender, &feed, {}, {}, 0});
  }
  std::vector<double> sed;
  for (int run = 0; run < runs; ++run) {
    FreshTree(master, work);
    sed.push_back(Shell(work, kSed).seconds);
    std::printf("  run %d: sed %.2f s", run + 1, sed.back());
    for (Contender& contender : contenders) {
      FreshTree(master, work);
      const Measured measured =
          Shell(work, std::string(contender.feed->before) + contender.program + " --convert --quiet" +
                          options + contender.feed->after);
      contender.seconds.push_back(measured.seconds);
      contender.peakKiB = std::max(contender.peakKiB, measured.peakKiB);
      contender.ratios.push_back(measured.seconds / sed.back());
      std::printf(", %s (%s) %.2f s", contender.label.c_str(), contender.feed->name,
                  measured.seconds);
    }
    std::printf("\n");
  }
  std::printf("%s:\n  median xargs -P sed -i.bak + sync -f: %7.2f s\n", what.c_str(),
              bench::Median(sed));
  for (const Contender& contender : contenders)
    std::printf("  median %s --convert%s, %s: %7.2f s   ratio %.2f (median of runs' "
                "ratios %.2f; target <= %.1f), peak memory %.1f MiB (target <= %.0f)\n",
                contender.label.c_str(), options.c_str(), contender.feed->name,
                bench::Median(contender.seconds), bench::Median(contender.seconds) / bench::Median(sed),
                bench::Median(contender.ratios), target,
                static_cast<double>(contender.peakKiB) / 1024, targetMiB);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    int files = 60000;
    int folders = 0;
    int runs = 3;
    std::string only, feed = "all", layout = "ordered";
    std::string base = fs::temp_directory_path().string();
    std::string tree, before, make, program = BLANKFILL_PROGRAM;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string flag = argv[i];
      if (flag == "--files") files = std::stoi(argv[i + 1]);
      else if (flag == "--folders") folders = std::stoi(argv[i + 1]);
      else if (flag == "--only") only = argv[i + 1];
      else if (flag == "--feed") feed = argv[i + 1];
      else if (flag == "--runs") runs = std::stoi(argv[i + 1]);
      else if (flag == "--dir") base = argv[i + 1];
      else if (flag == "--make") make = fs::absolute(argv[i + 1]).string();
      else if (flag == "--program") program = fs::absolute(argv[i + 1]).string();
      else if (flag == "--before") before = fs::absolute(argv[i + 1]).string();
      else if (flag == "--tree") tree = fs::absolute(argv[i + 1]).string();
      else if (flag == "--layout") layout = argv[i + 1];
      else throw std::runtime_error("unknown option " + flag);
    }
    if (runs < 1) throw std::runtime_error("--runs takes 1 or more");
    if (files < 1) throw std::runtime_error("--files takes 1 or more");
    if (folders <= 0) folders = std::max(1, files / 100);
    if (!only.empty() && only != "no-backup" && only != "backups")
      throw std::runtime_error("--only takes no-backup or backups");
    if (feed != "all" && feed != "named") throw std::runtime_error("--feed takes all or named");
    if (layout != "ordered" && layout != "interleaved")
      throw std::runtime_error("--layout takes ordered or interleaved");
    gInterleaved = layout == "interleaved";
    const bool namedOnly = feed == "named";
    if (!make.empty()) {
      MakeTree(make, files, folders, true);
      return 0;
    }
    const std::string dir = base + "/blankfill-tree-bench-" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string work = dir + "/work";
    std::string shared = tree, unique = tree;
    if (tree.empty()) {
      shared = dir + "/shared";
      unique = dir + "/unique";
      if (only != "backups") MakeTree(shared, files, folders, true);
      if (only != "no-backup") MakeTree(unique, files, folders, false);
    }
    const auto [count, bytes] = Count(only == "backups" ? unique : shared);
    std::printf("%s: %ld files, %.0f MiB, %d runs, %ld threads, copies %s, in %s\n",
                tree.empty() ? "generated tree" : tree.c_str(), count,
                static_cast<double>(bytes) / (1 << 20), runs, sysconf(_SC_NPROCESSORS_ONLN),
                layout.c_str(), dir.c_str());
    if (only != "backups")
      Compare("no backup (shared backup names, makefiles, files without a tab)", shared, work,
              " --no-backup", runs, 1.0, 33, namedOnly, program, before);
    if (only != "no-backup")
      Compare("backups kept (no shared backup names)", unique, work, "", runs, 2.0, 64, namedOnly,
              program, before);
    for (const std::string& made : {work, shared, unique})
      if (made.rfind(dir, 0) == 0)
        OnAllCores(EntriesOf(made), [](const fs::path& entry) { fs::remove_all(entry); });
    fs::remove_all(dir);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tree_bench: %s\n", error.what());
    return 1;
  }
}
