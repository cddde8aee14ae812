// Measures a whole job (PrepareJob, then RunPass: a durable backup, and a
// rewrite that is on disk when it ends) on a large source-like file against
// reference commands run in the same process run:
//   - cp --reflink=never of the file followed by sync of the copy (a plain
//     durable copy, which never shares blocks even where the file system
//     could);
//   - sed -i 's/\t/  /g' on a copy (the same rewrite by a common tool,
//     which flushes nothing);
// and the peak resident memory of a job on a 16 MiB and on a 1 GiB file.
//
//   job_bench [--size-mib N] [--runs N] [--dir DIR]
//
// Prints medians and ratios. Needs about 4 times the file size on disk.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support.h"

namespace {

// The process's peak resident memory so far (VmHWM), in MiB.
double PeakResidentMiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(status);
  return static_cast<double>(kib) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    if (argc == 3 && std::string(argv[1]) == "--job") {  // child mode: one job, for the memory figure
      const auto size = std::filesystem::file_size(argv[2]);
      const double idle = PeakResidentMiB();
      bench::RunJob(argv[2]);
      const double peak = PeakResidentMiB();
      std::printf("peak resident memory of a job on %5lld MiB: %5.2f MiB (%.2f MiB before the job, so %.2f MiB its own; target <= 4)\n",
                  static_cast<long long>(size >> 20), peak, idle, peak - idle);
      return 0;
    }
    const bench::Options options = bench::ParseOptions(argc, argv);
    const std::int64_t sizeMiB = options.sizeMiB;
    const int runs = options.runs;
    const std::string& base = options.base;

    const std::string dir = base + "/blankfill-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string master = dir + "/master.src";
    const std::string work = dir + "/work.src";
    const std::string copy = dir + "/copy.src";
    bench::MakeSource(master, sizeMiB << 20);
    std::printf("file: %lld MiB, %.1f %% tabs, %d runs each, in %s\n",
                static_cast<long long>(sizeMiB), bench::TabShare(master), runs, dir.c_str());

    const std::int64_t converted = bench::ConvertedSize(master);
    std::vector<double> job, cpSync, sed;
    for (int run = 0; run < runs; ++run) {
      // The same fresh start as window_bench's: a file that shares no
      // blocks, no backup beside it, the file system at rest.
      bench::FreshFile(master, work);
      job.push_back(bench::Seconds([&] { bench::RunJob(work); }));
      bench::CheckConverted(work, converted, "the core");
      cpSync.push_back(bench::CopyAndSyncSeconds(master, copy));
      std::filesystem::remove(copy);
      bench::FreshFile(master, copy);
      sed.push_back(bench::Seconds([&] { bench::Spawn({"sed", "-i", "s/\t/  /g", copy}); }));
      // sed leaves its output to be written back later; that must not
      // slow the next run's job.
      bench::Spawn({"sync"});
    }
    const double tJob = bench::Median(job), tCp = bench::Median(cpSync), tSed = bench::Median(sed);
    std::printf("median job (PrepareJob + RunPass): %8.3f s\n", tJob);
    std::printf("median cp --reflink=never + sync:  %8.3f s   job / (cp + sync) = %.2f  (target <= 2.2; <= 1.2 where the file system shares blocks)\n",
                tCp, tJob / tCp);
    std::printf("median sed -i 's/\\t/  /g':         %8.3f s   sed / job = %.2f  (target >= 5)\n",
                tSed, tSed / tJob);
    std::filesystem::remove_all(dir);

    // Peak resident memory of a job, each in a fresh process of its own.
    std::filesystem::create_directories(dir);
    // This very program, even if its file was replaced since it started.
    const std::string self = "/proc/self/exe";
    for (std::int64_t mib : {std::int64_t{16}, std::int64_t{1024}}) {
      const std::string file = dir + "/mem.src";
      bench::MakeSource(file, mib << 20);
      std::fflush(stdout);
      bench::Spawn({self, "--job", file});
      std::filesystem::remove(file);
      std::filesystem::remove(dir + "/mem.bak");
    }
    std::filesystem::remove_all(dir);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "job_bench: %s\n", error.what());
    return 1;
  }
}
