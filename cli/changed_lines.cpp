#include "cli/changed_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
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

// "12,3" or "12" (a count of 1).
bool ReadRange(std::string_view text, std::uint64_t& first, std::uint64_t& count) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, first);
  if (error != std::errc{} || at == text.data()) return false;
  count = 1;
  if (at == end) return true;
  if (*at != ',') return false;
  const char* from = at + 1;
  const auto read = std::from_chars(from, end, count);
  return read.ec == std::errc{} && read.ptr == end && read.ptr != from;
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

std::vector<FileDiff> ParseZeroContextDiff(std::string_view patch, bool& complete) {
  std::vector<FileDiff> files;
  complete = false;
  std::optional<FileDiff> file;  // the file whose hunks follow, where it has a new side
  bool inFile = false;
  const auto flush = [&] {
    if (file && !file->hunks.empty()) files.push_back(std::move(*file));
    file.reset();
  };
  const auto next = [&patch](std::string_view& line) {
    if (patch.empty()) return false;
    const auto newline = patch.find('\n');
    line = patch.substr(0, newline);
    patch.remove_prefix(newline == std::string_view::npos ? patch.size() : newline + 1);
    return true;
  };
  std::string_view line;
  while (next(line)) {
    if (line.starts_with("diff --git ")) {
      flush();
      inFile = true;
      continue;
    }
    // A file in conflict has no diff against the index: it is passed over.
    if (line.starts_with("* Unmerged path ")) continue;
    if (!inFile) return files;
    if (line.starts_with("+++ ")) {
      const std::string_view name = line.substr(4);
      if (name == "/dev/null") {
        file.reset();
        continue;
      }
      auto path = Unquoted(name);
      if (!path || !path->starts_with("b/")) return files;
      file = FileDiff{path->substr(2), {}};
      continue;
    }
    if (line.starts_with("@@ ")) {
      Hunk hunk;
      if (!ReadHunk(line, hunk)) return files;
      // The hunk's own lines, by its counts, and the "\ No newline" marks.
      std::uint64_t removed = hunk.oldCount, added = hunk.newCount;
      while (removed + added > 0 || patch.starts_with("\\")) {
        if (!next(line)) return files;
        if (line.starts_with("\\")) continue;
        if (line.starts_with("-") && removed > 0) {
          --removed;
        } else if (line.starts_with("+") && added > 0) {
          --added;
        } else {
          return files;
        }
      }
      if (file) file->hunks.push_back(hunk);
      continue;
    }
    // The other lines of a file's header: index, modes, renames, "Binary
    // files ... differ", "--- a/NAME".
  }
  flush();
  complete = true;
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

  std::string revision;
  if (!query.staged) {
    // A name that git would read as an option is no revision of ours.
    std::string commit;
    status = query.revision.empty() || query.revision.front() == '-'
                 ? 1
                 : RunGit(query.git, {"rev-parse", "--verify", "--quiet", query.revision + "^{commit}"},
                          commit, error);
    if (status != 0 || commit.size() < 41) {
      problem = "git knows no commit '" + query.revision + "' (--changed REV: HEAD, a branch, a tag or a commit)";
      return false;
    }
    revision = std::string(FirstLine(commit));
  }
  // Only the lines: no configuration of the repository's changes what git
  // writes or runs (an external diff, text conversion, colours, prefixes,
  // names relative to the current folder, an fsmonitor program), and each
  // name is a path, never a pattern.
  const auto diff = [&](std::vector<std::string> which, std::vector<FileDiff>& files) {
    std::vector<std::string> arguments{"--literal-pathspecs", "-c", "core.fsmonitor=false",
                                       "-c", "core.quotePath=false", "diff", "-U0",
                                       "--inter-hunk-context=0", "--no-color", "--no-ext-diff",
                                       "--no-textconv", "--ignore-submodules=all",
                                       "--src-prefix=a/", "--dst-prefix=b/", "--no-relative"};
    arguments.insert(arguments.end(), which.begin(), which.end());
    arguments.push_back("--");
    arguments.insert(arguments.end(), query.names.begin(), query.names.end());
    std::string patch;
    status = RunGit(query.git, arguments, patch, error);
    bool complete = false;
    if (status == 0) files = ParseZeroContextDiff(patch, complete);
    if (status != 0 || !complete) {
      problem = status < 0   ? "git diff could not be run: " + error.message()
                : status != 0 ? "git diff failed (exit status " + std::to_string(status) +
                                    "); is each FILE inside the work tree?"
                              : "git diff wrote what blankfill cannot read";
      return false;
    }
    return true;
  };
  std::vector<FileDiff> files;
  if (!diff(query.staged ? std::vector<std::string>{"-M", "--cached"}
                         : std::vector<std::string>{"-M", revision},
            files))
    return false;
  std::map<std::string, std::vector<Hunk>> unstaged;
  if (query.staged) {
    // The working tree's own changes since, by which the staged lines moved.
    std::vector<FileDiff> since;
    if (!diff({"--no-renames"}, since)) return false;
    for (FileDiff& file : since) unstaged.emplace(std::move(file.path), std::move(file.hunks));
  }
  change.files.clear();
  for (FileDiff& file : files) {
    std::vector<LineRange> lines = AddedLines(file.hunks);
    if (const auto moved = unstaged.find(file.path); moved != unstaged.end())
      lines = CarriedThrough(lines, moved->second);
    if (!lines.empty()) change.files.push_back({std::move(file.path), std::move(lines)});
  }
  return true;
}

int PrepareLines(const CommandLine& commandLine, Change& change, TreeWalk::Options& options) {
  std::string problem;
  if (!commandLine.changedSince.empty() || commandLine.staged) {
    ChangeQuery query{.revision = commandLine.changedSince,
                      .staged = commandLine.staged,
                      .names = commandLine.files};
    if (FindChange(query, change, problem)) {
      options.changed = &change.files;
      options.top = change.top;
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
