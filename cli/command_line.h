#pragma once

// The program's command line, shared by the window and the batch:
//   blankfill [FILE]                     the window, with FILE chosen
//   blankfill --convert [OPTION]... FILE...   no window: each FILE converted
//   blankfill --check [OPTION]... FILE...     what --convert would change
//   blankfill --diff [OPTION]... FILE...      the same as a unified diff
//   blankfill --stdout [OPTION]... [FILE]...  the conversion on standard output
// A FILE that is a folder stands for the files in it (tree_walk.h).
// Parsed by CLI11 before any toolkit starts, so that an answer on the
// terminal and a conversion need no display. Free of any toolkit.

#include <string>
#include <vector>

#include "core/expansion_rule.h"

namespace blankfill::cli {

struct CommandLine {
  enum class Action {
    Window,   // open the window; with files.front() chosen when there is one
    Convert,  // convert every file of `files`, no window (convert.h)
    Check,    // tell what Convert would change, writing nothing (check.h)
    Filter,   // write the conversion of `files` (none: standard input) to standard output (filter.h)
    Help,     // print HelpText() on standard output, exit 0
    Version,  // print VersionText() on standard output, exit 0
    Usage,    // print `problem` and UsageText() on standard error, exit 2
  };
  enum class Verbosity { Quiet, Normal, Verbose };
  Action action = Action::Window;
  std::vector<std::string> files;
  bool binary = false;  // --binary: convert files that look binary too
  bool allFiles = false;  // --all-files: makefiles, *.tsv and files of unknown formats converted too
  // --walk-rules: each FILE named is taken as a file found in a folder
  // would be (its format, its folder, its .gitattributes), as pre-commit's
  // list needs.
  bool walkRules = false;
  std::vector<std::string> include;  // --include GLOB, in order (path_glob.h)
  std::vector<std::string> exclude;  // --exclude GLOB, in order
  bool diff = false;      // --diff: Check prints a unified diff, not the names
  bool nullEnded = false;  // -z, --null: Check ends each name with a zero byte, unquoted
  bool keepBackups = true;  // false for --no-backup
  unsigned jobs = 0;        // -j N, --jobs N; 0: every core
  Verbosity verbosity = Verbosity::Normal;
  // --stdin-filename NAME: whose rules standard input follows (Filter).
  std::string stdinName;
  std::string problem;
  // --spaces N, -t/--tab-stops N or LIST, -i/--initial; the default, two
  // spaces a tab, without them.
  ExpansionRule rule;
  // Whether any of those three was given: a rule given wins over what a
  // project's .editorconfig says (editor_config.h).
  bool ruleGiven = false;
  bool editorConfig = true;  // false for --no-editorconfig
  bool everyTab = false;   // --every-tab: the tabs that are data converted too
  // --changed REV: only the lines that differ between REV and the working
  // tree, in the files of that difference (changed_lines.h); empty without.
  std::string changedSince;
  bool staged = false;  // --staged: only the lines staged against HEAD
  // --lines N:M (repeated) are `rule.lines`, for one FILE or standard input.
};

// Reads the arguments after the program's name, in GNU style: options may
// come before, between or after the files, short ones may be grouped
// ("-cv"), and "--" ends the options. --help or --version anywhere answers
// at once. A usage error: an unknown option, --verbose with --quiet,
// --spaces with --tab-stops, a size of either beyond 1 to 64, a tab list
// that ParseTabStops refuses (expansion_rule.h), an empty file name, "-"
// (standard input, which is no file to rewrite) but with --stdout, more
// than one file for the window, --convert, --check or --diff with no file,
// --convert with --check or --diff, a --jobs that is no whole number from 1
// to 1024, an empty GLOB of --include or --exclude, and --binary, --all-files,
// --walk-rules, --include, --exclude, --every-tab, --no-backup, --jobs, --verbose,
// --quiet, --spaces, --tab-stops, --initial or --no-editorconfig without
// --convert, --check, --diff or --stdout (--no-backup with --convert only),
// --stdout with --convert, --check or --diff, --stdin-filename without
// --stdout, with an empty NAME, or with FILEs none of which is "-", and
// --null without --check or with --diff or --convert; --changed with an
// empty REV, --changed with --staged, either with --stdout, --lines or no
// --convert, --check or --diff (a FILE is then not needed); --lines that is
// not N:M with 1 <= N <= M, more than kMaxLineRanges of them, or with more
// than one FILE, or with no FILE but with --stdout.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
std::string HelpText();
std::string VersionText();

// What the program does with a command line whose action is Help, Version
// or Usage: writes its text where it belongs (standard output, standard
// error for a usage error; Write, terminal.h) and gives the exit status.
int Answer(const CommandLine& commandLine);

}  // namespace blankfill::cli
