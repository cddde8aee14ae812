// Measures `blankfill --convert` (the command line's whole road, in this
// process) against reference commands run in the same process run:
//   - 2,000 files of 4 KiB: against `sed -i 's/\t/  /g'` on the same files
//     followed by `sync -f` (the same rewrite by a common tool, made durable
//     with one wait), and against today's job (PrepareJob and RunPass) run
//     on one file after another;
//   - one 256 MiB file: against job_bench's job (PrepareJob and RunPass).
//
//   batch_bench [--files N] [--size-mib N] [--runs N] [--dir DIR]
//
// Prints medians and ratios. Needs about 4 times the large file on disk.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support.h"
#include "cli/command_line.h"
#include "cli/convert.h"

namespace {

// `blankfill --convert --quiet FILE...`, as main() runs it.
void RunCommand(const std::vector<std::string>& files) {
  blankfill::cli::CommandLine commandLine;
  commandLine.action = blankfill::cli::CommandLine::Action::Convert;
  commandLine.verbosity = blankfill::cli::CommandLine::Verbosity::Quiet;
  commandLine.files = files;
  if (blankfill::cli::RunConvert(commandLine) != 0) throw std::runtime_error("a file failed");
}

// A fresh folder of `count` files holding `content`, on disk before the
// measurement begins.
std::vector<std::string> LayOut(const std::string& folder, int count, const std::string& content) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(folder + "/f" + std::to_string(i) + ".c");
    std::ofstream(files.back(), std::ios::binary) << content;
  }
  bench::Spawn({"sync"});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    int files = 2000;
    std::int64_t sizeMiB = 256;
    int runs = 5;
    std::string base = std::filesystem::temp_directory_path().string();
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string flag = argv[i];
      if (flag == "--files") files = std::stoi(argv[i + 1]);
      else if (flag == "--size-mib") sizeMiB = std::stoll(argv[i + 1]);
      else if (flag == "--runs") runs = std::stoi(argv[i + 1]);
      else if (flag == "--dir") base = argv[i + 1];
      else throw std::runtime_error("unknown option " + flag);
    }
    const std::string dir = base + "/blankfill-batch-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);

    // Many small files.
    const std::string master = dir + "/master.src";
    bench::MakeSource(master, 4096);
    std::string content;
    {
      std::ifstream in(master, std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::printf("%d files of 4 KiB (%.1f %% tabs), %d runs each, in %s\n", files,
                bench::TabShare(master), runs, dir.c_str());
    std::vector<double> batch, sed, each;
    for (int run = 0; run < runs; ++run) {
      auto paths = LayOut(dir + "/batch", files, content);
      batch.push_back(bench::Seconds([&] { RunCommand(paths); }));
      paths = LayOut(dir + "/sed", files, content);
      std::vector<std::string> command{"sed", "-i", "s/\t/  /g"};
      command.insert(command.end(), paths.begin(), paths.end());
      sed.push_back(bench::Seconds([&] {
        bench::Spawn(command);
        bench::Spawn({"sync", "-f", paths.front()});
      }));
      if (run < 2) {  // the slow reference, twice is enough
        paths = LayOut(dir + "/each", files, content);
        each.push_back(bench::Seconds([&] {
          for (const auto& path : paths) bench::RunJob(path);
        }));
      }
    }
    std::filesystem::remove_all(dir + "/batch");
    std::filesystem::remove_all(dir + "/sed");
    std::filesystem::remove_all(dir + "/each");
    const double tBatch = bench::Median(batch), tSed = bench::Median(sed), tEach = bench::Median(each);
    std::printf("median blankfill --convert:          %8.3f s\n", tBatch);
    std::printf("median sed -i 's/\\t/  /g' + sync -f: %8.3f s   batch / (sed + sync -f) = %.2f  (target <= 1.5)\n",
                tSed, tBatch / tSed);
    std::printf("median job after job (PrepareJob + RunPass each): %8.3f s   each / batch = %.1f\n",
                tEach, tEach / tBatch);

    // One large file.
    const std::string large = dir + "/large.src";
    const std::string work = dir + "/work.src";
    bench::MakeSource(large, sizeMiB << 20);
    std::printf("one file of %lld MiB, %d runs each\n", static_cast<long long>(sizeMiB), runs);
    std::vector<double> command, job;
    for (int run = 0; run < runs; ++run) {
      bench::FreshFile(large, work);
      command.push_back(bench::Seconds([&] { RunCommand({work}); }));
      bench::FreshFile(large, work);
      job.push_back(bench::Seconds([&] { bench::RunJob(work); }));
    }
    const double tCommand = bench::Median(command), tJob = bench::Median(job);
    std::printf("median blankfill --convert:          %8.3f s\n", tCommand);
    std::printf("median job (PrepareJob + RunPass):   %8.3f s   command / job = %.2f  (target <= 1.05)\n",
                tJob, tCommand / tJob);
    std::filesystem::remove_all(dir);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "batch_bench: %s\n", error.what());
    return 1;
  }
}
