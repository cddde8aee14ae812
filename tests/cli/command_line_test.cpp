// The command line as the parser reads it: which action, which files, which
// options; and what --help tells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace blankfill::cli {
namespace {

using Action = CommandLine::Action;
using Verbosity = CommandLine::Verbosity;

// Each row goes through ParseCommandLine once and is then compared field by field. A row may stop
// after `files`, because the members after it carry the values expected when their options are
// absent.
TEST(CommandLine, ReadsEachFormOfTheCommand) {
  // Rows are filled by position, so a new member belongs at the end, with a default. Put in the
  // middle, it would shift the values of the rows that spell out later fields; several of those
  // are bool or unsigned, where a shifted value could still compile.
  const struct {
    std::vector<std::string> arguments;
    // Help and version win over mistakes elsewhere on the line: `--bogus --help` is Help, and so
    // is `-c- --help`, although both `--bogus` and `-c-` are refused in other rows.
    Action action;
    // Names are expected in the order given and without the `--` that ends the options, so `-c
    // --binary -- -a --b` yields `-a` and `--b`. A lone `-` is kept as a name with --stdout and
    // refused in the --convert row.
    std::vector<std::string> files;
    bool binary = false;
    // One value holds both switches, which is why `-c -v -q a` is expected to be refused rather
    // than the last one winning.
    Verbosity verbosity = Verbosity::Normal;
    // Turned off by --no-backup, which the rows accept with --convert and refuse with --check,
    // --stdout and the window.
    bool keepBackups = true;
    // 0 stands for no -j given. It cannot be mistaken for a request, since `-j 0` is itself
    // refused. The number may be joined to a group of short options: `-cj2` is -c with 2 jobs.
    unsigned jobs = 0;
    // --diff has no action of its own: it parses as Check with this flag set, so `--diff a` and
    // `--check --diff a` expect the same result.
    bool diff = false;
    bool allFiles = false;
  } cases[] = {
      {{}, Action::Window, {}},
      {{"notes.txt"}, Action::Window, {"notes.txt"}},
      {{"--", "-x.txt"}, Action::Window, {"-x.txt"}},
      {{"--help"}, Action::Help, {}},
      {{"-h"}, Action::Help, {}},
      {{"a", "--version"}, Action::Version, {}},
      {{"-V"}, Action::Version, {}},
      {{"--bogus", "--help"}, Action::Help, {}},
      {{"two", "files"}, Action::Usage, {}},
      {{"a", "--", "b"}, Action::Usage, {}},
      {{"--bogus", "a"}, Action::Usage, {}},
      {{"-x"}, Action::Usage, {}},
      {{"-"}, Action::Usage, {}},
      {{""}, Action::Usage, {}},
      {{"--convert", "a", "b"}, Action::Convert, {"a", "b"}},
      {{"a", "-c", "b"}, Action::Convert, {"a", "b"}},
      {{"-cv", "a"}, Action::Convert, {"a"}, false, Verbosity::Verbose},
      {{"-c", "-q", "a"}, Action::Convert, {"a"}, false, Verbosity::Quiet},
      {{"-c", "--binary", "--", "-a", "--b"}, Action::Convert, {"-a", "--b"}, true},
      {{"-c", "--", "--convert"}, Action::Convert, {"--convert"}},
      {{"--convert"}, Action::Usage, {}},
      {{"-c", "--"}, Action::Usage, {}},
      {{"-c", "-v", "-q", "a"}, Action::Usage, {}},
      {{"-c", "a", ""}, Action::Usage, {}},
      {{"-c", "a", "-"}, Action::Usage, {}},
      {{"--binary", "a"}, Action::Usage, {}},
      {{"-v", "a"}, Action::Usage, {}},
      {{"-c", "--no-backup", "a"}, Action::Convert, {"a"}, false, Verbosity::Normal, false},
      {{"-c", "-j", "3", "a"}, Action::Convert, {"a"}, false, Verbosity::Normal, true, 3},
      {{"-cj2", "a"}, Action::Convert, {"a"}, false, Verbosity::Normal, true, 2},
      {{"a", "--jobs=12", "-c"}, Action::Convert, {"a"}, false, Verbosity::Normal, true, 12},
      {{"-c", "-j", "0", "a"}, Action::Usage, {}},
      {{"-c", "-j", "x", "a"}, Action::Usage, {}},
      {{"-c", "-j", "-1", "a"}, Action::Usage, {}},
      {{"-c", "a", "-j"}, Action::Usage, {}},
      {{"--no-backup", "a"}, Action::Usage, {}},
      {{"-j", "2", "a"}, Action::Usage, {}},
      // A "-" inside a group of short options ends no options and names
      // no file: "-c-" is not "-c --", "-cq--" not "-c -q" and a file "---".
      {{"-c-", "-v", "a"}, Action::Usage, {}},
      {{"-cq--"}, Action::Usage, {}},
      {{"-c", "-q-", "a"}, Action::Usage, {}},
      {{"-c", "--", "-c-"}, Action::Convert, {"-c-"}},
      {{"-c-", "--help"}, Action::Help, {}},
      // Brackets and commas are part of a name.
      {{"[draft]"}, Action::Window, {"[draft]"}},
      {{"-c", "[a,b]", "c,d", "[]"}, Action::Convert, {"[a,b]", "c,d", "[]"}},
      // The conversion that writes nothing, with the options of --convert;
      // not with --convert itself.
      {{"--check", "a"}, Action::Check, {"a"}},
      {{"--diff", "a"}, Action::Check, {"a"}, false, Verbosity::Normal, true, 0, true},
      {{"--check", "--diff", "a"}, Action::Check, {"a"}, false, Verbosity::Normal, true, 0, true},
      {{"--check", "-v", "--all-files", "-j", "3", "a"}, Action::Check, {"a"}, false, Verbosity::Verbose, true, 3,
       false, true},
      {{"-c", "--all-files", "-q", "a"}, Action::Convert, {"a"}, false, Verbosity::Quiet, true, 0, false,
       true},
      {{"--check", "--no-backup", "a"}, Action::Usage, {}},
      {{"--check"}, Action::Usage, {}},
      {{"--check", "-c", "a"}, Action::Usage, {}},
      {{"--diff", "--convert", "a"}, Action::Usage, {}},
      {{"--all-files", "a"}, Action::Usage, {}},
      // The filter: "-" is standard input, and no FILE too.
      {{"--stdout"}, Action::Filter, {}},
      {{"--stdout", "a", "-", "b"}, Action::Filter, {"a", "-", "b"}},
      {{"-", "--stdout", "-q", "--binary"}, Action::Filter, {"-"}, true, Verbosity::Quiet},
      {{"--stdout", "-j", "1", "--all-files", "--", "-"}, Action::Filter, {"-"}, false,
       Verbosity::Normal, true, 1, false, true},
      {{"--stdout", "-c", "a"}, Action::Usage, {}},
      {{"--stdout", "--diff", "a"}, Action::Usage, {}},
      {{"--stdout", "--no-backup"}, Action::Usage, {}},
      {{"--stdout", ""}, Action::Usage, {}},
  };
  // A failed expectation does not end the loop, so one run reports the mismatches of all the rows.
  for (const auto& c : cases) {
    // Brackets around each argument make an empty one visible, as ` []`, and keep `a b` as one
    // argument apart from `a` and `b` as two.
    std::string shown;
    for (const auto& argument : c.arguments) shown += " [" + argument + "]";
    // The trace lasts until the end of this iteration and is added to each failure within it; the
    // expectations below that print nothing of their own rely on it to name the row.
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << parsed.problem;
    // This ties message and action together in both directions: a refused command must say why,
    // and an accepted one must leave no message behind.
    EXPECT_EQ(parsed.problem.empty(), c.action != Action::Usage);
    // After a refusal the other fields are not part of what is tested, so the defaults in a Usage
    // row are placeholders, not expectations.
    if (c.action == Action::Usage) continue;
    EXPECT_EQ(parsed.files, c.files);
    EXPECT_EQ(parsed.binary, c.binary);
    EXPECT_EQ(parsed.verbosity, c.verbosity);
    EXPECT_EQ(parsed.keepBackups, c.keepBackups);
    EXPECT_EQ(parsed.jobs, c.jobs);
    EXPECT_EQ(parsed.diff, c.diff);
    EXPECT_EQ(parsed.allFiles, c.allFiles);
  }
}

// --changed REV and --staged (no FILE needed), --lines N:M (one FILE, or
// standard input), and what does not go with them.
TEST(CommandLine, ReadsTheLinesOfAChange) {
  // `changed` has no default, so each row must give it. An empty string means that --changed was
  // not used; an empty revision typed by the user is refused, so the two cannot be confused.
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::string changed;
    bool staged = false;
    // Ranges are expected sorted and merged, not as typed: 3:5, 9:9 and 4:7 become {3, 7} and {9,
    // 9}, because 3:5 and 4:7 overlap. Numbering starts at 1 and both ends count, so 2:2 is one
    // line, while 0:3 and 5:3 are refused.
    std::vector<LineRange> lines{};
    // May stay empty with --changed or --staged, even for --check and --convert, which otherwise
    // need a file. With --lines and --convert exactly one file is needed; with --stdout none is
    // needed, but two are refused.
    std::vector<std::string> files{};
  } cases[] = {
      {{"--check", "--changed", "HEAD"}, Action::Check, "HEAD"},
      {{"--diff", "--changed=origin/main", "src"}, Action::Check, "origin/main", false, {}, {"src"}},
      {{"-c", "--no-backup", "--staged"}, Action::Convert, "", true},
      {{"-c", "--lines", "3:5", "a.c", "--lines", "9:9", "--lines=4:7"}, Action::Convert, "", false,
       {{3, 7}, {9, 9}}, {"a.c"}},
      {{"--stdout", "--lines", "2:2"}, Action::Filter, "", false, {{2, 2}}},
      {{"--check", "--changed"}, Action::Usage, ""},
      {{"--check", "--changed", ""}, Action::Usage, ""},
      {{"--check", "--changed", "HEAD", "--staged"}, Action::Usage, ""},
      {{"--changed", "HEAD"}, Action::Usage, ""},
      {{"--staged", "a"}, Action::Usage, ""},
      {{"--stdout", "--staged"}, Action::Usage, ""},
      {{"--check", "--staged", "--lines", "1:2", "a"}, Action::Usage, ""},
      {{"-c", "--lines", "3:5", "a", "b"}, Action::Usage, ""},
      {{"-c", "--lines", "3:5"}, Action::Usage, ""},
      {{"--stdout", "--lines", "1:1", "a", "b"}, Action::Usage, ""},
      {{"-c", "--lines", "5:3", "a"}, Action::Usage, ""},
      {{"-c", "--lines", "0:3", "a"}, Action::Usage, ""},
      {{"-c", "--lines", "3", "a"}, Action::Usage, ""},
      {{"-c", "--lines", "+3:4", "a"}, Action::Usage, ""},
      {{"--lines", "1:2", "a"}, Action::Usage, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& argument : c.arguments) shown += " [" + argument + "]";
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << parsed.problem;
    if (c.action == Action::Usage) continue;
    EXPECT_EQ(parsed.changedSince, c.changed);
    EXPECT_EQ(parsed.staged, c.staged);
    // The ranges travel inside the rule rather than beside the file names, so whatever receives
    // the rule receives the lines too.
    EXPECT_EQ(parsed.rule.lines, c.lines);
    EXPECT_EQ(parsed.files, c.files);
  }
}

