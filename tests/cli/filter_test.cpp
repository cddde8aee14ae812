// `blankfill --stdout` as a user runs it in a pipe, from an editor and as
// git's clean filter: the program itself through real pipes, its output,
// its messages and its exit status, and the files it must leave as they
// are; the filter's stream function directly where pieces of a chosen size
// show more.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/filter.h"
#include "tests/support/encoded_text.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

using cli::FilterStream;
using cli::StreamOutcome;
using cli::StreamRules;

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct Launch {
  std::string folder = ".";
  bool ignorePipeSignal = false;  // started with SIGPIPE ignored, as some parents do
  std::string outputPath = {};    // standard output to this file, not a pipe
  bool append = false;            // opened to append to it, as `>>` does
  std::string inputPath = {};     // standard input from this file, not a pipe
};

// Runs `program` (found on PATH when it holds no "/") with `arguments`,
// `input` written to its standard input through a pipe in `pieces` of that
// many bytes (0: all at once) with a pause between them, its output and
// errors read from pipes as they come.
Outcome RunProgram(const std::string& program, std::vector<std::string> arguments,
                   const std::string& input = {}, std::size_t pieces = 0,
                   const Launch& launch = {}) {
  arguments.insert(arguments.begin(), program);
  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    if (!launch.inputPath.empty()) {
      const int fd = ::open(launch.inputPath.c_str(), O_RDONLY);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 0);
    }
    if (launch.outputPath.empty()) {
      ::dup2(out[1], 1);
    } else {
      const int fd = ::open(launch.outputPath.c_str(),
                            O_WRONLY | O_CREAT | (launch.append ? O_APPEND : O_TRUNC), 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
    }
    ::dup2(err[1], 2);
    ::signal(SIGPIPE, launch.ignorePipeSignal ? SIG_IGN : SIG_DFL);
    if (::chdir(launch.folder.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // This process must outlive a reader that stops early.
  ::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    const std::size_t step = pieces == 0 ? std::max<std::size_t>(input.size(), 1) : pieces;
    for (std::size_t at = 0; at < input.size(); at += step) {
      if (::write(in[1], input.data() + at, std::min(step, input.size() - at)) < 0) break;
      if (pieces != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(in[1]);
  });
  Outcome outcome;
  pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  for (int open = 2; open > 0;) {
    ::poll(ends, 2, -1);
    for (int k = 0; k < 2; ++k) {
      if (ends[k].fd < 0 || ends[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(ends[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[k]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(ends[k].fd);
        ends[k].fd = -1;
        --open;
      }
    }
  }
  writer.join();
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

Outcome Filter(std::vector<std::string> arguments, const std::string& input = {},
               std::size_t pieces = 0, const Launch& launch = {}) {
  arguments.insert(arguments.begin(), "--stdout");
  return RunProgram(BLANKFILL_PROGRAM, std::move(arguments), input, pieces, launch);
}

std::string Utf16(const std::u32string& text) {
  return MarkOf(Encoding::Utf16Le) + Encoded(Encoding::Utf16Le, text);
}

// Each option and rule, on standard input and on a FILE of the same
// content (named as the stream's --stdin-filename is), with the same
// output both ways, and the file left as it was.
TEST(Filter, EachRuleThroughStandardInputAndThroughFiles) {
  const std::string binary(
      "\x7f"
      "ELF\0\0\t\1",
      8);
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string name;  // the file's name, and standard input's --stdin-filename
    std::string in, out;
    std::string err;  // what standard error holds (its start)
  } cases[] = {
      {"the default rule", {}, "a.c", "a\tb\n\tc\n", "a  b\n  c\n", ""},
      {"--spaces 4", {"--spaces", "4"}, "a.c", "ab\tc\n", "ab    c\n", ""},
      {"-t 4", {"-t", "4"}, "a.c", "ab\tc\n\tx\tyz\n", "ab  c\n    x   yz\n", ""},
      {"-t 4 -i", {"-t", "4", "-i"}, "a.c", " \tx\ty\n", "    x\ty\n", ""},
      {"-j 1: all on one thread", {"-j", "1", "-t", "3"}, "a.c", "a\tb\n", "a  b\n", ""},
      {"a wide character counts 2 columns",
       {"-t", "4"},
       "a.c",
       "\xe6\x97\xa5\tx\n",
       "\xe6\x97\xa5  x\n",
       ""},
      {"a makefile keeps its tabs", {}, "Makefile", "all:\n\tcc a.c\n", "all:\n\tcc a.c\n", ""},
      {"so does a *.tsv, by its name", {"-t", "8"}, "data.TSV", "a\tb\n", "a\tb\n", ""},
      {"--all-files converts a makefile",
       {"--all-files"},
       "Makefile",
       "all:\n\tcc\n",
       "all:\n  cc\n",
       ""},
      {"-v tells of a makefile kept", {"-v"}, "GNUmakefile", "\tx\n", "\tx\n", "blankfill: kept "},
      {"a binary stream is copied, with a notice", {}, "a.o", binary, binary, "blankfill: "},
      {"-q drops the notice", {"-q"}, "a.o", binary, binary, ""},
      {"--binary converts it",
       {"--binary"},
       "a.o",
       binary,
       std::string("\x7f"
                   "ELF\0\0  \1",
                   9),
       ""},
      {"a byte-order mark says its units", {}, "u.txt", Utf16(U"a\tb\n"), Utf16(U"a  b\n"), ""},
      {"a zero byte in UTF-16 is no binary sign",
       {"-t", "4"},
       "u.txt",
       Utf16(U"\x65e5\tx"),
       Utf16(U"\x65e5  x"),
       ""},
      {"UTF-32BE",
       {},
       "u.txt",
       MarkOf(Encoding::Utf32Be) + Encoded(Encoding::Utf32Be, U"\tz"),
       MarkOf(Encoding::Utf32Be) + Encoded(Encoding::Utf32Be, U"  z"),
       ""},
      {"no tab: as it is", {}, "a.c", "plain\r\ntext", "plain\r\ntext", ""},
      {"empty", {}, "a.c", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--stdin-filename", c.name});
    const Outcome piped = Filter(options, c.in);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, c.out);
    EXPECT_EQ(piped.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(piped.err.empty(), c.err.empty()) << piped.err;

    TempDir dir;
    WriteFile(dir / c.name, c.in);
    SetMtime(dir / c.name, {1'600'000'000, 0});
    options = c.options;
    options.push_back(c.name);
    const Outcome named = Filter(options, {}, 0, {.folder = dir.path()});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, c.out);
    EXPECT_EQ(named.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(ReadFile(dir / c.name), c.in);
    EXPECT_EQ(Mtime(dir / c.name).seconds, 1'600'000'000);
    EXPECT_EQ(dir.Names(), std::set<std::string>{c.name}) << "no backup, no record";
  }
}

// FILEs and "-" in the order named, an unreadable FILE named on standard
// error while the others are still written (exit status 1), and misuse
// (exit status 2).
TEST(Filter, WritesEachFileInOrderAndTellsOfThoseItCannotRead) {
  TempDir dir;
  WriteFile(dir / "a.c", "a\t1\n");
  WriteFile(dir / "b.c", "b\t2\n");
  std::filesystem::create_directory(dir / "folder");
  Outcome outcome = Filter({"b.c", "-", "a.c"}, "in\t0\n", 0, {.folder = dir.path()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "b  2\nin  0\na  1\n");

  outcome = Filter({"a.c", "missing.c", "folder", "b.c"}, {}, 0, {.folder = dir.path()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "a  1\nb  2\n");
  EXPECT_EQ(outcome.err,
            "blankfill: cannot read \"missing.c\": No such file or directory\n"
            "blankfill: cannot read \"folder\": Is a directory\n");

  // A FILE that is standard output itself, which would grow for as long as
  // it is read, is refused as cat refuses it; standard input too.
  outcome = Filter({"b.c", "a.c"}, {}, 0,
                   {.folder = dir.path(), .outputPath = dir / "a.c", .append = true});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "blankfill: \"a.c\" is the file standard output writes to: not read\n");
  EXPECT_EQ(ReadFile(dir / "a.c"), "a\t1\nb  2\n");
  WriteFile(dir / "a.c", "a\t1\n");
  outcome = Filter(
      {}, {}, 0,
      {.folder = dir.path(), .outputPath = dir / "a.c", .append = true, .inputPath = dir / "a.c"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "blankfill: standard input is the file standard output writes to: not read\n");
  EXPECT_EQ(ReadFile(dir / "a.c"), "a\t1\n");
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
  } misuses[] = {
      {{"--stdout", "--convert", "a.c"}, "blankfill: --convert does not go with --stdout\n"},
      {{"--stdout", "--check", "a.c"}, "blankfill: --check does not go with --stdout\n"},
      {{"--stdout", "--no-backup"},
       "blankfill: --stdout writes nothing, so it does not go with --no-backup\n"},
      {{"--stdin-filename", "a.c"}, "blankfill: --stdin-filename works only with --stdout\n"},
      {{"--stdout", "--stdin-filename", "a.c", "b.c"},
       "blankfill: --stdin-filename names standard input, which none of the files is ('-')\n"},
      {{"--stdout", "--stdin-filename", ""},
       "blankfill: an empty file name for --stdin-filename\n"},
      {{"-c", "-"}, "blankfill: '-' (standard input) is not a file that can be rewritten\n"},
  };
  for (const auto& misuse : misuses) {
    const Outcome usage =
        RunProgram(BLANKFILL_PROGRAM, misuse.arguments, {}, 0, {.folder = dir.path()});
    EXPECT_EQ(usage.status, 2) << misuse.problem;
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.substr(0, usage.err.find('\n') + 1), misuse.problem);
  }
  EXPECT_EQ(ReadFile(dir / "a.c"), "a\t1\n");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.c", "b.c", "folder"}));
}

// GNU expand is the oracle of tab stops on ASCII: lines of any length,
// the first far longer than a block, through a pipe from standard input
// and from a FILE, with --initial as expand -i.
TEST(Filter, TabStopsAsGnuExpandHasThem) {
  std::mt19937 random(25);
  std::string text(std::size_t{3} << 20, 'x');  // one line of 3 MiB first
  const char alphabet[] = "\t\t\t  abcdefghij;{}=\n";
  for (int i = 0; i < 400000; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
  text += "\tlast line without a line feed\t";
  TempDir dir;
  WriteFile(dir / "in.txt", text);
  for (const std::string stops : {"1", "3", "8", "13"}) {
    for (const bool initial : {false, true}) {
      SCOPED_TRACE("-t " + stops + (initial ? " -i" : ""));
      std::vector<std::string> options{"-t", stops};
      if (initial) options.push_back("-i");
      options.push_back("in.txt");
      const Outcome expected = RunProgram("expand", options, {}, 0, {.folder = dir.path()});
      ASSERT_EQ(expected.status, 0) << "expand " << expected.err;
      const Outcome named = Filter(options, {}, 0, {.folder = dir.path()});
      EXPECT_EQ(named.status, 0) << named.err;
      EXPECT_TRUE(named.out == expected.out) << "from a FILE";
      options.back() = "-";
      const Outcome piped = Filter(options, text);
      EXPECT_EQ(piped.status, 0) << piped.err;
      EXPECT_TRUE(piped.out == expected.out) << "from standard input";
    }
  }
}

// The stream read in pieces of every small size: a tab's column, a UTF-8
// character and a UTF-16 unit or surrogate pair cut between reads, a
// byte-order mark itself cut; the output the same as for the whole text.
TEST(Filter, PiecesOfAnySizeGiveTheWholeTextsConversion) {
  const struct {
    const char* what;
    ExpansionRule rule;
    std::string in, out;
  } cases[] = {
      {"columns across reads",
       {ExpansionRule::Kind::TabStops, 8, false},
       "abc\tdefghij\tk\n\tl\tm",
       "abc     defghij k\n        l       m"},
      {"UTF-8 characters across reads",
       {ExpansionRule::Kind::TabStops, 4, false},
       "\xe6\x97\xa5\xc3\xa9\t|\xf0\x9f\x98\x80\t|",
       "\xe6\x97\xa5\xc3\xa9 |\xf0\x9f\x98\x80 |"},
      {"UTF-16 units across reads",
       {ExpansionRule::Kind::TabStops, 4, false},
       Utf16(U"\x65e5\U0001F600\t|\tx"),
       Utf16(U"\x65e5\U0001F600    |   x")},
      {"the default rule in UTF-16", {}, Utf16(U"a\tb\t"), Utf16(U"a  b  ")},
      {"a last unit cut short", {}, Utf16(U"\t") + "z", Utf16(U"  ") + "z"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= 9; ++piece) {
      for (const unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) + ", threads " +
                     std::to_string(threads));
        std::size_t at = 0;
        std::string out;
        const StreamOutcome outcome = FilterStream(
            {.rule = c.rule, .threads = threads},
            [&](std::span<std::byte> buffer, std::size_t& count) {
              count = std::min({piece, buffer.size(), c.in.size() - at});
              std::memcpy(buffer.data(), c.in.data() + at, count);
              at += count;
              return std::error_code();
            },
            [&](std::span<const std::byte> bytes) {
              out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
              return std::error_code();
            });
        EXPECT_EQ(outcome.end, StreamOutcome::End::Written);
        EXPECT_EQ(out, c.out);
      }
    }
  }
  // The same through the program and a real pipe, written a few bytes at a
  // time with a pause between, so that each read takes what came.
  for (const std::size_t piece : {1, 3}) {
    const Outcome outcome =
        Filter({"-t", "4", "--binary"}, Utf16(U"\x65e5\U0001F600\t|\tx\n"), piece);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, Utf16(U"\x65e5\U0001F600    |   x\n")) << "pieces of " << piece;
    const Outcome utf8 = Filter({"-t", "4", "--binary"}, "\xe6\x97\xa5\tx\xc3\xa9\ty\n", piece);
    EXPECT_EQ(utf8.out, "\xe6\x97\xa5  x\xc3\xa9  y\n") << "pieces of " << piece;
  }
}

// A slow source sees each line come out as it goes in, as an editor or a
// terminal feeding a line at a time needs: once the first bytes have told
// that the stream is text (or at once with --binary), nothing waits for a
// full block.
TEST(Filter, ALineFromASlowSourceComesOutAtOnce) {
  for (const bool binaryOption : {false, true}) {
    SCOPED_TRACE(binaryOption ? "--binary" : "the binary test first");
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(BLANKFILL_PROGRAM, BLANKFILL_PROGRAM, "--stdout", "-t", "4",
              binaryOption ? "--binary" : "-v", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Enough for the binary test, then one line at a time.
    const std::string start = std::string(kBinaryCheckBytes, 'x') + "\n";
    ASSERT_EQ(::write(in[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    std::string got;
    const auto readUntil = [&](std::size_t size) {
      pollfd end{out[0], POLLIN, 0};
      while (got.size() < size && ::poll(&end, 1, 5000) == 1) {
        char buffer[65536];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
    };
    readUntil(start.size());
    EXPECT_EQ(got, start);
    for (const std::string line : {"a\tb\n", "\tc\n"}) {
      ASSERT_EQ(::write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
      got.clear();
      readUntil(6);
      EXPECT_EQ(got, line == "a\tb\n" ? "a   b\n" : "    c\n")
          << "within 5 s, before the input ends";
    }
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// A FIFO named as a FILE is read as a pipe, waited on until its writer
// comes; a terminal as standard input gives its lines as they are typed, a
// Ctrl+D ending them.
TEST(Filter, ReadsAFifoAndATerminal) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open((dir / "fifo").c_str(), O_WRONLY);
    for (const char* piece : {"a\tb\n", "\tc"}) {
      EXPECT_GT(::write(fd, piece, std::strlen(piece)), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  });
  const Outcome outcome = Filter({"-t", "4", "fifo"}, {}, 0, {.folder = dir.path()});
  writer.join();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "a   b\n    c");

  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execl(BLANKFILL_PROGRAM, BLANKFILL_PROGRAM, "--stdout", "-t", "4", "--binary",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Typed: a line, then Ctrl+D at the start of the next. The terminal
  // echoes the line with its tab; the program's output has spaces.
  const std::string typed = "x\ty\n\x04";
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(terminal);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(shown.find("x   y\r\n"), std::string::npos) << shown;
}

// Output that cannot be written is an error, said on standard error with
// the system's reason; a reader that stops early ends the program as it
// ends cat: by SIGPIPE, or where that signal is ignored, at once with no
// message and exit status 1. Either way promptly, having read little.
TEST(Filter, AFullDiskIsAnErrorAndAReaderThatStopsEndsItQuietly) {
  Outcome outcome = Filter({}, "a\tb\n", 0, {.outputPath = "/dev/full"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "blankfill: cannot write to standard output: No space left on device\n");

  TempDir dir;
  std::string big;
  while (big.size() < (std::size_t{64} << 20)) big += "\tline of text\t=\t1;\n";
  WriteFile(dir / "big.c", big);
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
      ::execl(BLANKFILL_PROGRAM, BLANKFILL_PROGRAM, "--stdout", (dir / "big.c").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    char head[10];
    ASSERT_EQ(::read(out[0], head, sizeof head), 10);
    EXPECT_EQ(std::string(head, 10), "  line of ");
    ::close(out[0]);  // as head does
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (ignored)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(said, "");
  }
}

// git's clean filter, with Debian's git: `git add` stores the conversion,
// the working files keep their bytes and times, `git status` is clean
// afterwards, a makefile is stored as it is, and a name with a space
// reaches the filter whole (git quotes %f for the shell).
TEST(Filter, AsGitsCleanFilter) {
  TempDir dir;
  const auto git = [&](std::vector<std::string> arguments) {
    const Outcome outcome = RunProgram("git", std::move(arguments), {}, 0, {.folder = dir.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
  };
  git({"init", "-q"});
  git({"config", "user.email", "t@example.org"});
  git({"config", "user.name", "t"});
  git({"config", "filter.blankfill.clean",
       std::string(BLANKFILL_PROGRAM) + " --stdout --stdin-filename %f"});
  git({"config", "filter.blankfill.required", "true"});
  WriteFile(dir / ".gitattributes", "*.c filter=blankfill\nMakefile filter=blankfill\n");
  const std::string source = "int main() {\n\treturn 0;\t/* x */\n}\n";
  const std::string makefile = "all:\n\tcc -o a a.c\n";
  WriteFile(dir / "a.c", source);
  WriteFile(dir / "my file.c", "\tx;\n");
  WriteFile(dir / "Makefile", makefile);
  for (const char* name : {"a.c", "my file.c", "Makefile"})
    SetMtime(dir / name, {1'600'000'000, 0});
  git({"add", "."});
  EXPECT_EQ(git({"cat-file", "-p", ":a.c"}), "int main() {\n  return 0;  /* x */\n}\n");
  EXPECT_EQ(git({"cat-file", "-p", ":my file.c"}), "  x;\n");
  EXPECT_EQ(git({"cat-file", "-p", ":Makefile"}), makefile);
  EXPECT_EQ(ReadFile(dir / "a.c"), source);
  EXPECT_EQ(ReadFile(dir / "Makefile"), makefile);
  for (const char* name : {"a.c", "my file.c", "Makefile"})
    EXPECT_EQ(Mtime(dir / name).seconds, 1'600'000'000) << name;
  EXPECT_EQ(git({"diff", "--name-only"}), "") << "the working files are as the index has them";
  git({"commit", "-q", "-m", "first"});
  EXPECT_EQ(git({"status", "--porcelain"}), "");
  EXPECT_EQ(git({"show", "HEAD:a.c"}), "int main() {\n  return 0;  /* x */\n}\n");
  EXPECT_EQ(dir.Names(),
            (std::set<std::string>{".git", ".gitattributes", "Makefile", "a.c", "my file.c"}));
}

// Vim's filter, with Debian's vim, as docs/usage.md gives it: the buffer
// through the program, its name as the rules' name (a makefile kept), the
// file written back converted; `%:S` quotes a name the shell would split.
TEST(Filter, AsVimsFilter) {
  if (::access("/usr/bin/vim", X_OK) != 0)
    GTEST_SKIP() << "vim is not installed (tools/install-deps installs it)";
  TempDir dir;
  WriteFile(dir / "a.c", "x\t= 1;\n\ty;\n");
  WriteFile(dir / "Makefile", "all:\n\tcc\n");
  WriteFile(dir / "two words.c", "\tz;\n");
  const std::string filter =
      std::string("%!") + BLANKFILL_PROGRAM + " --stdout -t 4 --stdin-filename ";
  for (const auto& [name, ending] : {std::pair<std::string, std::string>{"a.c", "%"},
                                     {"Makefile", "%"},
                                     {"two words.c", "%:S"}}) {
    const Outcome outcome =
        RunProgram("vim", {"-es", "-u", "NONE", "-c", filter + ending, "-c", "wq", name}, {}, 0,
                   {.folder = dir.path()});
    EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.out << outcome.err;
  }
  EXPECT_EQ(ReadFile(dir / "a.c"), "x   = 1;\n    y;\n");
  EXPECT_EQ(ReadFile(dir / "Makefile"), "all:\n\tcc\n");
  EXPECT_EQ(ReadFile(dir / "two words.c"), "    z;\n");
}

// The project's .editorconfig, as --convert follows it: for standard input
// by the name of --stdin-filename (which need not exist), and for a FILE;
// a rule given and --no-editorconfig above it.
TEST(Filter, FollowsTheProjectsEditorConfig) {
  TempDir dir;
  WriteFile(dir / ".editorconfig", "root = true\n[*.c]\ntab_width = 8\n[*.go]\nindent_style = tab\n");
  WriteFile(dir / "f.c", "ab\tc\n");
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"--stdin-filename", dir / "src/a.c"}, "ab      c\n"},
      {{"--stdin-filename", dir / "main.go"}, "ab\tc\n"},
      {{"--stdin-filename", dir / "notes.txt"}, "ab  c\n"},
      {{"--spaces", "1", "--stdin-filename", dir / "src/a.c"}, "ab c\n"},
      {{"--no-editorconfig", "--stdin-filename", dir / "src/a.c"}, "ab  c\n"},
      {{"--no-editorconfig", "--stdin-filename", dir / "main.go"}, "ab  c\n"},
      {{dir / "f.c"}, "ab      c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    const Outcome outcome = Filter(c.arguments, "ab\tc\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }
  const Outcome told = Filter({"-v", "--stdin-filename", dir / "main.go"}, "ab\tc\n");
  EXPECT_NE(told.err.find(" (.editorconfig: indent_style = tab)\n"), std::string::npos) << told.err;
}

// The filter keeps the tabs that are data by the language of the name
// given (--stdin-filename, or the FILE's) or of the #! line, as --convert
// does; --every-tab converts them too; Markdown goes by tab stops of 4.
TEST(Filter, KeepsTheTabsThatAreDataByTheStreamsLanguage) {
  const std::string script = "\tif x; then echo 'a\tb'; fi\n";
  EXPECT_EQ(Filter({"--stdin-filename", "src/run.sh"}, script).out,
            "  if x; then echo 'a\tb'; fi\n");
  EXPECT_EQ(Filter({}, "#!/bin/sh\n" + script).out,
            "#!/bin/sh\n  if x; then echo 'a\tb'; fi\n");
  EXPECT_EQ(Filter({"--every-tab", "--stdin-filename", "run.sh"}, script).out,
            "  if x; then echo 'a  b'; fi\n");
  EXPECT_EQ(Filter({"--stdin-filename", "notes.txt"}, script).out,
            "  if x; then echo 'a  b'; fi\n");
  EXPECT_EQ(Filter({"--stdin-filename", "README.md"}, "a\tb\n").out, "a   b\n");
}

}  // namespace
}  // namespace blankfill::testing
