#pragma once

// `blankfill --check FILE...` and `blankfill --diff FILE...`: the
// conversion that writes nothing. The same walk (tree_walk.h) and rules as
// --convert, and the same expander (TabExpander, core/encoding.h) by the
// same expansion rule (--spaces, --tab-stops, --initial), so that what they
// report is what --convert would change.

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "platform/folder_handle.h"

namespace blankfill::cli {

// Tells of each file that --convert would change: its name on a line of
// standard output (--check), or its change as a unified diff (--diff).
// Nothing is written to any file. The files are scanned on all the
// machine's cores (on -j N threads) and told in the order of the walk; each diff is made
// once its turn comes, so that one file and its diff are held at a time. Gives the exit status: 0 when
// nothing would change, 1 when something would, 2 when a file or a folder
// could not be read (named on standard error). With --verbose, each file
// left as it is is named on standard error with the reason.
//
// A UTF-16 or UTF-32 file, whose diff no text patch can carry, is named in
// --diff on standard error as one that would change, and left out of the
// diff, which stays one that git apply and patch take.
int RunCheck(const CommandLine& commandLine);

// The unified diff, with three lines of context, between `before` and
// `after`, texts of the same lines in the same places (as a tab expansion
// leaves them) under the names "a/PATH" and "b/PATH", as git writes it:
// lines split after each "\n", a last line without one followed by
// "\ No newline at end of file". A path with a quote, a backslash or a
// control character is quoted as git quotes it. Empty when the texts are
// the same.
std::string UnifiedDiff(std::string_view path, std::string_view before, std::string_view after);

// What --verbose says of the tabs of `path` that are data and stay, by a
// whole scan of it (ScanFile with DataTabs::Kept): "kept 3 tabs of
// configure that are data (first at line 4431: after a backslash)", or
// "kept 1 tab of a.c that is data (at line 2: inside a string)"; "kept
// debian/rules (its tabs are make syntax)" for a file that make runs;
// "kept 2 tabs of b.pl: after what the lexer cannot read at line 1" where
// the first is kept because the lexer gave up there. Empty
// where it holds none, or cannot be read.
// With `lines`, only the data tabs on them are told.
std::string KeptDataWords(const platform::FilePlace& place, const std::vector<LineRange>& lines = {});

}  // namespace blankfill::cli
