// blankfill: turns every tab in a file into two spaces, keeping a backup
// of the file and its modification time.

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/check.h"
#include "cli/command_line.h"
#include "cli/convert.h"
#include "cli/filter.h"
#include "ui/qt/window_entry.h"

namespace {

// The window's module: beside the program in the build folder, or where it
// is installed (BLANKFILL_WINDOW_DIR, relative to the program's folder).
// Found from the program's own path, never from the environment; empty
// when that path cannot be read.
std::filesystem::path WindowModule() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = program.parent_path();
  if (std::filesystem::path beside = folder / kWindowModule; std::filesystem::exists(beside, error))
    return beside;
  return (folder / BLANKFILL_WINDOW_DIR / kWindowModule).lexically_normal();
}

int RunWindow(int argc, char** argv, const char* chosenFile) {
  const std::filesystem::path module = WindowModule();
  if (module.empty()) {
    std::fprintf(stderr, "blankfill: cannot open the window: the program's own path "
                         "(/proc/self/exe) cannot be read\n");
    return 1;
  }
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      handle == nullptr ? nullptr : reinterpret_cast<WindowEntry>(::dlsym(handle, kWindowEntry));
  if (entry == nullptr) {
    std::fprintf(stderr, "blankfill: cannot open the window: %s\n", ::dlerror());
    return 1;
  }
  return entry(argc, argv, chosenFile);
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before anything of the window is loaded: an answer on the
  // terminal and a conversion need no display and load no Qt library.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  using blankfill::cli::CommandLine;
  const CommandLine commandLine = blankfill::cli::ParseCommandLine(arguments);
  if (commandLine.action == CommandLine::Action::Convert) {
    // Buffers of 128 KiB and more have memory of their own, given back as
    // they are freed. By default the allocator raises that threshold to
    // the largest buffer freed so far, and from then on carves them out of
    // its heaps, which a batch of a million files leaves a few megabytes
    // larger than one of sixty thousand. The batch's buffers for a small
    // file are kept for reuse (core/scratch_buffer.h); a larger file's map
    // and unmap cost little next to its bytes.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    // A few heaps for all of the batch's threads, not one for each: each
    // heap keeps what its threads freed for them alone, and the threads of
    // a batch (several for each core) would keep a few megabytes that way.
    ::mallopt(M_ARENA_MAX, 4);
    return blankfill::cli::RunConvert(commandLine);
  }
  if (commandLine.action == CommandLine::Action::Check) return blankfill::cli::RunCheck(commandLine);
  if (commandLine.action == CommandLine::Action::Filter) return blankfill::cli::RunFilter(commandLine);
  if (commandLine.action != CommandLine::Action::Window)
    return blankfill::cli::Answer(commandLine);
  return RunWindow(argc, argv,
                   commandLine.files.empty() ? nullptr : commandLine.files.front().c_str());
}
