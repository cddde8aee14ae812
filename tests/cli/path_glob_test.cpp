// The patterns of --include and --exclude: git's wildmatch by a table, and
// the whole reading of a pattern against a path by git itself, which
// lists the files a pattern of .git/info/exclude ignores in a real work
// tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cli/path_glob.h"
#include "tests/support/places.h"
#include "tests/support/program_output.h"
#include "tests/support/temp_dir.h"

namespace blankfill::cli {
namespace {

using testing::MakeFolder;
using testing::TempDir;
using testing::WriteFile;

// Cases of git's own wildmatch tests (t3070, with WM_PATHNAME) and more.
TEST(WildMatch, GitsRules) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"foo", "foo", true},          {"foo", "bar", false},           {"", "", true},
      {"???", "foo", true},          {"??", "foo", false},            {"*", "foo", true},
      {"f*", "foo", true},           {"*f", "foo", false},            {"*foo*", "foo", true},
      {"*ob*a*r*", "foobar", true},  {"*ab", "aaaaaaabababab", true}, {"foo\\*", "foo*", true},
      {"foo\\*bar", "foobar", false}, {"f\\\\oo", "f\\oo", true},     {"*[al]?", "ball", true},
      {"[ten]", "ten", false},       {"**[!te]", "ten", true},        {"**[!ten]", "ten", false},
      {"t[a-g]n", "ten", true},      {"t[!a-g]n", "ten", false},      {"t[!a-g]n", "ton", true},
      {"t[^a-g]n", "ton", true},     {"a[]]b", "a]b", true},          {"a[]-]b", "a-b", true},
      {"a[]-]b", "a]b", true},       {"a[]-]b", "aab", false},        {"a[]a-]b", "aab", true},
      {"]", "]", true},
      // "*" and "?" stay within a name; "**" between slashes crosses them.
      {"foo*bar", "foo/baz/bar", false}, {"foo**bar", "foo/baz/bar", false},
      {"foo/**/bar", "foo/baz/bar", true}, {"foo/**/bar", "foo/b/a/z/bar", true},
      {"foo/**/bar", "foo/bar", true},   {"foo/**/**/bar", "foo/b/a/z/bar", true},
      {"**/foo", "foo", true},           {"**/foo", "XXX/foo", true},  {"**/foo", "bar/baz/foo", true},
      {"*/foo", "bar/baz/foo", false},   {"**/bar*", "foo/bar/baz", false},
      {"**/bar/*", "deep/foo/bar/baz", true}, {"**/bar/*", "deep/foo/bar/baz/", false},
      {"**/bar/**", "deep/foo/bar/baz/", true}, {"**/bar/*", "deep/foo/bar", false},
      {"**/bar/**", "deep/foo/bar/", true}, {"*/bar/**", "foo/bar/baz/x", true},
      {"foo?bar", "foo/bar", false},     {"foo[/]bar", "foo/bar", false}, {"foo[^a-z]bar", "foo/bar", false},
      {"f[^eiu][^eiu][^eiu][^eiu][^eiu]r", "foo-bar", true},
      {"**", "a/b/c", true},             {"a/**", "a/b/c", true},       {"a/**", "a", false},
      {"*", "a/b", false},               {"a/*", "a/b", true},          {"a/*", "a/b/c", false},
      // Classes, and a "[" that opens none.
      {"[[:alpha:]][[:digit:]][[:upper:]]", "a1B", true}, {"[[:digit:][:upper:][:space:]]", "a", false},
      {"[[:digit:][:upper:][:space:]]", "A", true}, {"[[:xdigit:]]", "5", true}, {"[[:xdigit:]]", "g", false},
      {"[a-c[:digit:]x-z]", "5", true},  {"[a-c[:digit:]x-z]", "q", false}, {"[[:nosuch:]]", "a", false},
      {"[[:]]", "[", false},             {"[[]", "[", true},            {"[", "[", false},
      {"a[", "a[", false},               {"\\", "\\", false},           {"[\\]]", "]", true},
      {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1", true},
      {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-X-70-iso8859-1", false},
      {"XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*",
       "XXX/adobe/courier/bold/o/normal//12/120/75/75/m/70/iso8859/1", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildMatch(c.pattern, c.text), c.matches) << c.pattern << " on " << c.text;
}

#ifndef _WIN32
// Each pattern against each path of a small tree, as --exclude reads it
// and as git reads the same line in .git/info/exclude: the files that git
// lists as ignored (a file below an ignored folder is one) are those that
// the pattern matches.
TEST(PathPatterns, AsGitReadsALineOfItsExcludes) {
  const std::vector<std::string> files = {
      "a.c", "b.h", "abc", "abd", "src/a.c", "src/gen/x.c", "src/gen/deep/y.c", "testdata/in.txt",
      "pkg/testdata/out.xo", "docs/README", "br[x].c", "dir.d/f", "a/b/c/d", "a/x/c/d", "gen",
      "deep/src/a.c"};
  const std::vector<std::string> patterns = {
      "*.c", "a.c", "src", "src/", "/src", "src/*.c", "src/**", "**/gen", "**/x.c", "src/**/y.c",
      "gen/", "gen", "testdata", "*/testdata", "?.c", "[ab].c", "[!a].c", "a[a-c]d", "ab[[:alpha:]]",
      "br\\[x\\].c", "br[[]x].c", "src/gen/*", "*", "**", "a/**/d", "a/*/c", "d*/", "*.d/f",
      "src/a.c", "/a.c", "deep/", "**/src/*.c", "a/b"};
  TempDir dir;
  const std::string root = dir / "repo";
  MakeFolder(root);
  ASSERT_EQ(testing::Output("git -C '" + root + "' init -q && echo ok"), "ok\n");
  for (const std::string& file : files) {
    for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
      MakeFolder(root + "/" + file.substr(0, slash));
    WriteFile(root + "/" + file, "x\n");
  }
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    WriteFile(root + "/.git/info/exclude", pattern + "\n");
    const std::string listed =
        testing::Output("git -C '" + root + "' ls-files -z --others --ignored --exclude-standard");
    std::set<std::string> byGit;
    for (std::size_t from = 0; from < listed.size();) {
      const std::size_t end = listed.find('\0', from);
      byGit.insert(listed.substr(from, end - from));
      from = end + 1;
    }
    PathPatterns patternList;
    patternList.Add(pattern);
    std::set<std::string> ours;
    for (const std::string& file : files)
      if (patternList.Matches(file) || patternList.Matches("./" + file)) ours.insert(file);
    EXPECT_EQ(ours, byGit);
  }
}
#endif

// A folder as a folder: what a walk need not enter.
TEST(PathPatterns, FoldersAndNames) {
  PathPatterns patterns;
  for (const char* pattern : {"build/", "gen", "docs/*.html", "**/snap/*.txt"}) patterns.Add(pattern);
  const struct {
    const char* path;
    bool file, folder;
  } cases[] = {
      {"build", false, true},       {"x/build", false, true},       {"build/a.c", true, true},
      {"gen", true, true},          {"src/gen/a.c", true, true},    {"docs/a.html", true, true},
      {"x/docs/a.html", false, false}, {"docs/sub/a.html", false, false}, {"a/snap/b.txt", true, true},
      {"./build/x", true, true},    {"generated", false, false},
#ifdef _WIN32
      {"src\\gen\\a.c", true, true},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(patterns.Matches(c.path), c.file) << c.path;
    EXPECT_EQ(patterns.MatchesFolder(c.path), c.folder) << c.path;
  }
}

}  // namespace
}  // namespace blankfill::cli
