// Measures a whole job (PrepareJob, then RunPass: a durable backup, and a
// rewrite that is on disk when it ends) on a large source-like file against
// reference commands run in the same process run:
//   - cp --reflink=never of the file followed by sync of the copy (a plain
//     durable copy, which never shares blocks even where the file system
//     could);
//   - sed -i 's/\t/  /g' on a copy (the same rewrite by a common tool,
//     which flushes nothing);
// the same job on a UTF-16LE file of the same size (with its byte-order
// mark, converted in 16-bit units) against the byte job; the job by tab
// stops (--tab-stops 8, columns by display width) against the default job
// on the same file, for that file, the ASCII one and a UTF-8 one with
// about 5 % of its characters beyond ASCII, and each job by tab stops
// against the default job on a file that it converts to as many bytes
// (the disk's share of a job grows with the bytes it writes, and tab stops
// write more spaces: what is left is the rule's own cost); the expansion in
// memory by the tab list --tab-stops 4,8,12 against --tab-stops 8; the cost of the
// check for a binary file that the window makes before each pass; and the
// peak resident memory of a job on a 16 MiB and on a 1 GiB file.
//
//   job_bench [--size-mib N] [--runs N] [--dir DIR]
//
// Prints medians and ratios. Needs about 6 times the file size on disk.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support.h"
#include "core/backup_path.h"
#include "core/conversion_job.h"
#include "core/encoding.h"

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

// The seconds that expanding the whole file at `path` in memory takes, in
// the pass's blocks of 128 KiB: the pass's work without its disk.
double ExpansionSeconds(const std::string& path, const blankfill::ExpansionRule& rule = {}) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read " + path);
  std::vector<std::byte> text(std::filesystem::file_size(path));
  const std::size_t got = std::fread(text.data(), 1, text.size(), in);
  std::fclose(in);
  if (got != text.size()) throw std::runtime_error("cannot read " + path);
  constexpr std::size_t kBlock = std::size_t{128} << 10;
  std::vector<std::byte> out(blankfill::TabExpander(rule).Room(kBlock));
  std::size_t written = 0;
  const double seconds = bench::Seconds([&] {
    blankfill::TabExpander expander(rule);
    for (std::size_t at = 0; at < text.size(); at += kBlock)
      written += expander.Expand(std::span(text).subspan(at, std::min(kBlock, text.size() - at)),
                                 out.data());
    written += expander.Finish(out.data());
  });
  if (written < text.size()) throw std::runtime_error("the expansion lost bytes");
  return seconds;
}

// The jobs on one file by the default rule and by tab stops, and the
// expansions alone.
struct RuleTimes {
  std::vector<double> byDefault, byStops, ratios, expandDefault, expandStops;
  std::vector<double> expandList, listRatios;  // by --tab-stops 4,8,12, and its runs' ratios to -t 8
  std::vector<double> sameBytes;  // the default job writing what the job by stops writes
};

const blankfill::ExpansionRule kStops8{blankfill::ExpansionRule::Kind::TabStops, 8, false};
const blankfill::ExpansionRule kList{blankfill::ExpansionRule::Kind::TabList, 0, false, {4, 8, 12}};

