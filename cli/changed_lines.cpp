#include "cli/changed_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <optional>

#include "cli/terminal.h"
#include "core/quote_name.h"
#include "platform/folder_handle.h"
#include "platform/process.h"

namespace blankfill::cli {
namespace {

// A name as git writes it in a patch's header: as it stands, or in double
// quotes with C's escapes (a control character, a quote, a backslash), the
// octal ones for bytes. Nothing for a quoted name that does not end.
std::optional<std::string> Unquoted(std::string_view text) {
  if (text.empty() || text.front() != '"') {
    // git ends a name that holds a space with a tab, for patch's sake.
    if (!text.empty() && text.back() == '\t') text.remove_suffix(1);
    return std::string(text);
  }
  std::string name;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return i + 1 == text.size() ? std::optional(name) : std::nullopt;
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    const char e = text[i];
    static constexpr std::string_view kFrom = "abtnvfr\"\\", kTo = "\a\b\t\n\v\f\r\"\\";
    if (const auto at = kFrom.find(e); at != std::string_view::npos) {
      name += kTo[at];
    } else if (e >= '0' && e <= '3' && i + 2 < text.size()) {
      int value = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        const char d = text[i + k];
        if (d < '0' || d > '7') return std::nullopt;
        value = value * 8 + (d - '0');
      }
      name += static_cast<char>(value);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// "12,3" or "12" (a count of 1): lines from 1, or a count of 0 after line
// `first` (0 before the first), far from where the numbers would overflow.
bool ReadRange(std::string_view text, std::uint64_t& first, std::uint64_t& count) {
  constexpr std::uint64_t kMost = std::uint64_t{1} << 48;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, first);
  if (error != std::errc{} || at == text.data()) return false;
  count = 1;
  if (at != end) {
    if (*at != ',') return false;
    const char* from = at + 1;
    const auto read = std::from_chars(from, end, count);
    if (read.ec != std::errc{} || read.ptr != end || read.ptr == from) return false;
  }
  return first < kMost && count < kMost && (count == 0 || first > 0);
}

// "@@ -A[,B] +C[,D] @@..."
bool ReadHunk(std::string_view line, Hunk& hunk) {
  if (!line.starts_with("@@ -")) return false;
  line.remove_prefix(4);
  const auto space = line.find(' ');
  if (space == std::string_view::npos || !ReadRange(line.substr(0, space), hunk.oldFirst, hunk.oldCount))
    return false;
  line.remove_prefix(space + 1);
  if (!line.starts_with("+")) return false;
  const auto end = line.find(" @@");
  return end != std::string_view::npos && ReadRange(line.substr(1, end - 1), hunk.newFirst, hunk.newCount);
}

// Runs git with `arguments`, its output into `out`; its exit status, or -1
// where it could not be run (`error` then says why).
int RunGit(const std::string& git, const std::vector<std::string>& arguments, std::string& out,
           std::error_code& error) {
  platform::ChildOutput child;
  if ((error = child.Start(git, arguments))) return -1;
  std::vector<char> buffer(std::size_t{64} << 10);
  for (std::size_t count = 0; !(error = child.Read(buffer, count)) && count > 0;)
    out.append(buffer.data(), count);
  int status = -1;
  if (auto waited = child.Wait(status); !error) error = waited;
  return error ? -1 : status;
}

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

void ZeroContextDiffReader::Feed(std::string_view text, const std::function<void(FileDiff)>& take) {
  while (!failed_ && !text.empty()) {
    const auto newline = text.find('\n');
    if (newline == std::string_view::npos) {
      pending_.append(text);
      return;
    }
    if (pending_.empty()) {
      Line(text.substr(0, newline), take);
    } else {
      pending_.append(text.substr(0, newline));
      Line(pending_, take);
      pending_.clear();
    }
    text.remove_prefix(newline + 1);
  }
}

bool ZeroContextDiffReader::Finish(const std::function<void(FileDiff)>& take) {
  if (!failed_ && !pending_.empty()) {
    Line(pending_, take);
    pending_.clear();
  }
  if (failed_ || removed_ + added_ > 0) return false;
  Flush(take);
  return true;
}

void ZeroContextDiffReader::Flush(const std::function<void(FileDiff)>& take) {
  if (file_ && !file_->diff.hunks.empty()) take(std::move(file_->diff));
  file_.reset();
}

void ZeroContextDiffReader::Line(std::string_view line, const std::function<void(FileDiff)>& take) {
  if (removed_ + added_ > 0) {
    // The hunk's own lines, by its counts, and the "\ No newline" marks.
    if (line.starts_with("\\")) return;
    if (line.starts_with("-") && removed_ > 0)
      --removed_;
    else if (line.starts_with("+") && added_ > 0)
      --added_;
    else
      failed_ = true;
    return;
  }
  if (line.starts_with("diff --git ")) {
    Flush(take);
    inFile_ = true;
    return;
  }
  // A file in conflict has no diff against the index: it is passed over;
  // so is the mark of a last line without a line feed.
  if (line.starts_with("* Unmerged path ") || (inFile_ && line.starts_with("\\"))) return;
  if (!inFile_) {
    failed_ = true;
    return;
  }
  if (line.starts_with("+++ ")) {
    const std::string_view name = line.substr(4);
    file_.reset();
    if (name == "/dev/null") return;
    auto path = Unquoted(name);
    if (!path || !path->starts_with("b/")) {
      failed_ = true;
      return;
    }
    file_ = Reading{FileDiff{path->substr(2), {}}};
    return;
  }
  if (!line.starts_with("@@ ")) return;  // index, modes, renames, "Binary files", "--- a/NAME"
  Hunk hunk;
  if (!ReadHunk(line, hunk)) {
    failed_ = true;
    return;
  }
  removed_ = hunk.oldCount;
  added_ = hunk.newCount;
  if (!file_) return;
  // Each hunk after the one before on both sides, and where the lines
  // before it put it: as git writes them, or nothing more is read.
  const auto start = [](std::uint64_t first, std::uint64_t count) {
    return static_cast<std::int64_t>(count == 0 ? first + 1 : first);
  };
  const std::int64_t oldStart = start(hunk.oldFirst, hunk.oldCount);
  if (oldStart < file_->oldEnd || start(hunk.newFirst, hunk.newCount) != oldStart + file_->shift) {
    failed_ = true;
    return;
  }
  file_->oldEnd = oldStart + static_cast<std::int64_t>(hunk.oldCount);
  file_->shift += static_cast<std::int64_t>(hunk.newCount) - static_cast<std::int64_t>(hunk.oldCount);
  file_->diff.hunks.push_back(hunk);
}

std::vector<FileDiff> ParseZeroContextDiff(std::string_view patch, bool& complete) {
  std::vector<FileDiff> files;
  const auto take = [&files](FileDiff file) { files.push_back(std::move(file)); };
  ZeroContextDiffReader reader;
  reader.Feed(patch, take);
  complete = reader.Finish(take);
  return files;
}

std::vector<LineRange> AddedLines(const std::vector<Hunk>& hunks) {
  std::vector<LineRange> lines;
  for (const Hunk& hunk : hunks)
    if (hunk.newCount > 0) lines.push_back({hunk.newFirst, hunk.newFirst + hunk.newCount - 1});
  return NormalizedLines(std::move(lines));
}

std::vector<LineRange> CarriedThrough(const std::vector<LineRange>& lines,
                                      const std::vector<Hunk>& hunks) {
  std::vector<LineRange> carried;
  // Walks the old side's lines, in the stretches the hunks leave alone,
  // each moved by what the hunks before it did.
  std::int64_t shift = 0;
  std::uint64_t from = 1;  // the first old line of the stretch
  const auto keep = [&](std::uint64_t upTo) {  // old lines [from, upTo) are untouched
    for (const LineRange& range : lines) {
      const std::uint64_t first = std::max(range.first, from);
      const std::uint64_t last = std::min(range.last, upTo - 1);
      if (first <= last && upTo > from)
        carried.push_back({static_cast<std::uint64_t>(static_cast<std::int64_t>(first) + shift),
                           static_cast<std::uint64_t>(static_cast<std::int64_t>(last) + shift)});
    }
  };
  for (const Hunk& hunk : hunks) {
    // A hunk that removes nothing goes in after its old line.
    const std::uint64_t touched = hunk.oldCount == 0 ? hunk.oldFirst + 1 : hunk.oldFirst;
    keep(touched);
    from = touched + hunk.oldCount;
    shift += static_cast<std::int64_t>(hunk.newCount) - static_cast<std::int64_t>(hunk.oldCount);
  }
  keep(UINT64_MAX);
  return NormalizedLines(std::move(carried));
}

namespace {

// git's built-in diff drivers (userdiff.c), each given a function-name
// pattern that matches at once: a hunk's header names the function it lies
// in, which blankfill does not read, and a project whose .gitattributes
// name a driver (the kernel's diff=cpp) makes git search back from every
// hunk for it.
constexpr const char* kDrivers[] = {"ada",    "bash",     "bibtex",   "cpp",    "csharp", "css",
                                    "dts",    "elixir",   "fortran",  "fountain", "golang", "html",
                                    "java",   "kotlin",   "markdown", "matlab", "objc",   "pascal",
                                    "perl",   "php",      "python",   "ruby",   "rust",   "scheme",
                                    "tex"};

// The arguments of a `git diff -U0` of the change: only the lines. No
// configuration of the repository's changes what git writes or runs (an
// external diff, a text conversion, colours, prefixes, names relative to
// the current folder, an fsmonitor program), and each name is a path,
// never a pattern.
std::vector<std::string> DiffArguments(const ChangeQuery& query, std::vector<std::string> which) {
  std::vector<std::string> arguments{"--literal-pathspecs", "-c", "core.fsmonitor=false", "-c",
                                     "core.quotePath=false"};
  for (const char* driver : kDrivers) {
    arguments.push_back("-c");
    arguments.push_back(std::string("diff.") + driver + ".xfuncname=^");
  }
  for (const char* argument : {"diff", "-U0", "--inter-hunk-context=0", "--no-color", "--no-ext-diff",
                               "--no-textconv", "--ignore-submodules=all", "--src-prefix=a/",
                               "--dst-prefix=b/", "--no-relative"})
    arguments.emplace_back(argument);
  arguments.insert(arguments.end(), which.begin(), which.end());
  arguments.push_back("--");
  arguments.insert(arguments.end(), query.names.begin(), query.names.end());
  return arguments;
}

// Runs git's diff and hands each file to `take` as git writes it, until
// `take` says no more; false, and why in `problem`, where git fails or
// writes what cannot be read.
bool StreamDiff(const ChangeQuery& query, std::vector<std::string> which,
                const std::function<bool(FileDiff)>& take, std::string& problem) {
  platform::ChildOutput git;
  if (auto error = git.Start(query.git, DiffArguments(query, std::move(which)))) {
    problem = "git diff could not be run: " + error.message();
    return false;
  }
  ZeroContextDiffReader reader;
  bool more = true;
  const auto give = [&](FileDiff file) {
    if (more) more = take(std::move(file));
  };
  std::vector<char> buffer(std::size_t{64} << 10);
  std::error_code error;
  for (std::size_t count = 0; more && !(error = git.Read(buffer, count)) && count > 0;)
    reader.Feed({buffer.data(), count}, give);
  if (!more) return true;  // the rest is not wanted: git sees its pipe closed
  int status = -1;
  if (!error) error = git.Wait(status);
  const bool complete = reader.Finish(give);
  if (error || status != 0 || !complete) {
    problem = error         ? "git diff failed: " + error.message()
              : status != 0 ? "git diff failed (exit status " + std::to_string(status) +
                                  "); is each FILE inside the work tree?"
                            : "git diff wrote what blankfill cannot read";
    return false;
  }
  return true;
}

}  // namespace

bool FindChange(const ChangeQuery& query, Change& change, std::string& problem) {
  const std::string option = query.staged ? "--staged" : "--changed";
  std::error_code error;
  std::string answer;
  int status = RunGit(query.git, {"rev-parse", "--is-inside-work-tree", "--show-cdup"}, answer, error);
  if (status < 0) {
    problem = option + " asks git for the change, and " +
              (error == std::errc::no_such_file_or_directory ? "git is not on PATH"
                                                             : "git could not be run: " + error.message());
    return false;
  }
  if (status != 0 || !answer.starts_with("true\n")) {
    problem = option + " works inside a git work tree only, and the current folder is in none";
    return false;
  }
  const std::string_view cdup = FirstLine(std::string_view(answer).substr(5));
  change.top = cdup.empty() ? "." : std::string(cdup);
  change.query = query;
  change.unstaged.clear();
  if (!query.staged) {
    // A name that git would read as an option is no revision of ours.
    std::string commit;
    status = query.revision.empty() || query.revision.front() == '-'
                 ? 1
                 : RunGit(query.git, {"rev-parse", "--verify", "--quiet", query.revision + "^{commit}"},
                          commit, error);
    if (status != 0 || commit.size() < 41) {
      // Quoted where it holds a control character, as a name is.
      problem = "git knows no commit '" + QuoteName(query.revision) +
                "' (--changed REV: HEAD, a branch, a tag or a commit)";
      return false;
    }
    change.commit = std::string(FirstLine(commit));
    return true;
  }
  // The working tree's own changes since the index, by which the staged
  // lines moved.
  return StreamDiff(
      query, {"--no-renames"},
      [&change](FileDiff file) {
        change.unstaged.emplace(std::move(file.path), std::move(file.hunks));
        return true;
      },
      problem);
}

bool ReadChange(const Change& change, const std::function<bool(ChangedFile)>& take,
                std::string& problem) {
  return StreamDiff(
      change.query,
      change.query.staged ? std::vector<std::string>{"-M", "--cached"}
                          : std::vector<std::string>{"-M", change.commit},
      [&](FileDiff file) {
        std::vector<LineRange> lines = AddedLines(file.hunks);
        if (const auto moved = change.unstaged.find(file.path); moved != change.unstaged.end())
          lines = CarriedThrough(lines, moved->second);
        return lines.empty() || take({std::move(file.path), std::move(lines)});
      },
      problem);
}

int PrepareLines(const CommandLine& commandLine, Change& change, TreeWalk::Options& options) {
  std::string problem;
  if (!commandLine.changedSince.empty() || commandLine.staged) {
    ChangeQuery query{.revision = commandLine.changedSince,
                      .staged = commandLine.staged,
                      .names = commandLine.files};
    if (FindChange(query, change, problem)) {
      options.change = &change;
      return 0;
    }
  } else if (!commandLine.rule.lines.empty() && commandLine.files.size() == 1) {
    platform::FolderRef folder;
    if (!platform::FolderHandle::Open(commandLine.files.front(), folder))
      problem = "--lines is for one file, and " + QuotedName(commandLine.files.front()) + " is a folder";
  }
  if (problem.empty()) return 0;
  Write(Stream::Error, "blankfill: " + problem + "\n");
  return 2;
}

}  // namespace blankfill::cli
