// A project's .editorconfig files, real ones in a temporary folder, read
// for one file after another: which section wins, where the search stops,
// and how the command line's own rule and options weigh against them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/editor_config.h"
#include "tests/support/temp_dir.h"

namespace blankfill::cli {
namespace {

using blankfill::testing::MakeFolder;
using blankfill::testing::TempDir;
using blankfill::testing::WriteFile;

// A project inside a folder whose own .editorconfig it must not see (it
// says root = true), with nested files, globs and one file that does not
// parse.
// `text` with "/" for each "\\": the library names a file by "/" alone.
std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

void LayOutProject(const TempDir& dir) {
  for (const char* folder : {"outer", "outer/project", "outer/project/sub", "outer/project/vendor", "outer/project/broken",
                             "outer/project/lib", "outer/project/x", "outer/project/x/y", "outer/project/deep",
                             "outer/project/deep/er", "bare"})
    MakeFolder(dir / folder);
  WriteFile(dir / "outer/.editorconfig", "[*]\nindent_style = tab\ntab_width = 7\n");
  WriteFile(dir / "outer/project/.editorconfig",
            "# the project's own\n"
            "root = true\n"
            "\n"
            "[*]\n"
            "indent_size = 4\n"
            "\n"
            "[*.{c,h}]\n"
            "tab_width = 8\n"
            "\n"
            "[Makefile]\n"
            "indent_style = tab\n"
            "\n"
            "[**.go]\n"
            "indent_style = tab\n"
            "\n"
            "[lib/**]\n"
            "indent_size = tab\n"
            "tab_width = 5\n"
            "\n"
            "[odd.txt]\n"
            "indent_size = 0\n"
            "\n"
            "[huge.txt]\n"
            "tab_width = 65\n"
            "indent_size = 65\n"
            "\n"
            "[SPACES.TXT]\n"
            "indent_style = Space\n");
  WriteFile(dir / "outer/project/sub/.editorconfig", "[*.c]\ntab_width = 3\n");
  WriteFile(dir / "outer/project/vendor/.editorconfig", "root = true\n[*.txt]\ntab_width = 6\n");
  WriteFile(dir / "outer/project/broken/.editorconfig", "[*.txt\nthis line is no setting\n");
  WriteFile(dir / "outer/project/deep/.editorconfig", "");
}

TEST(EditorConfig, SectionsGlobsAndRootDecideEachFilesRule) {
  if (!EditorConfigSupported()) GTEST_SKIP() << "this build reads no .editorconfig";
  TempDir dir;
  LayOutProject(dir);
  const ExpansionRule two{};
  const auto stops = [](int width) { return ExpansionRule{ExpansionRule::Kind::TabStops, width}; };
  const std::string keptByStyle = ".editorconfig: indent_style = tab";
  const struct {
    const char* file;
    std::vector<std::string> options;  // besides --check
    ExpansionRule rule;
    std::string kept;  // the start of why it is kept
  } cases[] = {
      // indent_size stands for tab_width where that is not set.
      {"outer/project/a.txt", {}, stops(4), ""},
      {"outer/project/a.c", {}, stops(8), ""},
      // A glob without "/" matches in every folder below.
      {"outer/project/x/y/a.h", {}, stops(8), ""},
      {"outer/project/Makefile", {}, two, keptByStyle},
      {"outer/project/deep/er/main.go", {}, two, keptByStyle},
      // indent_size = tab: the tab_width.
      {"outer/project/lib/k.txt", {}, stops(5), ""},
      // The nearer .editorconfig wins; the farther one still holds the rest.
      {"outer/project/sub/a.c", {}, stops(3), ""},
      {"outer/project/sub/a.h", {}, stops(8), ""},
      // root = true: nothing above it is read.
      {"outer/project/vendor/a.txt", {}, stops(6), ""},
      {"outer/project/vendor/a.c", {}, two, ""},
      // A width that no rule has is no width.
      {"outer/project/odd.txt", {}, two, ""},
      {"outer/project/huge.txt", {}, two, ""},
      // Values in any case.
      {"outer/project/SPACES.TXT", {}, stops(4), ""},
      // A file that cannot be parsed: its tabs stay.
      {"outer/project/broken/a.txt", {}, two, ".editorconfig cannot be parsed: " + (dir / "outer/project/broken/.editorconfig") + ", line 1"},
      // ...and so does every other below it, as remembered.
      {"outer/project/broken/b.c", {}, two, ".editorconfig cannot be parsed: " + (dir / "outer/project/broken/.editorconfig") + ", line 1"},
      {"outer/project/broken/x/c.c", {}, two, ".editorconfig cannot be parsed: " + (dir / "outer/project/broken/.editorconfig") + ", line 1"},
      // No .editorconfig above: the command line's rule.
      {"bare/a.txt", {}, two, ""},
      {"bare/a.txt", {"-t", "3"}, stops(3), ""},
      // The command line's rule, given, wins over tab_width...
      {"outer/project/a.c", {"--spaces", "2"}, two, ""},
      {"outer/project/a.c", {"-t", "4"}, stops(4), ""},
      {"outer/project/a.c", {"--initial"}, ExpansionRule{ExpansionRule::Kind::Spaces, 2, true}, ""},
      // ...but not over indent_style = tab, which --all-files overrides.
      {"outer/project/Makefile", {"-t", "4"}, stops(4), keptByStyle},
      {"outer/project/Makefile", {"--all-files"}, stops(4), ""},
      {"outer/project/broken/a.txt", {"--all-files"}, two, ""},
      // --no-editorconfig: none is read.
      {"outer/project/Makefile", {"--no-editorconfig"}, two, ""},
      {"outer/project/a.c", {"--no-editorconfig"}, two, ""},
      {"outer/project/a.c", {"--no-editorconfig", "-t", "5"}, stops(5), ""},
  };
  EditorConfig config;
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"--check"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(c.file);
    const CommandLine commandLine = ParseCommandLine(arguments);
    ASSERT_EQ(commandLine.action, CommandLine::Action::Check) << commandLine.problem;
    const FileRule rule = RuleFor(commandLine, dir / c.file, &config);
    std::string options;
    for (const std::string& option : c.options) options += option + " ";
    SCOPED_TRACE(std::string(c.file) + " with " + options);
    EXPECT_EQ(Slashed(rule.kept), Slashed(c.kept));
    if (rule.kept.empty()) {
      EXPECT_EQ(RuleText(rule.rule), RuleText(c.rule));
    }
  }
  // What a folder above holds is remembered, and looked at again by a new
  // reader: a .editorconfig added later is seen by it.
  WriteFile(dir / "bare/.editorconfig", "[*]\ntab_width = 2\n");
  const CommandLine check = ParseCommandLine({"--check", "bare/a.txt"});
  EXPECT_EQ(RuleFor(check, dir / "bare/a.txt", &config).rule, two);
  EditorConfig fresh;
  EXPECT_EQ(RuleFor(check, dir / "bare/a.txt", &fresh).rule, stops(2));
  // No reader: the command line's rule.
  EXPECT_EQ(RuleFor(check, dir / "outer/project/a.c", nullptr).rule, two);
}

// A reader forgets what it remembers of folders a few hundred at a time:
// one reader taken through more folders than that, and back to the first,
// answers each file as a reader of its own would.
TEST(EditorConfig, AReaderThroughManyFoldersAnswersEachAsAFreshOne) {
  if (!EditorConfigSupported()) GTEST_SKIP() << "this build reads no .editorconfig";
  TempDir dir;
  MakeFolder(dir / "p");
  WriteFile(dir / "p/.editorconfig", "root = true\n[*]\nindent_size = 4\n");
  MakeFolder(dir / "bare");
  std::vector<std::string> files;
  for (int i = 0; i < 700; ++i) {
    const std::string folder = (i % 2 == 0 ? "p/f" : "bare/f") + std::to_string(i);
    MakeFolder(dir / folder);
    if (i % 3 == 0) WriteFile(dir / (folder + "/.editorconfig"), "[*.c]\ntab_width = 3\n");
    files.push_back(folder + "/a.c");
  }
  for (int i = 0; i < 20; ++i) files.push_back(files[static_cast<std::size_t>(i)]);
  const CommandLine check = ParseCommandLine({"--check", "x"});
  EditorConfig config;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EditorConfig fresh;
    const ExpansionRule expected = RuleFor(check, dir / file, &fresh).rule;
    const int i = std::stoi(file.substr(file.find("/f") + 2));
    const ExpansionRule meant = i % 3 == 0   ? ExpansionRule{ExpansionRule::Kind::TabStops, 3}
                                : i % 2 == 0 ? ExpansionRule{ExpansionRule::Kind::TabStops, 4}
                                             : ExpansionRule{};
    EXPECT_EQ(expected, meant);
    EXPECT_EQ(RuleFor(check, dir / file, &config).rule, expected);
  }
}