void PrintRuleTimes(const char* what, const RuleTimes& times, double target) {
  const double d = bench::Median(times.byDefault), t = bench::Median(times.byStops);
  std::printf("%-9s job, two spaces: %7.3f s  --tab-stops 8: %7.3f s  stops / default = %.3f"
              " (median of runs' own: %.3f; target <= %.1f)\n",
              what, d, t, t / d, bench::Median(times.ratios), target);
  std::printf("%-9s expansion alone, in memory: two spaces %.3f s, --tab-stops 8 %.3f s (%.2f x)\n",
              what, bench::Median(times.expandDefault), bench::Median(times.expandStops),
              bench::Median(times.expandStops) / bench::Median(times.expandDefault));
  std::printf("%-9s expansion alone, in memory: --tab-stops 4,8,12 %.3f s  list / --tab-stops 8 = %.3f"
              " (median of runs' own: %.3f; target <= 1.2)\n",
              what, bench::Median(times.expandList),
              bench::Median(times.expandList) / bench::Median(times.expandStops),
              bench::Median(times.listRatios));
  const double same = bench::Median(times.sameBytes);
  std::printf("%-9s two spaces writing as many bytes as --tab-stops 8: %7.3f s (%.3f x the two-spaces "
              "job)  stops / that = %.3f\n",
              what, same, same / d, t / same);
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
    const std::string master16 = dir + "/master16.src";
    const std::string work16 = dir + "/work16.src";
    const std::string master8 = dir + "/master8.src";
    const std::string work8 = dir + "/work8.src";
    bench::MakeSource(master, sizeMiB << 20);
    bench::MakeUtf16Source(master16, sizeMiB << 20);
    bench::MakeUtf8Source(master8, sizeMiB << 20);
    // For each file, one as long whose default job writes as many bytes as
    // the file's job by tab stops.
    const std::string sameAscii = dir + "/same.src", same8 = dir + "/same8.src",
                      same16 = dir + "/same16.src", sameWork = dir + "/samework.src";
    for (auto [from, to, utf16] : {std::tuple{&master, &sameAscii, false},
                                   std::tuple{&master8, &same8, false},
                                   std::tuple{&master16, &same16, true}}) {
      bench::FreshFile(*from, work);
      bench::RunJob(work, kStops8);
      const auto written = static_cast<std::int64_t>(std::filesystem::file_size(work));
      const std::int64_t size = sizeMiB << 20;
      bench::MakeTabbedFile(*to, size, utf16 ? (written - size) / 2 : written - size, utf16);
    }
    std::printf("file: %lld MiB, %.1f %% tabs, %d runs each, in %s; the UTF-8 file: %.1f %% of its "
                "characters beyond ASCII\n",
                static_cast<long long>(sizeMiB), bench::TabShare(master), runs, dir.c_str(),
                bench::MultiByteShare(master8));

    const std::int64_t converted = bench::ConvertedSize(master);
    std::vector<double> job, job16, cpSync, sed, expand, expand16;
    RuleTimes ascii, utf8, utf16;
    for (int run = 0; run < runs; ++run) {
      // The byte job and the UTF-16 one take turns at going first, so that
      // neither always runs on a disk that the other has just written to.
      // Each starts as window_bench's jobs do (bench::FreshFile).
      const auto byteJob = [&] {
        bench::FreshFile(master, work);
        job.push_back(bench::Seconds([&] { bench::RunJob(work); }));
        bench::CheckConverted(work, converted, "the core");
      };
      const auto utf16Job = [&] {
        bench::FreshFile(master16, work16);
        job16.push_back(bench::Seconds([&] { bench::RunJob(work16); }));
      };
      if (run % 2 == 0) {
        byteJob();
        utf16Job();
      } else {
        utf16Job();
        byteJob();
      }
      expand.push_back(ExpansionSeconds(master));
      expand16.push_back(ExpansionSeconds(master16));
      // Each file by both rules, and the file made as large by the default
      // rule, one after the other, the first taking turns; each job's files
      // are gone before the next.
      for (auto [times, from, to, same] : {std::tuple{&ascii, &master, &work, &sameAscii},
                                           std::tuple{&utf8, &master8, &work8, &same8},
                                           std::tuple{&utf16, &master16, &work16, &same16}}) {
        double seconds[3];
        for (int k = 0; k < 3; ++k) {
          const int which = (k + run) % 3;  // 0 the default rule, 1 tab stops, 2 the same bytes
          const std::string& file = which == 2 ? sameWork : *to;
          bench::FreshFile(which == 2 ? *same : *from, file);
          seconds[which] = bench::Seconds([&] {
            bench::RunJob(file, which == 1 ? kStops8 : blankfill::ExpansionRule{});
          });
          std::filesystem::remove(file);
          std::filesystem::remove(blankfill::BackupPath(file));
        }
        times->byDefault.push_back(seconds[0]);
        times->byStops.push_back(seconds[1]);
        times->ratios.push_back(seconds[1] / seconds[0]);
        times->sameBytes.push_back(seconds[2]);
        times->expandDefault.push_back(ExpansionSeconds(*from));
        times->expandStops.push_back(ExpansionSeconds(*from, kStops8));
        times->expandList.push_back(ExpansionSeconds(*from, kList));
        times->listRatios.push_back(times->expandList.back() / times->expandStops.back());
      }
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
    const double tJob16 = bench::Median(job16);
    std::printf("median job on the UTF-16LE file:   %8.3f s   UTF-16 job / byte job = %.2f  (target <= 1.3)\n",
                tJob16, tJob16 / tJob);
    const double sizeInMiB = static_cast<double>(sizeMiB);
    std::printf("expansion alone, in memory:        %8.3f s bytes (%.0f MiB/s), %.3f s UTF-16LE (%.0f MiB/s)\n",
                bench::Median(expand), sizeInMiB / bench::Median(expand), bench::Median(expand16),
                sizeInMiB / bench::Median(expand16));
    PrintRuleTimes("ASCII", ascii, 1.1);
    PrintRuleTimes("UTF-8", utf8, 1.3);
    PrintRuleTimes("UTF-16LE", utf16, 1.3);

    // The check for a binary file, as the window makes it before a pass:
    // it reads the first 8000 bytes of the job's backup.
    {
      blankfill::ConversionJob prepared;
      bench::FreshFile(master, work);
      blankfill::PrepareJob(prepared, work);
      constexpr int kChecks = 2000;
      int binary = 0;
      std::vector<double> checks;
      for (int round = 0; round < 5; ++round)
        checks.push_back(bench::Seconds([&] {
          for (int i = 0; i < kChecks; ++i) binary += blankfill::BackupLooksBinary(prepared);
        }) / kChecks);
      if (binary != 0) throw std::runtime_error("the source looks binary");
      const double tCheck = bench::Median(checks);
      std::printf("binary check (BackupLooksBinary):  %8.1f us a check   check / byte job = %.5f %%\n",
                  tCheck * 1e6, 100 * tCheck / tJob);
    }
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
