#pragma once

// A project's own rules for its files, from its .editorconfig files, read
// by the EditorConfig project's C library (libeditorconfig): the sections
// of every .editorconfig from the file's folder up to the root of the file
// system, or to one that says "root = true", that match the file's name.
// Of what they say, blankfill heeds the indentation:
//   indent_style = tab   the file keeps its tabs, which the project wants
//   tab_width = N        its tabs become spaces by tab stops of N columns
//   indent_size = N      the same, where tab_width is not set
// (indent_size = tab means tab_width). The files are only read.
//
// The command line's own rule wins: --spaces, --tab-stops or --initial
// given is the rule of every file, --all-files converts a file that
// "indent_style = tab" keeps, and --no-editorconfig reads no .editorconfig.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "cli/command_line.h"
#include "core/expansion_rule.h"

namespace blankfill::cli {

// Whether this build reads .editorconfig files (a build without the
// library reads none, and every file takes the command line's rule).
bool EditorConfigSupported();

// What the .editorconfig files say of one file, as far as blankfill heeds it.
struct EditorConfigRules {
  bool tabIndent = false;      // indent_style = tab
  std::optional<int> tabWidth;  // tab_width, else a numeric indent_size, from 1 to 64
  // Not empty when what the .editorconfig files say could not be learnt:
  // why, ".editorconfig cannot be parsed: /src/.editorconfig, line 3". The
  // rules above are then unknown and left empty.
  std::string unreadable;
};

// Reads the .editorconfig files for one file after another, remembering
// for each folder whether any .editorconfig lies in it or above it, so
// that the library is not called at all for a file that none can concern
// (the common case: a tree without one); and each .editorconfig that could
// not be parsed, so that the files below it are not given to the library
// again (it leaks what it read of a file that fails). Safe to call from
// several threads at once.
class EditorConfig {
 public:
  // The rules for the file at `path` (relative to the current folder, or
  // absolute); empty when no .editorconfig concerns it.
  EditorConfigRules For(const std::string& path);

  // Looks now at whether any .editorconfig can concern the files of the
  // folder of `path`, and remembers it: threads that then ask For those
  // files at once find the answer, where each would have looked itself.
  void Prepare(const std::string& path);

  // Whether a .editorconfig lies in the folder at `folder` (relative to the
  // current folder, or absolute) or in one above it; true where that
  // cannot be told. For a walk that sees the folders below for itself.
  bool AnyAt(const std::string& folder);

  // Whether the library has been asked for any file yet: until then, the
  // files have all been answered from what is remembered of their folders.
  bool Consulted() const { return consulted_.load(std::memory_order_relaxed); }

 private:
  bool AnyAbove(const std::string& folder);
  // Whether a .editorconfig may concern the file at `path`, remembered for
  // its folder as `path` names it; `absolute` is the path made whole where
  // it was needed (empty where the answer was remembered).
  bool Concerns(const std::string& path, std::string& absolute);

  // The most folders remembered in each map, which are then forgotten
  // together: a walk gives the files of a folder together, so a few
  // hundred serve any tree (a folder above is looked at again after each
  // time, a file's status each), and the memory stays what a tree of a few
  // hundred folders takes, however many it has.
  static constexpr std::size_t kRemembered = 256;

  std::mutex mutex_;
  // A file's folder as its path names it ("src/", "" for the current
  // folder) -> a .editorconfig in it or above: the path is not made
  // absolute again for each file.
  std::unordered_map<std::string, bool> given_;
  std::unordered_map<std::string, bool> anyAbove_;  // absolute folder -> a .editorconfig in it or above
  // Absolute folder, "/" between names -> why its .editorconfig cannot be parsed.
  std::unordered_map<std::string, std::string> broken_;
  std::atomic<bool> consulted_{false};
  // This reader among all made in the process, for what each thread keeps
  // of the last folder it asked.
  const std::uint64_t id_ = NextId();
  static std::uint64_t NextId() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
  }
};

// How the command that `commandLine` asks for treats one file: left as it
// is (`kept` says why), or converted by `rule`.
struct FileRule {
  ExpansionRule rule;
  std::string kept;  // ".editorconfig: indent_style = tab"; empty: converted by `rule`
};

// The rule of the file at `path` under `commandLine`: its own rule when
// given, else the one its .editorconfig gives (tab stops of tab_width),
// else the default; kept where its .editorconfig says indent_style = tab
// (or cannot be parsed, erring towards keeping), unless --all-files.
// With --no-editorconfig, or `config` null, the command line's rule.
FileRule RuleFor(const CommandLine& commandLine, const std::string& path, EditorConfig* config);

}  // namespace blankfill::cli
