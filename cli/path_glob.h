#pragma once

// The patterns of --include and --exclude: git's wildmatch, as .gitignore
// and git's ":(glob)" pathspecs read it, so that a pattern means here what
// it means to git, in a work tree or not.

#include <string>
#include <string_view>
#include <vector>

namespace blankfill::cli {

// Whether `text` matches `pattern` by git's wildmatch with WM_PATHNAME:
// "*" any run of characters but "/", "?" one character but "/", "[...]" one
// of a set ("[!...]" or "[^...]" none of it; ranges "a-z"; classes such as
// "[:digit:]"), never "/"; "\" takes the next character as it is. "**"
// between slashes, or at either end next to one, crosses folders: "**/x"
// matches "x" and "a/b/x", "a/**" everything below "a", "a/**/b" "a/b" and
// "a/x/y/b"; elsewhere "**" is "*". Bytes are compared as they are (no
// case folding, no UTF-8 awareness: a character beyond ASCII is its bytes).
bool WildMatch(std::string_view pattern, std::string_view text);

// A list of patterns matched against a file's path as .gitignore matches
// them: a pattern with no "/" but a last one matches any one name of the
// path (its last, or a folder's, so "testdata" stands for every file below
// a folder of that name); one with a "/" elsewhere matches the path from
// its beginning (a leading "/" anchors it no more than that), itself or a
// folder above the file ("src/gen" and "src/gen/" cover all below it). A
// pattern ending in "/" matches folders only. The path is the one given,
// with "./" at its beginning dropped and, on Windows, "\" read as "/".
class PathPatterns {
 public:
  void Add(std::string pattern);
  bool empty() const { return patterns_.empty(); }

  // Whether any pattern matches the file at `path`.
  bool Matches(std::string_view path) const;
  // Whether any pattern matches the folder at `path` itself, so that a walk
  // need not enter it.
  bool MatchesFolder(std::string_view path) const;

 private:
  struct Pattern {
    std::string text;   // without its trailing "/" or leading "/"
    bool anchored;      // it held a "/" before its end: matched from the path's start
    bool foldersOnly;   // it ended in "/"
  };
  bool Matches(std::string_view path, bool folder) const;
  std::vector<Pattern> patterns_;
};

}  // namespace blankfill::cli
