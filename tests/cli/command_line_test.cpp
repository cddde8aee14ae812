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

TEST(CommandLine, ReadsEachFormOfTheCommand) {
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> files;
    bool binary = false;
    Verbosity verbosity = Verbosity::Normal;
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
      {{"--diff", "a"}, Action::Check, {"a"}, false, Verbosity::Normal, true},
      {{"--check", "--diff", "a"}, Action::Check, {"a"}, false, Verbosity::Normal, true},
      {{"--check", "-v", "--all-files", "a"}, Action::Check, {"a"}, false, Verbosity::Verbose, false, true},
      {{"-c", "--all-files", "-q", "a"}, Action::Convert, {"a"}, false, Verbosity::Quiet, false, true},
      {{"--check"}, Action::Usage, {}},
      {{"--check", "-c", "a"}, Action::Usage, {}},
      {{"--diff", "--convert", "a"}, Action::Usage, {}},
      {{"--all-files", "a"}, Action::Usage, {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& argument : c.arguments) shown += " [" + argument + "]";
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << parsed.problem;
    EXPECT_EQ(parsed.problem.empty(), c.action != Action::Usage);
    if (c.action == Action::Usage) continue;
    EXPECT_EQ(parsed.files, c.files);
    EXPECT_EQ(parsed.binary, c.binary);
    EXPECT_EQ(parsed.verbosity, c.verbosity);
    EXPECT_EQ(parsed.diff, c.diff);
    EXPECT_EQ(parsed.allFiles, c.allFiles);
  }
}

TEST(CommandLine, ProblemsAreNamed) {
  EXPECT_EQ(ParseCommandLine({"--bogus"}).problem, "unknown option '--bogus'");
  EXPECT_EQ(ParseCommandLine({"--convert"}).problem, "--convert needs at least one file");
  EXPECT_EQ(ParseCommandLine({"-c-x", "a"}).problem, "unknown option '-c-x'");
  EXPECT_EQ(ParseCommandLine({"a", "b"}).problem,
            "more than one file named (the window takes one; --convert takes many)");
}

TEST(CommandLine, HelpDescribesTheWindowAndTheCommandLine) {
  const std::string help = HelpText();
  EXPECT_EQ(help.rfind("Usage: blankfill [FILE]\n  or:  blankfill --convert [OPTION]... FILE...\n", 0), 0u)
      << help;
  for (const char* option : {"-c,--convert", "--check", "--diff", "--all-files", "--binary",
                             "-v,--verbose", "-q,--quiet", "-h,--help", "-V,--version",
                             "Exit status: 0", "opens a window", "git work"})
    EXPECT_NE(help.find(option), std::string::npos) << option << " is missing from:\n" << help;
}

}  // namespace
}  // namespace blankfill::cli