// A .editorconfig is outside input: whatever it holds, reading it ends,
// and a file it may concern is either kept or converted by a rule that
// exists.
TEST(EditorConfig, AnyContentIsReadWithoutHarm) {
  if (!EditorConfigSupported()) GTEST_SKIP() << "this build reads no .editorconfig";
  const std::string longLine(100'000, 'x');
  const std::string contents[] = {
      std::string("[*]\nindent_style = tab\0\ntab_width = 4\n", 36),
      "\xEF\xBB\xBF[*]\ntab_width = 3\n",
      "[" + longLine + "]\ntab_width = 3\n",
      "[*]\ntab_width = " + longLine + "\n",
      "[*]\n" + longLine + " = 1\n",
      "[{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{]\ntab_width = 3\n",
      "[{a,b}{c,d}{e,f}{g,h}{i,j}{k,l}{m,n}{o,p}{q,r}{s,t}{u,v}]\ntab_width = 3\n",
      "[{1..99999999999999999999}]\ntab_width = 3\n",
      "[{-9223372036854775808..9223372036854775807}.txt]\ntab_width = 3\n",
      "[**/**/**/**/**/**/**/**/**/**/**/**/**/**/**/**/**/**/**/**]\ntab_width = 3\n",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]\ntab_width = 3\n",
      "[\\\\\\\\\\]\ntab_width = 3\n",
      "[*]\ntab_width = -4\nindent_size = 99999999999999999999\n",
      "[*]\n[*]\n[*]\n=\n= =\n;\n#\n",
      "root = maybe\n[*]\ntab_width = 3\n",
  };
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.substr(0, 60));
    TempDir dir;
    MakeFolder(dir / "a");
    WriteFile(dir / "a/.editorconfig", content);
    WriteFile(dir / "a/f.txt", "\t");
    EditorConfig config;
    const FileRule rule = RuleFor(ParseCommandLine({"--check", "f.txt"}), dir / "a/f.txt", &config);
    EXPECT_TRUE(!rule.kept.empty() ||
                (rule.rule.size >= kMinRuleSize && rule.rule.size <= kMaxRuleSize));
  }
}