// --walk-rules, --include and --exclude: with the commands that walk, each
// GLOB taken whole and in order, as many as given.
TEST(CommandLine, TheWalksPatterns) {
  // Accepted rows mix --convert, --check and --diff, so a row says only whether the command is
  // refused, not which action it becomes.
  const struct {
    std::vector<std::string> arguments;
    bool usage;
    // An option's value is taken as it stands: `--exclude -v` gives the pattern `-v` and does not
    // turn on verbose output, and `a b` stays one pattern.
    std::vector<std::string> include, exclude;
    bool walkRules = false;
  } cases[] = {
      {{"-c", "--exclude", "*.xo", "--exclude=tests/", "a"}, false, {}, {"*.xo", "tests/"}},
      {{"--check", "--include", "src/**", "--walk-rules", "a", "b"}, false, {"src/**"}, {}, true},
      {{"--diff", "--include", "a b", "--include", "[x]", "--exclude", "-v", "f"}, false, {"a b", "[x]"}, {"-v"}},
      {{"-c", "--exclude", "a"}, true, {}, {}},           // the GLOB took the only file
      {{"-c", "--exclude", "", "a"}, true, {}, {}},
      {{"-c", "a", "--include"}, true, {}, {}},
      {{"--exclude", "x", "a"}, true, {}, {}},            // the window walks nothing
      {{"--walk-rules", "a"}, true, {}, {}},
      {{"--stdout", "--exclude", "x", "a"}, true, {}, {}},
      {{"--stdout", "--walk-rules"}, true, {}, {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& argument : c.arguments) shown += " [" + argument + "]";
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine parsed = ParseCommandLine(c.arguments);
    // Two booleans are compared here, so a mix-up between Convert and Check would pass unnoticed;
    // the first table is where those actions are told apart.
    EXPECT_EQ(parsed.action == CommandLine::Action::Usage, c.usage) << parsed.problem;
    if (c.usage) continue;
    EXPECT_EQ(parsed.include, c.include);
    EXPECT_EQ(parsed.exclude, c.exclude);
    EXPECT_EQ(parsed.walkRules, c.walkRules);
  }
}

// A tab list's rule: `stops`, then (when `size` is given) the size that
// follows the last, which is taken off `stops` as the list's last value.
ExpansionRule List(std::vector<int> stops, int size, bool initial, bool multiples = false,
                   bool relative = false) {
  // A plain list ends here with size 0. The `size` argument is then ignored, and callers pass 0
  // for it.
  ExpansionRule rule{ExpansionRule::Kind::TabList, 0, initial};
  // For `4 /8` a row calls List({4, 8}, 8, false, true): the size becomes 8, the last value is
  // dropped, and the stops left are {4}. The list must not be empty in this branch, as pop_back on
  // an empty vector is undefined.
  if (multiples || relative) {
    rule.size = size;
    stops.pop_back();
  }
  // Must follow the pop_back above, since the move takes the contents out of `stops`.
  rule.stops = std::move(stops);
  // The only thing that tells `4,+8` from `4 /8`: both leave stops {4} and size 8.
  rule.relative = relative;
  return rule;
}

// --stdin-filename names standard input's rules, with --stdout only, where
// standard input is read.
TEST(CommandLine, ReadsTheNameOfStandardInput) {
  // No FILE is given, so standard input is what gets read and the name has something to apply to.
  EXPECT_EQ(ParseCommandLine({"--stdout", "--stdin-filename", "src/Makefile"}).stdinName,
            "src/Makefile");
  // The `=` form keeps the blank in the name, and the option may come before the --stdout it
  // depends on.
  EXPECT_EQ(ParseCommandLine({"--stdin-filename=a b.c", "--stdout", "-"}).stdinName, "a b.c");
  EXPECT_EQ(ParseCommandLine({"--stdout", "-t", "4", "--stdin-filename", "-x"}).rule.size, 4);
  EXPECT_EQ(ParseCommandLine({"--stdout", "-t", "4,8", "-"}).rule, List({4, 8}, 0, false));
  EXPECT_EQ(ParseCommandLine({"--stdout", "a.c"}).stdinName, "");
  // `a.c` is the option's value here, so no file is named at all; the message expected is still
  // the one about --stdout.
  EXPECT_EQ(ParseCommandLine({"--stdin-filename", "a.c"}).problem,
            "--stdin-filename works only with --stdout");
  // With `b.c` as the only input, standard input is not read, so a name for it is an error rather
  // than being ignored.
  EXPECT_EQ(ParseCommandLine({"--stdout", "--stdin-filename", "a.c", "b.c"}).action, Action::Usage);
  EXPECT_EQ(ParseCommandLine({"-c", "--stdin-filename", "a.c", "b.c"}).action, Action::Usage);
  EXPECT_EQ(ParseCommandLine({"--stdout", "-z", "-"}).problem, "--null works only with --check");
}

// The table covers the rule itself. The checks after it cover the wording of refusals, whether a
// rule counts as given, and the switch for .editorconfig.
TEST(CommandLine, ReadsTheRules) {
  using Kind = ExpansionRule::Kind;
  const struct {
    std::vector<std::string> arguments;
    // An empty `{}` is the default rule, two spaces for every tab: the row with -i alone expects
    // the same size of 2 with only `initial` changed. In refused rows it is a filler that is not
    // compared.
    ExpansionRule rule;  // when the command is read
    bool usage = false;
  } cases[] = {
      {{"-c", "a"}, {}},
      {{"-c", "--spaces", "4", "a"}, {Kind::Spaces, 4, false}},
      {{"-c", "--spaces=1", "a"}, {Kind::Spaces, 1, false}},
      {{"-c", "-t", "8", "a"}, {Kind::TabStops, 8, false}},
      {{"-ct8", "a"}, {Kind::TabStops, 8, false}},
      {{"a", "--tab-stops=64", "-c"}, {Kind::TabStops, 64, false}},
      {{"-c", "-i", "a"}, {Kind::Spaces, 2, true}},
      {{"-ci", "-t", "4", "a"}, {Kind::TabStops, 4, true}},
      {{"-c", "--initial", "--spaces", "3", "a"}, {Kind::Spaces, 3, true}},
      {{"-c", "--spaces", "4", "-t", "8", "a"}, {}, true},
      {{"-c", "--spaces", "0", "a"}, {}, true},
      {{"-c", "-t", "65", "a"}, {}, true},
      {{"-c", "-t", "-1", "a"}, {}, true},
      {{"-c", "-t", "x", "a"}, {}, true},
      {{"-c", "-t", "4,8", "a"}, List({4, 8}, 0, false)},
      {{"-c", "--tab-stops=4,8,12", "-i", "a"}, List({4, 8, 12}, 0, true)},
      {{"-c", "-t", "4 /8", "a"}, List({4, 8}, 8, false, true)},
      {{"-ct4,+8", "a"}, List({4, 8}, 8, false, false, true)},
      {{"-c", "-t", "4,", "a"}, {Kind::TabStops, 4, false}},
      {{"-c", "-t", "/8", "a"}, {Kind::TabStops, 8, false}},
      {{"-c", "-t", "0", "a"}, {}, true},
      {{"-c", "-t", "8,4", "a"}, {}, true},
      {{"-c", "-t", ",", "a"}, {}, true},
      {{"-c", "-t", "", "a"}, {}, true},
      {{"-c", "-t", "4,/8,12", "a"}, {}, true},
      {{"-c", "-t", "4,70", "a"}, {}, true},
      {{"-c", "--spaces", "2", "-t", "4,8", "a"}, {}, true},
      {{"-c", "a", "-t"}, {}, true},
      {{"-t", "4", "a"}, {}, true},  // the window keeps the default
      {{"-i", "a"}, {}, true},
      {{"--spaces", "4"}, {}, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& argument : c.arguments) shown += " [" + argument + "]";
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine parsed = ParseCommandLine(c.arguments);
    // Accepted rows all use -c, so Convert is the one action to expect; a row with --check would
    // need its own column.
    EXPECT_EQ(parsed.action, c.usage ? Action::Usage : Action::Convert) << parsed.problem;
    if (c.usage) continue;
    EXPECT_EQ(parsed.rule, c.rule);
  }
  // Messages name the long form of an option even when the short one was typed, here -t.
  EXPECT_EQ(ParseCommandLine({"-t", "4", "a"}).problem,
            "--tab-stops works only with --convert, --check, --diff or --stdout");
  EXPECT_EQ(ParseCommandLine({"-i", "a"}).problem, "--initial works only with --convert, --check, --diff or --stdout");
  // The message names the value that breaks the order first and the one before it second.
  EXPECT_EQ(ParseCommandLine({"-c", "-t", "8,4", "a"}).problem,
            "--tab-stops: tab stops must ascend (4 after 8)");
  EXPECT_EQ(ParseCommandLine({"-t", "4,8", "a"}).problem,
            "--tab-stops works only with --convert, --check, --diff or --stdout");
  // The check and the diff tell what --convert would do by the same rule.
  const CommandLine diff = ParseCommandLine({"--diff", "-t", "4", "-i", "a"});
  EXPECT_EQ(diff.action, Action::Check) << diff.problem;
  EXPECT_EQ(diff.rule, (ExpansionRule{Kind::TabStops, 4, true}));
  // Only the mention of --spaces is required, so the rest of the wording may change freely.
  EXPECT_NE(ParseCommandLine({"-c", "--spaces", "4", "-t", "8", "a"}).problem.find("--spaces"),
            std::string::npos);
  // A rule given is told from the default, which a .editorconfig may
  // replace: "--spaces 2" is given, though it is the default.
  for (const auto& [arguments, given] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"-c", "a"}, false},
           {{"--check", "a"}, false},
           {{"-c", "--spaces", "2", "a"}, true},
           {{"-c", "-t", "8", "a"}, true},
           {{"--diff", "-i", "a"}, true}}) {
    const CommandLine parsed = ParseCommandLine(arguments);
    // Index 1 is valid because each row above has at least two arguments. The last row shows that
    // -i alone counts as giving a rule, though it leaves the size at its default.
    EXPECT_EQ(parsed.ruleGiven, given) << arguments[1];
  }
  // Reading .editorconfig is on unless switched off, and it is a separate field from `ruleGiven`.
  EXPECT_TRUE(ParseCommandLine({"-c", "a"}).editorConfig);
  EXPECT_FALSE(ParseCommandLine({"-c", "--no-editorconfig", "a"}).editorConfig);
  EXPECT_FALSE(ParseCommandLine({"a", "--check", "--no-editorconfig"}).editorConfig);
  EXPECT_EQ(ParseCommandLine({"--no-editorconfig", "a"}).problem,
            "--no-editorconfig works only with --convert, --check, --diff or --stdout");
}

