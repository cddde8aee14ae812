#pragma once

// The lines a change touches, by git's own diff: what `--changed REV` and
// `--staged` convert or report, so that a project can take blankfill on
// without rewriting lines that no change of its touches. git runs as a
// process without a shell (platform/process.h), as the walk runs it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/tree_walk.h"
#include "core/expansion_rule.h"

namespace blankfill::cli {

// A file of a change: its name from the work tree's top, as git lists it,
// and the lines of its version in the working tree that the change adds or
// alters (NormalizedLines), never empty.
struct ChangedFile {
  std::string path;
  std::vector<LineRange> lines;
};

// One hunk of a diff without context: `oldCount` lines from `oldFirst` of
// the old side become `newCount` from `newFirst` of the new (a count of 0:
// the lines go in, or went out, after that line).
struct Hunk {
  std::uint64_t oldFirst = 0, oldCount = 0, newFirst = 0, newCount = 0;
  friend bool operator==(const Hunk&, const Hunk&) = default;
};

// A file of a diff and its hunks; `path` is its new name ("+++ b/PATH",
// unquoted as git quotes it), and a file whose new side is /dev/null (gone)
// is left out, as is one without hunks (binary, renamed or its mode changed
// only).
struct FileDiff {
  std::string path;
  std::vector<Hunk> hunks;
};

// The files of git's `diff -U0` output with the prefixes "a/" and "b/",
// in its order. Each hunk's lines are skipped by its counts, so that a line
// of content that looks like a header ("+++ x") is never taken for one.
// Anything it cannot read, a hunk among them that does not follow the one
// before it on both sides where their lines put it, ends the list there,
// `complete` false.
std::vector<FileDiff> ParseZeroContextDiff(std::string_view patch, bool& complete);

// The same, read as git writes it, in pieces of any size: each file is
// handed to `take` as soon as the next one begins, or at Finish, which
// gives `complete`. Nothing more is taken once something cannot be read.
class ZeroContextDiffReader {
 public:
  void Feed(std::string_view text, const std::function<void(FileDiff)>& take);
  bool Finish(const std::function<void(FileDiff)>& take);

 private:
  void Line(std::string_view line, const std::function<void(FileDiff)>& take);
  void Flush(const std::function<void(FileDiff)>& take);

  // The file whose hunks follow, where it has a new side; where its last
  // hunk's old side ends, and how far its lines have moved so far.
  struct Reading {
    FileDiff diff;
    std::int64_t oldEnd = 1, shift = 0;
  };
  std::optional<Reading> file_;
  bool inFile_ = false;
  bool failed_ = false;
  std::uint64_t removed_ = 0, added_ = 0;  // of the hunk under way, still to come
  std::string pending_;                    // a line begun, not yet ended
};

// The lines of the new side that a file's hunks add or alter.
std::vector<LineRange> AddedLines(const std::vector<Hunk>& hunks);

// `lines` of the old side of `hunks` (a file's diff, in order), as they lie
// on its new side: each line the hunks leave alone moved by the lines they
// add and remove before it, and each line they alter or remove dropped.
std::vector<LineRange> CarriedThrough(const std::vector<LineRange>& lines,
                                      const std::vector<Hunk>& hunks);

// What to ask git for.
struct ChangeQuery {
  // The revision whose difference to the working tree is the change; empty
  // with `staged`.
  std::string revision;
  // The lines staged in the index against HEAD (an empty tree where there
  // is no commit yet), as they now lie in the working tree: a staged line
  // altered since it was staged is left out.
  bool staged = false;
  // Only the files inside these (files or folders, from the current
  // folder, taken literally); none: all of the change.
  std::vector<std::string> names;
  std::string git = "git";  // the program run
};

// A change asked for, as FindChange found it.
struct Change {
  // The work tree's top, from the current folder: "." or "../..", as the
  // files' paths are to be joined to it.
  std::string top;
  ChangeQuery query;
  std::string commit;  // the revision's, as git names it (not with `staged`)
  // With `staged`: the hunks by which each file's lines moved since they
  // were staged (its diff of the working tree against the index).
  std::map<std::string, std::vector<Hunk>> unstaged;
};

// Asks git, in the current folder, whether the change can be read. Gives
// false and says in `problem` why where git is not on PATH, the current
// folder is not in a work tree, git knows no commit by the revision (one
// that begins with "-" is never handed to git), or git fails.
bool FindChange(const ChangeQuery& query, Change& change, std::string& problem);

// The files of the change, each handed to `take` with its lines as git's
// diff comes (the walk's queue then holds the change a batch at a time,
// never the whole diff), until `take` gives false; false, and why in
// `problem`, where git fails or writes what cannot be read.
bool ReadChange(const Change& change, const std::function<bool(ChangedFile)>& take,
                std::string& problem);

// What --convert, --check and --diff do before their walk: with --changed
// or --staged, find the change (FindChange, for the FILEs given) into
// `change` and set `options` to walk it; with --lines, make sure its FILE
// is no folder. Gives 0, or 2 where that fails, the reason written on
// standard error.
int PrepareLines(const CommandLine& commandLine, Change& change, TreeWalk::Options& options);

}  // namespace blankfill::cli
