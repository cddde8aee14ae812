#pragma once

// The files that a makefile pulls in with `include`, whose tabs are make
// syntax though their names may not say so ("Make.rules", "build/rules"),
// kept in a walk as the makefiles themselves are (SyntaxTabs).
//
// What is covered, and why it is bounded: the makefiles of a folder are
// GNUmakefile, makefile, Makefile and Makefile.am (the names make and
// automake read; looked for by name unless the walk, which gives a
// folder's names in byte order, gave them already) and every file the walk
// kept there as make syntax (one that comes after the folder's first file
// to convert is read when it comes, and the files it includes that came
// before it are not kept); each is read, through the folder the walk holds
// open, the first time the walk gives a file of that folder (to convert,
// or kept, which it gives with its place), at
// most kMostMakefileBytes of it, and so are the files it
// includes from that same folder (make resolves a nested include from the
// folder it runs in), at most kMostMakefilesRead a folder. Their `include`,
// `-include` and `sinclude` lines (GNU make and automake), `.include "..."`
// (BSD make) and `!include` (NMAKE) name files relative to that folder: a
// name that is plain, or begins with $(srcdir)/, is taken; one with another
// variable, a wildcard, an absolute path or a ".." is not, since the walk
// cannot tell what it names. A file so named is kept: in the makefile's own
// folder whichever of the two the walk gives first; in a folder below it
// when a file of the makefile's folder came first (the plain walk gives a
// folder's files before its folders; git's list is in the order of paths:
// sub/a.c before sub/deep/, sub/zz.c after it). A file above the
// makefile's folder is not kept. At
// most kMostIncluded names are remembered for a whole command. Files named
// on the command line (pre-commit's list) are taken the same way, each
// folder's makefiles read through the folder opened for them.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/tree_walk.h"
#include "platform/folder_handle.h"

namespace blankfill::cli {

inline constexpr std::size_t kMostMakefileBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMostMakefilesRead = 16;
inline constexpr std::size_t kMostIncluded = 4096;

// The names of the files that the include lines of a makefile's text pull
// in, relative to its folder, with "/" between names, in the order of the
// lines; only the names the walk can tell (above), each once.
std::vector<std::string> IncludedFiles(std::string_view makefile);

class MakeIncludes {
 public:
  // Runs `task(k)` for each k below `count`, on any threads, and returns
  // when all are done.
  using ForEach = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

  // Turns each of `items`, a walk's items in the walk's order, into a Kept
  // item ("its tabs are make syntax, as MAKEFILE includes it") where it is
  // a File that a makefile includes, named on the command line (as by
  // pre-commit) or found in a folder, as a makefile is kept either way
  // (SyntaxTabs); --all-files asks for none of this. The makefiles that the items call for are
  // read on `forEach`'s threads (on this one without it); the outcome is
  // that of the items taken one at a time, whatever the rounds. Called
  // from one thread at a time.
  void Apply(std::vector<WalkItem>& items, const ForEach& forEach);
  // The same for one item.
  void Apply(WalkItem& item);

  // Apply in three steps, for a caller whose threads have other work on
  // the same items meanwhile: Plan gives how many readings the items call
  // for; Read(k) for each k below it, on any threads at once; then
  // Resolve, which turns the items into Kept ones as Apply does (whatever
  // the other work made of them: an item no longer a File stays as it is)
  // and gives the indices of those it turned.
  std::size_t Plan(const std::vector<WalkItem>& items);
  void Read(std::size_t k);
  std::vector<std::size_t> Resolve(std::vector<WalkItem>& items);

 private:
  // The makefiles `names` of a folder to read, for the item at `at`.
  struct Reading {
    std::size_t at;
    platform::FolderRef folder;
    std::string prefix;  // what the walk's paths in the folder begin with
    std::vector<std::string> names;
  };
  // What the item at `index` calls to be read, into `readings`.
  void PlanOne(const WalkItem& item, std::size_t index, std::vector<Reading>& readings);
  // The files a reading's makefiles include (their paths as the walk names
  // them) and the makefile that includes each; the folder's own includes
  // are read in turn.
  static std::vector<std::pair<std::string, std::string>> ReadMakefiles(const Reading& reading);

  // The folders read lately (the walk gives a folder's files together,
  // between those of its folders on git's list).
  std::deque<std::string> read_;
  // Make-syntax files the walk kept in a folder not yet read, by folder.
  std::unordered_map<std::string, std::vector<std::string>> makefiles_;
  // A file's path, as the walk names it, and the makefile that includes it.
  std::unordered_map<std::string, std::string> included_;
  // The readings of the items planned, and what each found.
  std::vector<Reading> readings_;
  std::vector<std::vector<std::pair<std::string, std::string>>> found_;
  // The folder of the last file, held open while its files come.
  std::string lastPrefix_;
  platform::FolderRef lastFolder_;
  std::vector<std::string> lastNames_;  // the names read there so far
};

}  // namespace blankfill::cli