// -z ends --check's names with a zero byte; --diff's names are git's, and
// --convert lists none, so it goes with --check alone.
TEST(CommandLine, NullEndedNamesGoWithCheckAlone) {
  // One flag is enough: accepted rows must all parse as Check, and refused rows must all give the
  // same message.
  const struct {
    std::vector<std::string> arguments;
    bool accepted;
  } cases[] = {
      {{"--check", "-z", "a"}, true},
      {{"a", "--null", "--check"}, true},
      {{"--check", "-vz", "a"}, true},
      {{"--diff", "-z", "a"}, false},
      {{"-cz", "a"}, false},
      {{"-z", "a"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& argument : c.arguments) shown += " [" + argument + "]";
    // There is no scoped trace in this loop, so each expectation prints `shown` itself; one added
    // here has to do the same.
    const CommandLine parsed = ParseCommandLine(c.arguments);
    if (c.accepted) {
      EXPECT_EQ(parsed.action, Action::Check) << shown << ": " << parsed.problem;
      EXPECT_TRUE(parsed.nullEnded) << shown;
    } else {
      EXPECT_EQ(parsed.action, Action::Usage) << shown;
      // The text is compared as well as the action, so a row refused for some other reason does
      // not pass by accident.
      EXPECT_EQ(parsed.problem, "--null works only with --check") << shown;
    }
  }
  EXPECT_FALSE(ParseCommandLine({"--check", "a"}).nullEnded);
}

TEST(CommandLine, ProblemsAreNamed) {
  EXPECT_EQ(ParseCommandLine({"--bogus"}).problem, "unknown option '--bogus'");
  EXPECT_EQ(ParseCommandLine({"--convert"}).problem, "--convert needs at least one file");
  // The whole group is quoted as typed, not just the letter or dash that could not be read.
  EXPECT_EQ(ParseCommandLine({"-c-x", "a"}).problem, "unknown option '-c-x'");
  EXPECT_EQ(ParseCommandLine({"a", "b"}).problem,
            "more than one file named (the window takes one; --convert takes many)");
}

TEST(CommandLine, HelpDescribesTheWindowAndTheCommandLine) {
  const std::string help = HelpText();
  // rfind with position 0 can match only at the very start, so this checks that the help begins
  // with these two lines; anything else returns npos.
  EXPECT_EQ(help.rfind("Usage: blankfill [FILE]\n  or:  blankfill --convert [OPTION]... FILE...\n", 0), 0u)
      << help;
  // Each entry is searched for as a plain substring anywhere in the help, so order and layout are
  // not tested. An entry with two spellings, such as `-c,--convert`, also fixes how they are
  // joined.
  for (const char* option : {"-c,--convert", "--check", "--diff", "-z,--null", "--all-files", "--binary",
                             "-v,--verbose", "-q,--quiet", "-h,--help", "-V,--version",
                             "--no-backup", "-j,--jobs N", "Exit status: 0", "opens a window",
                             "git work", "--spaces N", "-t,--tab-stops N", "-i,--initial",
                             "--no-editorconfig", "indent_style = tab",
                             "--tab-stops 4: 'ab..c'"})
    EXPECT_NE(help.find(option), std::string::npos) << option << " is missing from:\n" << help;
}

}  // namespace
}  // namespace blankfill::cli
