// `blankfill --check --changed REV` and `blankfill --convert --no-backup
// --changed REV` against git's own check of the lines a change adds,
//   git -c core.whitespace=tab-in-indent diff --check REV
// in turns, in the same run, on the kernel's tree (Debian's linux-source
// tarball) made a git repository, with a change of 500 files and 5,000
// changed lines that hold tabs of layout. git's default whitespace rules
// take a tab-indented line for sound; tab-in-indent makes git look for what
// blankfill looks for, on the same lines, so that both do the same work:
// git's diff, then the added lines read for tabs. Prints the medians, their
// ratios (targets: the check within 1.5 x, the conversion within 2 x), each
// also as the median of the runs' own ratios, the peak memory, the exit
// statuses seen and whether the conversion kept to the changed lines. `git diff -U0 -M REV`,
// the diff that --changed reads, is timed in the same turns too, so that
// the share of blankfill's time that is git's shows, and so is
// `blankfill --convert --no-backup FILES` of the changed files, whole,
// for the share that is writing files and flushing them.
//
//   changed_bench [--blankfill PATH] [--runs N] [--dir DIR] [--source TARBALL]
//                 [--files N] [--lines N] [--seed N] [--against base|head]
//                 [--stand-in]
//
// The tree is unpacked once into DIR (/tmp/blankfill-changed-bench by
// default), made a repository of one commit tagged bench-base, packed as a
// clone is, and kept for the next run; each run sets it back to that
// commit first, its earlier changes pruned. The change
// (the same for the same --seed, --files and --lines) picks tracked C
// files (*.c, *.h) at random, and in each --lines tab-indented lines apart
// from each other: the first, third... of them gets a new line after it,
// indented as it is, the others one more tab of indentation. It is
// committed on the branch bench-change, and REV names what it is measured
// against:
//   --against base (the default): REV = bench-base, the change committed
//     (HEAD = bench-change), as CI checks a branch against its base
//     (`--changed origin/main`);
//   --against head: REV = HEAD = bench-base, the change not committed, in
//     the working tree only, as a developer checks before committing.
// Before each run the changed files are written back from the change's
// commit (`git restore --source`) and the index refreshed, outside the
// times, so that each conversion starts from the same unconverted change.
//
// --stand-in times `blankfill --check FILES` and `--convert --no-backup
// FILES` of the changed files in place of `--changed REV`, for a program
// that does not take --changed yet: the plumbing runs, but the figures are
// not those of --changed, and the conversion then rewrites whole files, so
// that the last check (only the changed lines touched) fails, as it must.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  int status = 0;
  std::int64_t lines = 0;  // of its standard output
  std::string output;      // kept only where asked
};

