// `blankfill --stdout` as a filter in a pipe, against the filters a user
// would use instead, on the same pipe in the same run: source-like text
// with tabs (about 8 % of its bytes), fed by `cat FILE` to the filter,
// whose output this program reads and throws away.
//   - the default rule (two spaces a tab) against `tr '\t' ' '`: within 1.0 x;
//   - `-t 8` against GNU `expand -t 8`: at least 5 x faster;
//     and `-t 8 -j 1`, the same on one thread, against it too;
//   - `-t 4,8,12` against `-t 8`: within 1.2 x (run only where the
//     program takes a tab list);
//   - the program's own peak memory (its maximum resident set, from
//     wait4) on a 4 GiB stream (the file fed 4 GiB / size times by cat):
//     under 8 MiB; beside it that of `blankfill --stdout` on an empty input.
// `cat FILE | cat` is printed too, as the cost of a pipe stage that does
// nothing.
//   filter_bench [--size-mib N] [--runs N] [--dir DIR] [--stream-gib N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  long peakKiB = 0;  // the filter's
  std::int64_t bytes = 0;
  int status = 0;
};

pid_t Start(const std::vector<std::string>& args, int in, int out, int closeIn, int closeOut,
            bool quiet = false) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (quiet) ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (in >= 0) ::posix_spawn_file_actions_adddup2(&actions, in, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out, 1);
  for (const int fd : {closeIn, closeOut, in, out})
    if (fd > 2) ::posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// `feed | filter | this program`, the output counted and thrown away.
Run Measure(const std::vector<std::string>& feed, const std::vector<std::string>& filter,
            bool quiet = false) {
  int first[2], second[2];
  if (::pipe2(first, O_CLOEXEC) != 0 || ::pipe2(second, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const auto start = std::chrono::steady_clock::now();
  const pid_t feeder = Start(feed, -1, first[1], first[0], -1);
  ::close(first[1]);
  const pid_t pid = Start(filter, first[0], second[1], second[0], -1, quiet);
  ::close(first[0]);
  ::close(second[1]);
  Run run;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (ssize_t n; (n = ::read(second[0], buffer.data(), buffer.size())) > 0;) run.bytes += n;
  ::close(second[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  int feedStatus = 0;
  ::waitpid(feeder, &feedStatus, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (run.status != 0)
    throw std::runtime_error(filter[0] + " failed with status " + std::to_string(run.status));
  return run;
}

// Whether the program takes `-t 4,8,12`.
bool TakesTabLists() {
  const std::vector<std::string> probe{BLANKFILL_PROGRAM, "--stdout", "-t", "4,8,12"};
  try {
    Measure({"true"}, probe, true);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

struct Case {
  std::string name;
  std::vector<std::string> filter;
  std::vector<double> seconds{};
  std::int64_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    int streamGiB = 4;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
      if (std::string(argv[i]) == "--stream-gib" && i + 1 < argc)
        streamGiB = std::stoi(argv[++i]);
      else
        rest.push_back(argv[i]);
    }
    const bench::Options options = bench::ParseOptions(static_cast<int>(rest.size()), rest.data());
    const std::string base =
        options.base.empty() ? std::filesystem::temp_directory_path().string() : options.base;
    const std::string source =
        base + "/blankfill-filter-bench-" + std::to_string(::getpid()) + ".c";
    bench::MakeSource(source, options.sizeMiB << 20);
    std::printf(
        "%lld MiB of source-like text, %.1f %% tabs, in %s; %d runs each, in turns, on %u cores\n",
        static_cast<long long>(options.sizeMiB), bench::TabShare(source), source.c_str(),
        options.runs, std::thread::hardware_concurrency());
    const std::string program = BLANKFILL_PROGRAM;
    const bool lists = TakesTabLists();
    std::vector<Case> cases = {
        {"cat | cat (a stage that does nothing)", {"cat"}, {}},
        {"tr '\\t' ' '", {"tr", "\\t", " "}, {}},
        {"blankfill --stdout", {program, "--stdout"}, {}},
        {"expand -t 8", {"expand", "-t", "8"}, {}},
        {"blankfill --stdout -t 8", {program, "--stdout", "-t", "8"}, {}},
    };
    // What the threads of the expansion win: the same on one thread.
    cases.push_back(
        {"blankfill --stdout -t 8 -j 1", {program, "--stdout", "-t", "8", "-j", "1"}, {}});
    if (lists)
      cases.push_back({"blankfill --stdout -t 4,8,12", {program, "--stdout", "-t", "4,8,12"}, {}});
    const std::vector<std::string> feed{"cat", source};
    for (Case& c : cases) c.bytes = Measure(feed, c.filter).bytes;  // the file in the page cache
    for (int run = 0; run < options.runs; ++run)
      for (Case& c : cases) c.seconds.push_back(Measure(feed, c.filter).seconds);
    for (const Case& c : cases)
      std::printf("median %-40s %7.3f s  (%lld bytes out)\n", c.name.c_str(),
                  bench::Median(c.seconds), static_cast<long long>(c.bytes));
    const auto ratio = [&](std::size_t a, std::size_t b) {
      std::vector<double> ratios;
      for (int run = 0; run < options.runs; ++run)
        ratios.push_back(cases[a].seconds[run] / cases[b].seconds[run]);
      return bench::Median(ratios);
    };
    std::printf(
        "blankfill --stdout / tr:          %.2f (median of the runs' ratios; target <= 1.0)\n",
        ratio(2, 1));
    std::printf("expand -t 8 / blankfill -t 8:      %.2f (target >= 5)\n", ratio(3, 4));
    if (cases[3].bytes != cases[4].bytes) std::printf("  (their outputs differ in length!)\n");
    std::printf("expand -t 8 / blankfill -t 8 -j 1: %.2f (on one thread)\n", ratio(3, 5));
    if (lists)
      std::printf("blankfill -t 4,8,12 / -t 8:        %.2f (target <= 1.2)\n", ratio(6, 4));
    else
      std::printf("blankfill -t 4,8,12: not run, the program takes no tab list yet\n");

    // The peak memory on a long stream: the file again and again.
    std::vector<std::string> longFeed{"cat"};
    const std::int64_t times =
        std::max<std::int64_t>(1, (std::int64_t{streamGiB} << 10) / options.sizeMiB);
    for (std::int64_t i = 0; i < times; ++i) longFeed.push_back(source);
    const Run empty = Measure({"true"}, {program, "--stdout"});
    std::printf("peak resident memory of blankfill --stdout on an empty input: %.1f MiB\n",
                static_cast<double>(empty.peakKiB) / 1024);
    for (const std::vector<std::string>& filter :
         {std::vector<std::string>{program, "--stdout"},
          std::vector<std::string>{program, "--stdout", "-t", "8"}}) {
      const Run long_ = Measure(longFeed, filter);
      std::printf("peak resident memory of %s on %lld GiB in: %.1f MiB (target < 8), in %.1f s\n",
                  filter.size() == 2 ? "blankfill --stdout" : "blankfill --stdout -t 8",
                  static_cast<long long>(times * options.sizeMiB >> 10),
                  static_cast<double>(long_.peakKiB) / 1024, long_.seconds);
    }
    std::filesystem::remove(source);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "filter_bench: %s\n", error.what());
    return 1;
  }
}