#ifdef _WIN32
// The library opens files by names in the code page: a file whose path
// goes beyond it, below a .editorconfig, keeps its tabs (what the project
// says of it is unknown); with no .editorconfig above it, it takes the
// command line's rule.
TEST(EditorConfig, APathBeyondTheCodePageIsKeptWhereAProjectMaySpeakOfIt) {
  TempDir dir;
  const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3";  // three Greek letters, beyond code page 1252
  MakeFolder(dir / "project");
  MakeFolder(dir / ("project/" + greek));
  MakeFolder(dir / greek);
  WriteFile(dir / "project/.editorconfig", "root = true\n[*]\ntab_width = 4\n");
  EditorConfig config;
  const CommandLine check = ParseCommandLine({"--check", "f.txt"});
  EXPECT_EQ(RuleFor(check, dir / "project/f.txt", &config).rule,
            (ExpansionRule{ExpansionRule::Kind::TabStops, 4}));
  EXPECT_EQ(RuleFor(check, dir / ("project/" + greek + "/f.txt"), &config).kept,
            ".editorconfig not read: the path has characters beyond the system's code page");
  const FileRule outside = RuleFor(check, dir / (greek + "/f.txt"), &config);
  EXPECT_EQ(outside.kept, "");
  EXPECT_EQ(outside.rule, ExpansionRule{});
}
#endif

}  // namespace
}  // namespace blankfill::cli
