/*
 * Turns the program's arguments into one CommandLine, or into a usage error, and writes the texts
 * that --help, --version and a usage error answer with. MakeParser binds each option either to a
 * field of the result or to a scratch Flags, CLI11 fills both, and ParseCommandLine then checks
 * which options go together and settles the action. The checks run in a fixed order, the first
 * failure giving the problem that is told, and later checks lean on what earlier ones have ruled
 * out. HelpText builds the same parser without parsing anything, so the help lists the very
 * options that are read. Answer handles the three actions that need nothing but a text and an exit
 * status.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <memory>

#include "cli/terminal.h"

namespace blankfill::cli {
namespace {

constexpr const char* kUsage =
    "Usage: blankfill [FILE]\n"
    "  or:  blankfill --convert [OPTION]... FILE...\n"
    "  or:  blankfill --check|--diff [OPTION]... FILE...\n"
    "  or:  blankfill --convert|--check|--diff --changed REV|--staged [FILE]...\n"
    "  or:  blankfill --stdout [OPTION]... [FILE]...\n";

// Follows kUsage in the help and is left out after a usage error. The lines are broken by hand,
// and a backslash or a double quote to be shown has to be escaped here, so the width in the source
// is not the width on the screen.
constexpr const char* kAbout =
    "Turn every tab in a file into two spaces, keeping a backup of the file\n"
    "and its modification time.\n"
    "\n"
    "Without --convert, opens a window. Its first button chooses a file and\n"
    "copies it at once to a backup beside it (the last extension replaced by\n"
    ".bak); its second button rewrites the file from the backup and gives it\n"
    "back its time, to the even second. With FILE, the window opens with FILE\n"
    "chosen.\n"
    "\n"
    "With --convert, converts each FILE in the same way with no window: the\n"
    "backup, then the rewrite, each on disk before the next step, so that a\n"
    "crash never costs a file's original content; running the same command\n"
    "again finishes what a crash cut short. Each file gets back its own\n"
    "modification time exactly (to the nanosecond), so make's order stays.\n"
    "\n"
    "A FILE that is a folder stands for the files in it: inside a git work\n"
    "tree those that git lists (ignored files left out), elsewhere every\n"
    "regular file below, names that begin with \".\" left out. Symbolic links\n"
    "found there are never followed, backups (*.bak) never converted.\n"
    "Makefiles (Makefile, makefile, GNUmakefile, Kbuild, *.am, *.mk, *.mak,\n"
    "*.make, Makefile.* such as Makefile.in.in, gettext's po/Rules-*, and the\n"
    "files a folder's makefiles include), patches (*.patch, *.diff) and *.tsv\n"
    "files keep their tabs, which are syntax or another file's content,\n"
    "unless --all-files is given. A file whose #! line runs make\n"
    "(debian/rules) keeps them unless --every-tab.\n"
    "\n"
    "A walk converts only the files whose format's tabs it knows: the\n"
    "languages below (by name or #! line), Markdown, reStructuredText, *.txt,\n"
    "*.json and prose such as README, NEWS and ChangeLog (not in a\n"
    "folder of tests),\n"
    "HTML and XML (*.html, *.xml, *.svg, *.xsl...; not in a folder of tests,\n"
    "where a page is often a test's expected output), Pascal (*.pas, *.dpr,\n"
    "*.lpr; a *.pp or *.inc where it begins as Pascal) and Kconfig.\n"
    "Any other file keeps its tabs: an unknown extension\n"
    "(.xo, .out, .exp, .tex, .s...), no extension and no #! line,\n"
    "or a folder of test data (testdata, fixtures, expected,\n"
    "golden, __snapshots__). In a work tree, .gitattributes binary, -text\n"
    "and -blankfill keep a file, blankfill converts it. A FILE named is\n"
    "converted as asked, unless --walk-rules.\n"
    "--exclude GLOB and --include GLOB (.gitignore's patterns) hold for all.\n"
    "\n"
    "With --convert, --check and --diff, a tab that is data keeps its byte:\n"
    "inside a string, a character or raw-string literal, a template, a shell\n"
    "quote, after a shell backslash, in a here-document or a regular\n"
    "expression, in a Go example's // Output:, by each file's language (told by its name, else by its #!\n"
    "line: the shell, C, C++, Objective-C, Java, C#, JavaScript, TypeScript,\n"
    "Go, Rust, Python, Perl, Ruby, PHP, Lua, SQL, YAML, Markdown, CMake,\n"
    "assembly, device trees, CSS, SCSS, Less, Scala, AWK, yacc).\n"
    "In HTML and XML: attribute values, comments, CDATA, <pre>, <textarea>,\n"
    "<script>, <style>, an element's text under xml:space=\"preserve\" and,\n"
    "in XML, a tab after text on its line; Pascal's strings; Kconfig's\n"
    "strings and a help text's tabs after a line's first word. Where\n"
    "the language's syntax cannot be told, the file's tabs from there on stay.\n"
    "Assembly run through the C preprocessor (*.S, *.sx) keeps its strings'\n"
    "and characters' tabs, and the rest of a line after a quote left open\n"
    "there (the apostrophe of don't in a # comment), as the preprocessor\n"
    "reads it; so do\n"
    "device trees (*.dts, *.dtsi), which it reads first too. CSS (*.css)\n"
    "keeps its strings' tabs, SCSS and Less (*.scss, *.less) too, with //\n"
    "comments. Scala (*.scala, *.sc): strings, raw \"\"\"...\"\"\" and\n"
    "interpolated ones (s\"...${x}...\"), characters, and XML literals\n"
    "(val e = <p>a<TAB>b</p>: its text, attribute values, comments and CDATA\n"
    "keep their tabs, its {...} is code); from a < after an operand\n"
    "(a <b) on, every tab stays. AWK (*.awk, a #! line running awk, gawk or mawk):\n"
    "strings and /regular expressions/. Yacc and bison (*.y, *.yy): C's\n"
    "literals, its 'c' tokens and \"alias\" names among them.\n"
    "TOML (*.toml, Cargo.lock): \"...\" and '...' strings, \"\"\"...\"\"\" and\n"
    "'''...''' too (the blanks after a line-ending backslash are layout).\n"
    "lex and flex (*.l, *.ll, *.lex): a pattern's \"...\", [...] and the byte\n"
    "after a backslash; the blanks ending a pattern are layout; %{ %},\n"
    "the actions and the user code are C.\n"
    "Kotlin (*.kt, *.kts): \"...\" (escapes) and raw \"\"\"...\"\"\" strings with\n"
    "their ${...} holes' code layout, characters, `backticked names`.\n"
    "Swift (*.swift): \"...\", \"\"\"...\"\"\" and raw #\"...\"# strings with\n"
    "their \\(...) holes' code layout, /regex/; from #/.../# on, every tab stays.\n"
    "Dockerfile (Dockerfile, Dockerfile.*, *.dockerfile, Containerfile): an\n"
    "instruction's \"...\" and '...', ${...}, the byte after a backslash,\n"
    "the rest of MAINTAINER's, USER's, WORKDIR's or a legacy ENV's line,\n"
    "here-documents; comment lines are layout.\n"
    "In a folder\n"
    "of tests, a file of these formats keeps its tabs: a compiler's own\n"
    "tests quote their sources' lines.\n"
    "Without --spaces, --tab-stops or --initial, Markdown is converted by tab\n"
    "stops of 4 (its code blocks keep their tabs), reStructuredText and\n"
    "Python by tab stops of 8, as docutils and Python count a tab, and\n"
    "Kconfig by tab stops of 8, as kconfig counts a help text's indentation.\n"
    "--every-tab\n"
    "converts every tab, data too, as the window does.\n"
    "\n"
    "The project's .editorconfig files are heeded (unless --no-editorconfig):\n"
    "a file whose section says indent_style = tab keeps its tabs (unless\n"
    "--all-files), and one whose section gives tab_width (or indent_size)\n"
    "has its tabs turned into spaces by tab stops of that width, unless\n"
    "--spaces, --tab-stops or --initial is given.\n"
    "\n"
    "With --check, writes nothing and prints each file that --convert would\n"
    "change, one a line; a name that could split the list or drive a terminal\n"
    "(a control character, a quote, a backslash, bytes that are not UTF-8)\n"
    "is quoted as git quotes it. -z ends each name with a zero byte instead\n"
    "and quotes none. With --diff, prints what would change as a unified\n"
    "diff that git apply and patch -p1 take.\n"
    "\n"
    "With --changed REV, only the tabs on the lines that differ between REV\n"
    "and the working tree (git diff -U0, renames followed) are converted or\n"
    "told, in the files of that diff within each FILE given (none: all of\n"
    "it); every other line keeps every byte, and the lexers still read whole\n"
    "files. --staged takes the lines staged against HEAD instead, for\n"
    "pre-commit. --lines N:M converts only lines N to M of one FILE or of\n"
    "standard input, as an editor's \"format selection\" asks.\n"
    "\n"
    "With --stdout, changes nothing on disk and writes the conversion of each\n"
    "FILE to standard output, in order; with no FILE, or where FILE is -, of\n"
    "standard input, whose rules are those of the name --stdin-filename\n"
    "gives (a makefile's tabs kept), as an editor or git's clean filter needs.\n";

// Handed to CLI11 as the footer, which the help prints after the list of options.
constexpr const char* kFooter =
    "A file without a tab is left exactly as it is: no backup, no write.\n"
    "Two files whose backups would share a name (a.c and a.h: a.bak) are\n"
    "not both converted while backups are kept: the first named takes the\n"
    "name, the later ones are refused. With --no-backup, each file's backup\n"
    "is a hidden one of its own, .NAME.blankfill-backup, kept only while\n"
    "the file is rewritten; an existing NAME.bak is never touched.\n"
    "\n"
    "By default each tab becomes two spaces, whatever its column: the window's\n"
    "rule, and the fastest. --tab-stops N instead keeps what tabs lined up\n"
    "in line, counting columns as a terminal draws them (a wide character\n"
    "takes 2, a combining mark 0). For example, with dots for spaces:\n"
    "  'ab<TAB>c'       --spaces 4:    'ab....c'\n"
    "                   --tab-stops 4: 'ab..c'\n"
    "  '<TAB>x<TAB>y'   --initial:     '..x<TAB>y'\n"
    "\n"
    "--tab-stops also takes the list of columns that expand -t takes: with\n"
    "-t 4,8,12 a tab goes to the next of those columns, and past the last\n"
    "one it becomes one space; a last /N goes on with every multiple of N\n"
    "(-t 4,/8: 4, 8, 16, 24...), a last +N with every N columns after the\n"
    "last stop (-t 4,+8: 4, 12, 20...). Blanks may stand for the commas.\n"
    "Stops ascend, each at most 64 columns after the one before (the first\n"
    "after column 0), up to column 1024; N is 1 to 64.\n"
    "\n"
    "A file named that looks binary (a NUL byte near its beginning, no\n"
    "byte-order mark) is skipped with a message and counts as not converted,\n"
    "unless --binary is given; one found in a folder is left as it is. On a\n"
    "terminal, a progress line shows the files and the bytes done, the rate\n"
    "and the time left. A file that another conversion is working on is\n"
    "refused at once, and one that another program writes to while its\n"
    "backup is made is refused too; neither changes.\n"
    "\n"
    "Exit status: 0 when every file was converted or had no tab (or for\n"
    "--help and --version), 1 when some could not be (each is named on\n"
    "standard error with the reason), 2 for a usage error. With --check\n"
    "or --diff: 0 when nothing would change, 1 when something would, 2 for\n"
    "a usage error or a file or folder that could not be read.\n"
    "\n"
    "See blankfill(1) for the backup rule, the record of an unfinished\n"
    "conversion, two jobs on one file and the encodings.";

// The usage lines and the description first, then CLI11's list of options.
class Formatter : public CLI::Formatter {
 public:
  // The description is already part of make_usage; an empty one here keeps CLI11 from putting
  // anything of its own ahead of the usage lines.
  std::string make_description(const CLI::App*) const override { return {}; }
  // Both parameters go unused: the usage line CLI11 would build from them could not show the
  // separate forms of the command.
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string(kUsage) + kAbout;
  }
  // Only the value an option takes ("N"), no "Excludes: ..." beside it:
  // the help says that in words.
  std::string make_option_opts(const CLI::Option* option) const override {
    // A flag takes no value, so its type size is 0 and nothing follows its name. For an option the
    // type name is what type_name() set, such as "N", with the descriptions of its validators
    // added by CLI11; that is why the range checks below have theirs emptied.
    return option->get_type_size() != 0 ? " " + option->get_type_name() : std::string();
  }
};

// Starts from a fresh CommandLine, so options read before --help or --version was met do not leak
// into the answer.
CommandLine Answering(CommandLine::Action action) {
  CommandLine result;
  result.action = action;
  return result;
}

// The way out for every usage error in ParseCommandLine. The caller's half-filled result is
// dropped, and Answer later puts "blankfill: " before the text, so a problem is written without
// that prefix and without a newline.
CommandLine Problem(std::string problem) {
  CommandLine result;
  result.action = CommandLine::Action::Usage;
  result.problem = std::move(problem);
  return result;
}

// The parser, with `result` receiving what it reads.
struct Flags {
  // These have no field of the same meaning in CommandLine: convert and check end up in `action`,
  // verbose and quiet in `verbosity`, and the two "no" flags are stored negated, as keepBackups
  // and editorConfig.
  bool convert = false, check = false, verbose = false, quiet = false, noBackup = false,
       noEditorConfig = false;
  bool toOutput = false;  // --stdout
  // Tells --stdin-filename with an empty NAME, which is an error, from the option not being given;
  // stdinName is empty in both cases.
  bool stdinNamed = false;
  // 0 stands for "not given". The range check on --spaces starts at 1, so no value given by the
  // user can be mistaken for it.
  int spaces = 0;
  std::string stops;  // -t as given: N, or a list as `expand -t` takes it
  // Same purpose as stdinNamed: an empty REV must be refused, not taken for a missing --changed.
  bool changedGiven = false;
  std::vector<std::string> lines;  // --lines as given
  // Only gives CLI11 a variable to bind --lines to. The values that count are those the option's
  // callback puts into `lines`, one for each occurrence.
  std::string linesLast;
};

// "N:M", 1 <= N <= M.
bool ReadLines(std::string_view text, LineRange& range) {
  // The split is at the first colon. In "1:2:3" the second part is then "2:3", which fails the
  // digit test below, so a surplus colon is refused.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const auto number = [](std::string_view digits, std::uint64_t& value) {
    // std::from_chars stops at the first character it cannot use and reports no error, so "12x"
    // would pass as 12. Testing for digits alone beforehand refuses that, along with signs, blanks
    // and an empty part.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for 64 bits comes back as an error and is refused rather than wrapped.
    // Lines count from 1, so 0 is refused too.
    return error == std::errc{} && value > 0;
  };
  // The bounds are written as they are read: for "12:3" the range already holds 12 and 3 when the
  // last test fails. Use `range` only when the result is true.
  return number(text.substr(0, colon), range.first) && number(text.substr(colon + 1), range.last) &&
         range.first <= range.last;
}

// The parser keeps references to `result` and `flags` and writes through them during parse(), so
// both must outlive it and stay where they are. Conflicts that need more than one option to judge
// are mostly left to ParseCommandLine.
std::unique_ptr<CLI::App> MakeParser(CommandLine& result, Flags& flags) {
  auto app = std::make_unique<CLI::App>("", "blankfill");
  app->formatter(std::make_shared<Formatter>());
  app->footer(kFooter);
  // Sets the width on the formatter installed just above; a formatter installed after this line
  // would bring its own width back.
  app->get_formatter()->column_width(20);
  app->set_help_flag("-h,--help", "print this help and exit");
  // CLI11 reports this flag, like --help, by throwing out of parse(); ParseCommandLine turns the
  // exception into an action, and the text shown comes from VersionText.
  app->set_version_flag("-V,--version", std::string("blankfill " BLANKFILL_VERSION),
                        "print the version and exit");
  app->add_flag("-c,--convert", flags.convert, "convert each FILE, with no window");
  app->add_flag("--check", flags.check, "print each FILE that --convert would change");
  app->add_flag("--diff", result.diff, "print what --convert would change, as a diff");
  app->add_flag("-z,--null", result.nullEnded,
                "with --check, end each name with a zero byte and quote none");
  app->add_flag("--stdout", flags.toOutput,
                "write the conversion to standard output, changing nothing on disk");
  // The callback records that the option occurred, whatever NAME holds.
  app->add_option("--stdin-filename", result.stdinName,
                  "with --stdout, standard input follows NAME's rules")
      ->type_name("NAME")
      ->each([&flags](const std::string&) { flags.stdinNamed = true; });
  app->add_flag("--binary", result.binary, "also convert files that look binary");
  app->add_flag("--all-files", result.allFiles,
                "convert every file: makefiles, patches, *.tsv and unknown formats too");
  app->add_flag("--walk-rules", result.walkRules,
                "take each FILE named as a walk finds it (for pre-commit)");
  // Without allow_extra_args(false) the vector would go on taking arguments: in "--include *.c
  // src" the folder src would become a second pattern instead of a FILE. --exclude needs the same.
  app->add_option("--include", result.include, "only files that GLOB matches (repeatable)")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  app->add_option("--exclude", result.exclude, "no file that GLOB matches (repeatable)")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  app->add_flag("--every-tab", result.everyTab,
                "convert the tabs that are data too (in strings, quotes, here-documents)");
  app->add_flag("--no-backup", flags.noBackup,
                "keep no backup (a hidden one only while a file is rewritten)");
  // Since 1 is the least value accepted, jobs == 0 reliably means that -j was not given, which the
  // window's check at the end of ParseCommandLine uses.
  app->add_option("-j,--jobs", result.jobs, "work on N threads, 1 to 1024 (default: every core)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u).description(""));
  auto* verboseFlag = app->add_flag("-v,--verbose", flags.verbose,
                                    "name each file converted or left as it is");
  auto* quietFlag =
      app->add_flag("-q,--quiet", flags.quiet, "print errors only (not with --verbose)");
  // Giving both makes parse() throw, so the places that derive the verbosity may test verbose
  // first without hiding a --quiet.
  verboseFlag->excludes(quietFlag);
  // The help says the range in words.
  const CLI::Validator sizes = CLI::Range(kMinRuleSize, kMaxRuleSize).description("");
  auto* spacesOption =
      app->add_option("--spaces", flags.spaces, "each tab becomes N spaces, N from 1 to 64 (default 2)")
          ->type_name("N")
          ->check(sizes);
  // Read as plain text with no range check, because it may be a list such as "4,8,12";
  // ParseTabStops judges it after parsing.
  auto* stopsOption =
      app->add_option("-t,--tab-stops", flags.stops,
                      "tabs to the next multiple of N columns (1 to 64), or a list")
          ->type_name("N");
  // Guarantees that ParseCommandLine sees at most one of the two, so its if/else over them does
  // not silently prefer one.
  spacesOption->excludes(stopsOption);
  // Goes straight into the rule, which -t replaces as a whole later on; ParseCommandLine has to
  // carry this field over.
  app->add_flag("-i,--initial", result.rule.initial, "convert only tabs in leading blanks");
  app->add_flag("--no-editorconfig", flags.noEditorConfig,
                "ignore the .editorconfig files of the project");
  app->add_option("--changed", result.changedSince,
                  "only the lines changed since REV (git diff REV), in the files changed")
      ->type_name("REV")
      ->each([&flags](const std::string&) { flags.changedGiven = true; });
  app->add_flag("--staged", result.staged, "only the lines staged in git's index");
  // One N:M an occurrence, however many occurrences: a vector option would
  // take the FILE after it too.
  app->add_option("--lines", flags.linesLast, "only lines N to M (1-based; repeatable), of one FILE")
      ->type_name("N:M")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->each([&flags](const std::string& text) { flags.lines.push_back(text); });
  // The files and unknown options are left over, in order, to be read by
  // ParseCommandLine: a positional option of CLI11's would take "[a,b]" for
  // the two names "a" and "b", and "[draft]" for "draft".
  app->allow_extras();
  return app;
}

}  // namespace

// Works in stages: set aside malformed short groups, let CLI11 parse, complete the expansion rule,
// sort what is left into files and unknown options, then settle the action. The --stdout,
// --convert and --check branches each return on their own; what reaches the end is for the window.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Flags flags;
  const auto app = MakeParser(result, flags);
  // CLI11 reads a "-" within a group of short options as the start of a
  // new argument: "-c-" as "-c --", which would take the options after it
  // for files, and "-cq--" as "-c -q" and a file "---" never named. Such a
  // group is an unknown option, kept from CLI11 so that --help still answers.
  std::vector<const char*> argv{"blankfill"};
  const std::string* malformed = nullptr;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // From "--" on, arguments pass unexamined, so after it a file named "-a-b" is kept as a file.
    optionsEnded = optionsEnded || argument == "--";
    // Matches one leading dash and another dash from the third character on: "-c-" and "-cq--" do,
    // while "-c", "--" and long options such as "--tab-stops" do not.
    if (!optionsEnded && argument.size() > 2 && argument[0] == '-' && argument[1] != '-' &&
        argument.find('-', 2) != std::string::npos) {
      // Only the first such group is kept, to be named in the message.
      if (malformed == nullptr) malformed = &argument;
      continue;
    }
    // The pointers lead into the strings of `arguments`, which therefore must not change before
    // parse() has returned.
    argv.push_back(argument.c_str());
  }
  // In CLI11 the exceptions for help and version derive from ParseError. They have to be caught
  // first, or --help would be answered as a usage error with status 2.
  try {
    app->parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    return Answering(CommandLine::Action::Help);
  } catch (const CLI::CallForVersion&) {
    return Answering(CommandLine::Action::Version);
  } catch (const CLI::ParseError& error) {
    // CLI11's own wording, for a size out of range, a missing value or two options that exclude
    // each other.
    return Problem(error.what());
  }
  // Comes after the parse, so an error found by CLI11 is told before this one: "-c- --spaces 0"
  // complains of --spaces.
  if (malformed != nullptr) return Problem("unknown option '" + *malformed + "'");
  // Asks the parser and not flags.stops, so that an empty list still reaches ParseTabStops instead
  // of passing for no list at all.
  const bool stopsGiven = app->count("--tab-stops") > 0;
  if (stopsGiven) {
    std::string problem;
    auto stops = ParseTabStops(flags.stops, problem);
    if (!stops) return Problem("--tab-stops: " + problem);
    // The next line replaces the whole rule, so the --initial already read must be copied into the
    // new one first.
    stops->initial = result.rule.initial;
    // Must stay ahead of the loop over --lines: ranges pushed into the old rule would be lost with
    // it.
    result.rule = std::move(*stops);
  } else if (flags.spaces != 0) {
    result.rule.size = flags.spaces;
  }
  for (const std::string& text : flags.lines) {
    LineRange range;
    if (!ReadLines(text, range))
      return Problem("--lines takes N:M, the first and the last line from 1, not '" + text + "'");
    result.rule.lines.push_back(range);
  }
  // The limit below is held against the ranges that NormalizedLines gives back, not against how
  // many times --lines was given.
  result.rule.lines = NormalizedLines(std::move(result.rule.lines));
  if (result.rule.lines.size() > kMaxLineRanges)
    return Problem("more than " + std::to_string(kMaxLineRanges) + " ranges of --lines");
  if (flags.changedGiven && result.changedSince.empty()) return Problem("--changed needs a REV");
  // With this pair refused, the messages below may name --staged when it is set and --changed
  // otherwise.
  if (flags.changedGiven && result.staged) return Problem("--changed does not go with --staged");
  if ((flags.changedGiven || result.staged) && !flags.lines.empty())
    return Problem(std::string(result.staged ? "--staged" : "--changed") +
                   " takes its lines from git; it does not go with --lines");
  if ((flags.changedGiven || result.staged) && flags.toOutput)
    return Problem(std::string(result.staged ? "--staged" : "--changed") +
                   " does not go with --stdout (--lines does)");
  // Looks at what was given, not at the resulting values: "--spaces 2" asks for the default size,
  // yet counts as given and so wins over an .editorconfig.
  const bool ruleGiven = flags.spaces != 0 || stopsGiven || result.rule.initial;
  result.ruleGiven = ruleGiven;
  result.editorConfig = !flags.noEditorConfig;

  // What is left over: the files, and unknown options before the "--" that
  // ends the options, which CLI11 keeps among them (any "--" is dropped).
  bool ended = false;
  // remaining() returns a copy, so moving the names out of it leaves the parser untouched.
  for (std::string& argument : app->remaining()) {
    if (argument == "--") {
      // After this a leftover such as "-x" is a file. Before it, only a lone "-" gets past the
      // test for unknown options, and is kept as a file name for standard input.
      ended = true;
    } else if (!ended && argument.size() > 1 && argument[0] == '-') {
      return Problem("unknown option '" + argument + "'");
    } else {
      result.files.push_back(std::move(argument));
    }
  }
  // The loop runs over the addresses of the two lists, so that comparing the pointer tells which
  // option to name.
  for (const auto* globs : {&result.include, &result.exclude})
    for (const std::string& glob : *globs)
      if (glob.empty())
        return Problem(std::string(globs == &result.include ? "--include" : "--exclude") +
                       " needs a pattern, not an empty one");
  for (const std::string& file : result.files) {
    if (file.empty()) return Problem("an empty file name");
    // Only --stdout can take standard input; the other forms would need a file to write back to or
    // to report by name.
    if (file == "-" && !flags.toOutput)
      return Problem("'-' (standard input) is not a file that can be rewritten");
  }
  result.keepBackups = !flags.noBackup;
  // This branch is complete in itself and returns, so nothing after it has to consider --stdout.
  if (flags.toOutput) {
    if (flags.convert || flags.check || result.diff)
      return Problem(std::string(flags.convert ? "--convert" : result.diff ? "--diff" : "--check") +
                     " does not go with --stdout");
    if (flags.noBackup) return Problem("--stdout writes nothing, so it does not go with --no-backup");
    if (result.nullEnded) return Problem("--null works only with --check");
    if (result.walkRules || !result.include.empty() || !result.exclude.empty())
      return Problem(std::string(result.walkRules ? "--walk-rules" : !result.include.empty() ? "--include" : "--exclude") +
                     " works only with --convert, --check or --diff");
    // Tested before the list of files, so an empty NAME is reported as such.
    if (flags.stdinNamed && result.stdinName.empty())
      return Problem("an empty file name for --stdin-filename");
    // With no FILE, standard input is what gets read, so NAME has a use. With files, one must be
    // "-": "--stdin-filename a.c b.c" is refused, "--stdin-filename a.c b.c -" is accepted.
    if (flags.stdinNamed && !result.files.empty() &&
        std::find(result.files.begin(), result.files.end(), "-") == result.files.end())
      return Problem("--stdin-filename names standard input, which none of the files is ('-')");
    // More than one is refused but none is allowed, as that means standard input.
    if (!flags.lines.empty() && result.files.size() > 1)
      return Problem("--lines is for one FILE, or for standard input");
    result.action = CommandLine::Action::Filter;
    result.verbosity = flags.verbose ? CommandLine::Verbosity::Verbose
                       : flags.quiet ? CommandLine::Verbosity::Quiet
                                     : CommandLine::Verbosity::Normal;
    return result;
  }
  if (flags.stdinNamed) return Problem("--stdin-filename works only with --stdout");
  // --diff alone is enough to ask for a check. Given together with --check it is accepted too, and
  // result.diff then selects the diff as the output.
  const bool check = flags.check || result.diff;
  if (flags.convert && check)
    return Problem(std::string(result.diff ? "--diff" : "--check") +
                   " writes nothing, so it does not go with --convert");
  if (check && flags.noBackup)
    return Problem(std::string(result.diff ? "--diff" : "--check") +
                   " writes nothing, so it does not go with --no-backup");
  // --diff's names are git's, quoted as git quotes them; --convert lists
  // nothing.
  if (result.nullEnded && (flags.convert || result.diff || !check))
    return Problem("--null works only with --check");
  if (flags.convert || check) {
    const char* name = flags.convert ? "--convert" : result.diff ? "--diff" : "--check";
    // With --changed or --staged the files come from git's diff, so an empty list is valid there
    // and a FILE merely narrows it.
    if (result.files.empty() && !flags.changedGiven && !result.staged)
      return Problem(std::string(name) + " needs at least one file");
    // An empty list cannot get here: --lines with --changed or --staged was refused earlier, and
    // without those two the check above asks for a file. What this catches is two files or more.
    if (!flags.lines.empty() && result.files.size() != 1)
      return Problem("--lines is for one FILE, or for standard input with --stdout");
    // Exactly one of the two holds at this point, since --convert with a check was refused above.
    result.action = flags.convert ? CommandLine::Action::Convert : CommandLine::Action::Check;
    result.verbosity = flags.verbose ? CommandLine::Verbosity::Verbose
                       : flags.quiet ? CommandLine::Verbosity::Quiet
                                     : CommandLine::Verbosity::Normal;
    return result;
  }
  // From here on the command line asks for the window, which converts whole files by its own rule;
  // options of the batch are refused by name rather than ignored.
  if (flags.changedGiven || result.staged)
    return Problem(std::string(result.staged ? "--staged" : "--changed") +
                   " works only with --convert, --check or --diff");
  // The condition and the chain of names below must list the same options. "--initial" is the last
  // resort of the chain, correct only while every other option tested here has its own entry; one
  // added to the condition alone would be reported as --initial. Where several were given, the
  // first in the chain is named.
  if (result.binary || result.allFiles || result.walkRules || !result.include.empty() ||
      !result.exclude.empty() || result.everyTab || flags.verbose || flags.quiet || ruleGiven ||
      flags.noBackup || result.jobs != 0 || flags.noEditorConfig || !flags.lines.empty())
    return Problem(std::string(result.binary       ? "--binary"
                               : result.allFiles   ? "--all-files"
                               : result.walkRules  ? "--walk-rules"
                               : !result.include.empty() ? "--include"
                               : !result.exclude.empty() ? "--exclude"
                               : result.everyTab   ? "--every-tab"
                               : flags.noBackup    ? "--no-backup"
                               : result.jobs != 0  ? "--jobs"
                               : flags.verbose     ? "--verbose"
                               : flags.quiet       ? "--quiet"
                               : stopsGiven        ? "--tab-stops"
                               : flags.spaces != 0 ? "--spaces"
                               : flags.noEditorConfig ? "--no-editorconfig"
                               : !flags.lines.empty() ? "--lines"
                                                   : "--initial") +
                   " works only with --convert, --check, --diff or --stdout");
  if (result.files.size() > 1)
    return Problem("more than one file named (the window takes one; --convert takes many)");
  // The action is still Window, the default of CommandLine, with no file or one.
  return result;
}

// The short text for a usage error: the forms of the command and a pointer to --help, not the
// whole description.
std::string UsageText() {
  return std::string(kUsage) + "Try 'blankfill --help' for more information.\n";
}

// The parser needs somewhere to bind its options, so it gets a throwaway result and flags; nothing
// is parsed and neither is read.
std::string HelpText() {
  CommandLine result;
  Flags flags;
  return MakeParser(result, flags)->help();
}

// BLANKFILL_VERSION has to be defined as a string literal, as it is joined here by placing
// literals side by side.
std::string VersionText() { return "blankfill " BLANKFILL_VERSION "\n"; }

// Meant for Help, Version and Usage; for the other actions it writes nothing and gives 0, so a
// caller must look at the action before taking that for success.
int Answer(const CommandLine& commandLine) {
  switch (commandLine.action) {
    case CommandLine::Action::Help:
      Write(Stream::Output, HelpText());
      return 0;
    case CommandLine::Action::Version:
      Write(Stream::Output, VersionText());
      return 0;
    case CommandLine::Action::Usage:
      // Goes to standard error, so that output being piped elsewhere does not receive the message.
      Write(Stream::Error, "blankfill: " + commandLine.problem + "\n" + UsageText());
      return 2;
    case CommandLine::Action::Window:
    case CommandLine::Action::Convert:
    case CommandLine::Action::Check:
    case CommandLine::Action::Filter:
      // These actions are listed one by one with no default, so that a compiler that warns about
      // unhandled enumerators points here when an Action is added.
      break;
  }
  return 0;
}

}  // namespace blankfill::cli