// Where each command's standard error goes, so that nothing is drawn on a
// terminal during a time; shown when a command fails.
std::string gErrors;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `args` (no shell) in `folder`: its standard output counted by lines
// and kept where `keep`, else thrown away; its standard error into gErrors.
Run Measure(const std::vector<std::string>& args, const std::string& folder, bool keep = false) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  ::posix_spawn_file_actions_addopen(&actions, 2, gErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (started != 0) {
    ::close(ends[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  Run run;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    run.lines += std::count(buffer, buffer + n, '\n');
    if (keep) run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The command's name and arguments, for a message, its long lists cut short.
std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  for (std::size_t i = 0; i < args.size() && i < 8; ++i) shown += (i ? " " : "") + args[i];
  if (args.size() > 8) shown += " ... (" + std::to_string(args.size() - 8) + " more)";
  return shown;
}

// Throws, with what the command wrote on its standard error, unless it
// exited with one of `expected`.
const Run& Expect(const Run& run, const std::vector<std::string>& args, std::set<int> expected) {
  if (expected.count(run.status) == 0) {
    std::string errors = Read(gErrors);
    if (errors.size() > 2000) errors = errors.substr(0, 2000) + "...\n";
    throw std::runtime_error(Shown(args) + " exited with " + std::to_string(run.status) + "\n" + errors);
  }
  return run;
}

// Runs git with `args` in `tree`; its output. Throws unless it exits with
// one of `expected`.
std::string Git(const std::string& tree, std::vector<std::string> args, std::set<int> expected = {0}) {
  args.insert(args.begin(), "git");
  return Expect(Measure(args, tree, true), args, expected).output;
}

std::vector<std::string> Split(const std::string& text, char end) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  if (from < text.size()) parts.push_back(text.substr(from));
  return parts;
}

// The newest linux-source tarball in /usr/src.
std::string FindTarball() {
  std::string found;
  if (fs::is_directory("/usr/src"))
    for (const auto& entry : fs::directory_iterator("/usr/src")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("linux-source-", 0) == 0 && name.find(".tar") != std::string::npos &&
          entry.path().string() > found)
        found = entry.path().string();
    }
  if (found.empty())
    throw std::runtime_error("no /usr/src/linux-source-*.tar.*: apt-get install -y linux-source, or --source TARBALL");
  return found;
}

// The repository's objects in one pack, where they are not yet: 80,000
// loose objects would make each abbreviated object name git prints cost a
// read of their folders, which a clone never pays. Run where only
// bench-base is reachable, so that a change's objects are never packed.
void Pack(const std::string& tree) {
  for (const auto& entry : fs::directory_iterator(tree + "/.git/objects/pack"))
    if (entry.path().extension() == ".pack") return;
  std::printf("packing the repository (once)\n");
  Git(tree, {"repack", "-a", "-d", "-q"});
}

// Whether `tree` is a repository this bench made (its own config says so,
// read from its own .git, never from a repository around it).
bool Ours(const std::string& tree) {
  return fs::is_regular_file(tree + "/.git/config") &&
         Measure({"git", "config", "--file", tree + "/.git/config", "bench.changedBench"}, "/", true).output ==
             "true\n";
}

// The tree unpacked from `tarball` at `tree` and committed once, tagged
// bench-base; kept from an earlier run where that tag is there. The bench
// sets its tree back with checkout -f and clean, and makes it again when
// it is incomplete: a folder it did not make is refused, never touched.
void MakeRepository(const std::string& tree, const std::string& tarball) {
  if (fs::exists(fs::symlink_status(tree)) && !Ours(tree))
    throw std::runtime_error(tree + " is not a tree this bench made: give another --dir");
  if (fs::exists(fs::symlink_status(tree)) &&
      Measure({"git", "rev-parse", "-q", "--verify", "refs/tags/bench-base"}, tree).status == 0)
    return;
  std::printf("unpacking %s into %s and committing it (once)\n", tarball.c_str(), tree.c_str());
  fs::remove_all(tree);
  fs::create_directories(tree);
  Git(tree, {"init", "-q"});
  // The bench's mark first, then no automatic gc during a time, no reflog
  // to keep earlier runs' changes, and the same bytes in as out.
  for (const auto& [key, value] :
       {std::pair{"bench.changedBench", "true"}, {"user.name", "changed bench"}, {"user.email", "bench@localhost"},
        {"gc.auto", "0"}, {"core.logAllRefUpdates", "false"}, {"core.autocrlf", "false"}})
    Git(tree, {"config", key, value});
  bench::Spawn({"tar", "-xf", tarball, "-C", tree, "--strip-components=1"});
  // Debian's packaging ends the top .gitignore with a rule that ignores
  // every top-level entry; cut it, so that the repository is the kernel's.
  const std::string ignore = Read(tree + "/.gitignore");
  const std::size_t debian = ignore.find("#\n# Debian packaging");
  if (debian != std::string::npos) std::ofstream(tree + "/.gitignore", std::ios::binary) << ignore.substr(0, debian);
  Git(tree, {"add", "-A"});
  if (Split(Git(tree, {"ls-files", "-z"}), '\0').size() < 1000)
    throw std::runtime_error("git took almost none of " + tarball + "'s files: see " + tree + "/.gitignore");
  Git(tree, {"commit", "-q", "-m", "base"});
  Git(tree, {"tag", "bench-base"});
}

struct Change {
  std::vector<std::string> files;
  int added = 0, reindented = 0;
};

bool EndsWithBackslash(const std::string& line) {
  std::size_t end = line.size();
  if (end > 0 && line[end - 1] == '\r') --end;
  return end > 0 && line[end - 1] == '\\';
}

// Changes `lines` lines in each of `files` C files of the tree that have
// enough tab-indented lines to pick from, chosen by `seed`; writes them.
// Lines picked are tab-indented, not continued by a backslash nor after
// one that is, and at least three lines from each other, so that each is
// a hunk of its own; a new line is a call, which reads as code, as a
// comment's text, or as a macro's last line wherever it falls.
Change MakeChange(const std::string& tree, int files, int lines, unsigned seed) {
  std::vector<std::string> tracked = Split(Git(tree, {"ls-files", "-z", "--", "*.c", "*.h"}), '\0');
  std::mt19937 random(seed);
  std::shuffle(tracked.begin(), tracked.end(), random);
  Change change;
  for (const std::string& name : tracked) {
    if (static_cast<int>(change.files.size()) == files) break;
    const std::string path = tree + "/" + name;
    if (!fs::is_regular_file(fs::symlink_status(path))) continue;
    const std::string text = Read(path);
    if (text.empty() || text.back() != '\n') continue;
    std::vector<std::string> split = Split(text, '\n');
    std::vector<std::size_t> candidates;
    for (std::size_t i = 1; i < split.size(); ++i)
      if (split[i].size() > 1 && split[i][0] == '\t' && split[i].find_first_not_of("\t \r") != std::string::npos &&
          !EndsWithBackslash(split[i]) && !EndsWithBackslash(split[i - 1]))
        candidates.push_back(i);
    if (static_cast<int>(candidates.size()) < 4 * lines) continue;
    std::shuffle(candidates.begin(), candidates.end(), random);
    std::vector<std::size_t> picked;
    for (std::size_t i : candidates) {
      if (static_cast<int>(picked.size()) == lines) break;
      if (std::all_of(picked.begin(), picked.end(), [i](std::size_t p) { return (p > i ? p - i : i - p) >= 3; }))
        picked.push_back(i);
    }
    if (static_cast<int>(picked.size()) < lines) continue;
    std::sort(picked.begin(), picked.end());
    std::string out;
    out.reserve(text.size() + 64 * static_cast<std::size_t>(lines));
    std::size_t next = 0;
    for (std::size_t i = 0; i < split.size(); ++i) {
      const bool chosen = next < picked.size() && picked[next] == i;
      const bool add = chosen && next % 2 == 0;
      if (chosen && !add) {
        out += '\t';
        ++change.reindented;
      }
      out += split[i];
      out += '\n';
      if (add) {
        const std::string& line = split[i];
        const std::size_t indent = line.find_first_not_of("\t ");
        out += line.substr(0, indent) + "bench_changed_line_" + std::to_string(i) + "();";
        if (line.back() == '\r') out += '\r';
        out += '\n';
        ++change.added;
      }
      if (chosen) ++next;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
    change.files.push_back(name);
  }
  if (static_cast<int>(change.files.size()) < files)
    throw std::runtime_error("only " + std::to_string(change.files.size()) + " files to change");
  return change;
}

// What `git diff -U0 REV` says changed: each file's name and its hunks'
// headers, in order, and the lines it adds.
struct Picture {
  std::vector<std::string> names;  // sorted
  std::vector<std::string> hunks;  // "+++ b/NAME" and "@@ ... @@" lines
  std::int64_t added = 0;
  bool operator==(const Picture& other) const { return names == other.names && hunks == other.hunks; }
};

Picture Take(const std::string& tree, const std::string& rev) {
  Picture picture;
  for (const std::string& line : Split(Git(tree, {"diff", "-U0", "--no-color", "--no-ext-diff", rev}), '\n')) {
    if (line.rfind("+++ ", 0) == 0 || line.rfind("@@ ", 0) == 0) {
      // The header up to its second @@: what follows is the function's name,
      // which a conversion may change.
      const std::size_t close = line.rfind("@@ ", 0) == 0 ? line.find(" @@", 3) : std::string::npos;
      picture.hunks.push_back(close == std::string::npos ? line : line.substr(0, close + 3));
    } else if (!line.empty() && line[0] == '+') {
      ++picture.added;
    }
  }
  picture.names = Split(Git(tree, {"diff", "--name-only", "-z", "--no-ext-diff", rev}), '\0');
  std::sort(picture.names.begin(), picture.names.end());
  return picture;
}

// One command's times, its exit statuses and its peak memory.
struct Series {
  std::vector<double> seconds, ratios;
  std::set<int> statuses;
  long peakKiB = 0;
  std::int64_t lines = 0;
  void Add(const Run& run) {
    seconds.push_back(run.seconds);
    statuses.insert(run.status);
    peakKiB = std::max(peakKiB, run.peakKiB);
    lines = run.lines;
  }
};

std::string Statuses(const std::set<int>& statuses) {
  std::string shown;
  for (const int status : statuses) shown += (shown.empty() ? "" : ", ") + std::to_string(status);
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    std::string program = BLANKFILL_PROGRAM, base = "/tmp/blankfill-changed-bench", tarball, against = "base";
    int runs = 7, files = 500, lines = 10;
    unsigned seed = 37;
    bool standIn = false;
    for (int i = 1; i < argc; ++i) {
      const std::string flag = argv[i];
      if (flag == "--stand-in") {
        standIn = true;
        continue;
      }
      if (i + 1 >= argc) throw std::runtime_error("option " + flag + " needs a value");
      const std::string value = argv[++i];
      if (flag == "--blankfill") program = fs::absolute(value).string();
      else if (flag == "--runs") runs = std::stoi(value);
      else if (flag == "--dir") base = fs::absolute(value).string();
      else if (flag == "--source") tarball = fs::absolute(value).string();
      else if (flag == "--files") files = std::stoi(value);
      else if (flag == "--lines") lines = std::stoi(value);
      else if (flag == "--seed") seed = static_cast<unsigned>(std::stoul(value));
      else if (flag == "--against") against = value;
      else throw std::runtime_error("unknown option " + flag);
    }
    if (runs < 1 || files < 1 || lines < 1) throw std::runtime_error("--runs, --files and --lines take 1 or more");
    if (against != "base" && against != "head") throw std::runtime_error("--against takes base or head");
    if (tarball.empty()) tarball = FindTarball();
    fs::create_directories(base);
    gErrors = base + "/stderr";
    const std::string tree = base + "/linux";
    if (!standIn && Measure({program, "--help"}, base, true).output.find("--changed") == std::string::npos)
      throw std::runtime_error(program + " does not take --changed: give --stand-in, or another --blankfill");
    MakeRepository(tree, tarball);

    // The tree back at its commit, then the change, committed.
    Git(tree, {"checkout", "-q", "-f", "-B", "bench-change", "bench-base"});
    Git(tree, {"clean", "-q", "-f", "-d"});
    // Earlier runs' changes dropped, so that each run's are the only loose
    // objects, as a new commit's are.
    Git(tree, {"reflog", "expire", "--expire=now", "--all"});
    Git(tree, {"prune", "--expire=now"});
    Pack(tree);
    const Change change = MakeChange(tree, files, lines, seed);
    Git(tree, {"commit", "-q", "-a", "-m", "change"});
    const std::string changed = Split(Git(tree, {"rev-parse", "HEAD"}), '\n').at(0);
    std::string rev = "bench-base";
    if (against == "head") {
      Git(tree, {"reset", "-q", "bench-base"});  // the change left in the working tree only
      rev = "HEAD";
    }
    std::vector<std::string> restore{"git", "restore", "--source", changed, "--worktree", "--"};
    restore.insert(restore.end(), change.files.begin(), change.files.end());
    // The changed files as the change left them, and an index that knows
    // them, so that no command pays for a stale one.
    const auto Restore = [&] {
      Expect(Measure(restore, tree), restore, {0});
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      Git(tree, {"update-index", "-q", "--refresh"}, {0, 1});
    };
    Restore();
    const Picture before = Take(tree, rev);

    const std::vector<std::string> reference{"git", "-c", "core.whitespace=tab-in-indent", "diff", "--check", rev};
    const std::vector<std::string> diff{"git", "diff", "-U0", "-M", "--no-color", rev};
    std::vector<std::string> check{program, "--check", "--changed", rev};
    std::vector<std::string> convert{program, "--convert", "--no-backup", "--changed", rev};
    std::string checkLabel = "blankfill --check --changed " + rev;
    std::string convertLabel = "blankfill --convert --no-backup --changed " + rev;
    if (standIn) {
      checkLabel = "blankfill --check FILES";
      convertLabel = "blankfill --convert --no-backup FILES";
      check = {program, "--check"};
      convert = {program, "--convert", "--no-backup"};
      check.insert(check.end(), change.files.begin(), change.files.end());
      convert.insert(convert.end(), change.files.begin(), change.files.end());
    }
    std::printf("%s: %zu files changed, %lld lines added by the diff (%d new, %d re-indented), "
                "REV = %s (%s)\n",
                tree.c_str(), change.files.size(), static_cast<long long>(before.added), change.added,
                change.reindented, rev.c_str(),
                against == "base" ? "the change committed on bench-change" : "the change not committed");
    // The same files converted whole, for the share of the conversion that
    // is writing them (on disk when it ends), whatever the lines.
    std::vector<std::string> whole{program, "--convert", "--no-backup"};
    whole.insert(whole.end(), change.files.begin(), change.files.end());
    std::printf("blankfill: %s\n", program.c_str());
    if (standIn) std::printf("STAND-IN: blankfill is handed the changed files, not --changed REV\n");

    // Once each, to bring the tree and the programs into the page cache.
    Expect(Measure(reference, tree), reference, {0, 2});
    Expect(Measure(check, tree), check, {0, 1});
    Expect(Measure(convert, tree), convert, {0});

    Series ours, theirs, converted, diffs, wholes;
    for (int run = 0; run < runs; ++run) {
      Restore();
      // The two checks in turns, the first of them alternating.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (run % 2 == 0))
          theirs.Add(Expect(Measure(reference, tree), reference, {0, 2}));
        else
          ours.Add(Expect(Measure(check, tree), check, {0, 1}));
      }
      diffs.Add(Expect(Measure(diff, tree), diff, {0}));
      if (!standIn) {
        wholes.Add(Expect(Measure(whole, tree), whole, {0}));
        Restore();
      }
      converted.Add(Expect(Measure(convert, tree), convert, {0}));
      diffs.ratios.push_back(diffs.seconds.back() / theirs.seconds.back());
      ours.ratios.push_back(ours.seconds.back() / theirs.seconds.back());
      converted.ratios.push_back(converted.seconds.back() / theirs.seconds.back());
      std::printf("  run %d: git diff --check %.3f s, --check %.3f s, --convert %.3f s, git diff -U0 %.3f s",
                  run + 1, theirs.seconds.back(), ours.seconds.back(), converted.seconds.back(),
                  diffs.seconds.back());
      if (!standIn) std::printf(", the files converted whole %.3f s", wholes.seconds.back());
      std::printf("\n");
    }
    const double tTheirs = bench::Median(theirs.seconds);
    const double tOurs = bench::Median(ours.seconds), tConverted = bench::Median(converted.seconds);
    std::printf("%d runs each, in turns, on %u cores\n", runs, std::thread::hardware_concurrency());
    std::printf("median %s:  %8.3f s  exit %s  (%lld lines of output)\n", Shown(reference).c_str(), tTheirs,
                Statuses(theirs.statuses).c_str(), static_cast<long long>(theirs.lines));
    std::printf("median %s:  %8.3f s  exit %s  (%lld lines of output), peak memory %.1f MiB (its own or its git's)\n",
                checkLabel.c_str(), tOurs, Statuses(ours.statuses).c_str(),
                static_cast<long long>(ours.lines), static_cast<double>(ours.peakKiB) / 1024);
    std::printf("median %s:  %8.3f s  exit %s, peak memory %.1f MiB (its own or its git's)\n", convertLabel.c_str(), tConverted,
                Statuses(converted.statuses).c_str(), static_cast<double>(converted.peakKiB) / 1024);
    std::printf("median %s:  %8.3f s  (the diff --changed reads)\n", Shown(diff).c_str(),
                bench::Median(diffs.seconds));
    if (!standIn)
      std::printf("median blankfill --convert --no-backup FILES:  %8.3f s  (the same files converted whole)\n",
                  bench::Median(wholes.seconds));
    std::printf("check / git diff --check = %.2f (median of the runs' own ratios %.2f; target <= 1.5)\n",
                tOurs / tTheirs, bench::Median(ours.ratios));
    std::printf("convert / git diff --check = %.2f (median of the runs' own ratios %.2f; target <= 2)\n",
                tConverted / tTheirs, bench::Median(converted.ratios));
    std::printf("git diff -U0 / git diff --check = %.2f (median of the runs' own ratios %.2f)\n",
                bench::Median(diffs.seconds) / tTheirs, bench::Median(diffs.ratios));

    // The last conversion's tree: the same files and the same hunks against
    // REV as the change had, each file rewritten, nothing else in the tree
    // touched, and nothing left for the check.
    const Picture after = Take(tree, rev);
    const bool rewritten = Measure({"git", "diff", "--quiet", changed, "--"}, tree).status == 1;
    const std::string rewrites = Git(tree, {"diff", "--numstat", changed});
    std::int64_t linesRewritten = 0;
    for (const std::string& line : Split(rewrites, '\n')) linesRewritten += std::stoll(line);
    std::string status = Git(tree, {"status", "--porcelain", "-z", "--untracked-files=all"});
    std::vector<std::string> touched;
    for (const std::string& entry : Split(status, '\0'))
      if (entry.size() > 3) touched.push_back(entry.substr(3));
    std::sort(touched.begin(), touched.end());
    std::vector<std::string> expected = change.files;
    std::sort(expected.begin(), expected.end());
    // With the change committed, git status names the files converted;
    // without, the changed ones: never any other.
    const bool onlyThose = std::includes(expected.begin(), expected.end(), touched.begin(), touched.end());
    const Run recheck = Measure(check, tree);
    const Run regit = Measure(reference, tree);
    const bool sound = before == after && rewritten && onlyThose && recheck.status == 0;
    std::printf("after --convert: git diff -U0 %s names the same %zu files: %s; the same hunks "
                "(%zu before, %zu after): %s; %lld lines rewritten; git status names %s; "
                "%s exits %d (0 expected); git diff --check exits %d and still flags %lld lines "
                "(tabs that are data, blanks at a line's end)\n",
                rev.c_str(), before.names.size(), before.names == after.names ? "yes" : "NO",
                before.hunks.size() - before.names.size(), after.hunks.size() - after.names.size(),
                before.hunks == after.hunks ? "yes" : "NO", static_cast<long long>(linesRewritten),
                onlyThose ? (std::to_string(touched.size()) + " of the changed files and no other").c_str()
                          : "OTHER FILES TOO",
                checkLabel.c_str(), recheck.status, regit.status, static_cast<long long>(regit.lines / 2));
    std::printf("sanity: %s\n", sound ? "the conversion kept to the changed lines"
                                      : "FAILED: the conversion did not keep to the changed lines");
    return sound ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "changed_bench: %s\n", error.what());
    return 1;
  }
}
