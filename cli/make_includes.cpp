#include "cli/make_includes.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/backup_path.h"
#include "platform/small_file.h"

namespace blankfill::cli {
namespace {

constexpr std::size_t kMostNamesEach = 256;  // names taken from one makefile
constexpr std::size_t kFoldersRemembered = 64;
constexpr std::size_t kMostFoldersWaiting = 256;  // folders with make-syntax files not yet read

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// What follows `keyword` and a blank at the start of `line`, or nothing.
std::optional<std::string_view> After(std::string_view line, std::string_view keyword,
                                      bool anyCase = false) {
  if (!(anyCase ? StartsWithNoCase(line, keyword) : line.starts_with(keyword))) return std::nullopt;
  line.remove_prefix(keyword.size());
  if (line.empty() || !IsBlank(line.front())) return std::nullopt;
  return line;
}

// `word` as a name relative to the makefile's folder, "/" between names,
// or empty where the walk cannot tell what it names.
std::string Relative(std::string_view word) {
  for (bool again = true; again;) {
    again = false;
    for (const std::string_view srcdir : {"$(srcdir)/", "${srcdir}/"})
      if (word.starts_with(srcdir)) {
        word.remove_prefix(srcdir.size());
        again = true;
      }
  }
  if (word.empty() || word.find_first_of("$*?[%\\:\"'<>`") != std::string_view::npos) return {};
  if (word.front() == '/' || word.front() == '~') return {};
  std::string name;
  for (std::size_t from = 0; from <= word.size();) {
    std::size_t slash = word.find('/', from);
    if (slash == std::string_view::npos) slash = word.size();
    const std::string_view part = word.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    if (!name.empty()) name += '/';
    name += part;
  }
  return name;
}

}  // namespace

std::vector<std::string> IncludedFiles(std::string_view makefile) {
  std::vector<std::string> names;
  const auto take = [&names](std::string_view word) {
    std::string name = Relative(word);
    if (!name.empty() && names.size() < kMostNamesEach &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  };
  std::string joined;
  while (!makefile.empty()) {
    // One logical line: a backslash before its end joins the next.
    joined.clear();
    bool recipe = makefile.front() == '\t';
    for (;;) {
      const std::size_t end = makefile.find('\n');
      std::string_view physical = makefile.substr(0, end);
      makefile.remove_prefix(end == std::string_view::npos ? makefile.size() : end + 1);
      if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
      const bool continued = !physical.empty() && physical.back() == '\\';
      if (continued) physical.remove_suffix(1);
      joined.append(physical);
      joined += ' ';
      if (!continued || makefile.empty()) break;
    }
    // A recipe's line is the shell's, whatever it says.
    if (recipe) continue;
    std::string_view line = Trimmed(joined);
    // BSD make: .include "file" (a name in <...> is the system's).
    for (const std::string_view keyword : {".include", ".-include", ".sinclude", ".dinclude"})
      if (const auto rest = After(line, keyword)) {
        const std::string_view quoted = Trimmed(*rest);
        const std::size_t close = quoted.find('"', 1);
        if (quoted.size() > 2 && quoted.front() == '"' && close != std::string_view::npos)
          take(quoted.substr(1, close - 1));
      }
    std::optional<std::string_view> rest;
    for (const std::string_view keyword : {"include", "-include", "sinclude"})
      if (!rest) rest = After(line, keyword);
    // NMAKE: !include file, !include "file" (<file> searches a path).
    if (!rest) {
      rest = After(line, "!include", true);
      if (rest) {
        std::string_view name = Trimmed(*rest);
        if (name.size() > 2 && name.front() == '"' && name.back() == '"') take(name.substr(1, name.size() - 2));
        else if (!name.empty() && name.front() != '<') take(name);
        continue;
      }
    }
    if (!rest) continue;
    std::string_view words = rest->substr(0, rest->find('#'));
    while (!words.empty()) {
      while (!words.empty() && IsBlank(words.front())) words.remove_prefix(1);
      std::size_t end = 0;
      while (end < words.size() && !IsBlank(words[end])) ++end;
      if (end > 0) take(words.substr(0, end));
      words.remove_prefix(end);
    }
  }
  return names;
}

namespace {

// `name`, relative with "/", in the folder whose paths begin with `prefix`,
// spelt as the walk spells paths.
std::string PathIn(const std::string& prefix, std::string name) {
#ifdef _WIN32
  std::replace(name.begin(), name.end(), '/', '\\');
#endif
  return prefix + name;
}

// The part of a walk's `path` before the name `name` it ends with.
std::string PrefixOf(std::string_view path, std::string_view name) {
  return std::string(path.substr(0, path.size() - std::min(name.size(), path.size())));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> MakeIncludes::ReadMakefiles(const Reading& reading) {
  std::vector<std::pair<std::string, std::string>> found;
  std::vector<std::string> queue = reading.names;
  std::string text;
  std::size_t read = 0;
  for (std::size_t next = 0; next < queue.size() && read < kMostMakefilesRead; ++next) {
    const std::string makefile = PathIn(reading.prefix, queue[next]);
    text.clear();
    // A name that is no regular file here, or too large, says nothing.
    if (platform::ReadSmallFile(platform::PlaceIn(reading.folder, queue[next], makefile),
                                kMostMakefileBytes, text))
      continue;
    ++read;
    for (std::string& name : IncludedFiles(text)) {
      found.emplace_back(PathIn(reading.prefix, name), makefile);
      // An include of this folder is read in turn: its own includes are
      // relative to the folder make runs in, this one.
      if (name.find('/') == std::string::npos &&
          std::find(queue.begin(), queue.end(), name) == queue.end())
        queue.push_back(std::move(name));
    }
  }
  return found;
}

void MakeIncludes::PlanOne(const WalkItem& item, std::size_t index, std::vector<Reading>& readings) {
  const bool makefile = item.kind == WalkItem::Kind::Kept && item.why == kMakeSyntax;
  // A file, or one kept for its format whose place the walk gave.
  if (!makefile && ((item.kind != WalkItem::Kind::File && item.kind != WalkItem::Kind::Kept) ||
                    !item.place.IsSet()))
    return;
  // The common case, a file of the folder held last, costs a comparison.
  if (!makefile && lastFolder_) {
    const std::string_view shown = item.place.shown;
    if (shown.substr(0, shown.size() - std::min(item.place.name.size(), shown.size())) == lastPrefix_)
      return;
  }
  const std::string name(makefile ? FileNameOf(item.path) : std::string_view(item.place.name));
  const std::string prefix = PrefixOf(makefile ? item.path : item.place.shown, name);
  const bool read = std::find(read_.begin(), read_.end(), prefix) != read_.end();
  // The folder's makefiles, read the first time it is held.
  const auto readFolder = [&](const platform::FolderRef& folder) {
    // Both walks give a folder's names in byte order: one of these that
    // sorts before this first file of the folder to convert was given
    // already, kept, and waits below; only the others are looked for.
    // Files named come in the user's order: all are looked for.
    std::vector<std::string> names;
    for (const std::string_view usual : {"GNUmakefile", "Makefile", "Makefile.am", "makefile"})
      if (makefile || item.named || usual > std::string_view(name)) names.emplace_back(usual);
    if (const auto waiting = makefiles_.find(prefix); waiting != makefiles_.end()) {
      for (std::string& other : waiting->second)
        if (std::find(names.begin(), names.end(), other) == names.end()) names.push_back(std::move(other));
      makefiles_.erase(waiting);
    }
    if (makefile && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    lastNames_ = names;
    readings.push_back({index, folder, prefix, std::move(names)});
    if (read_.size() == kFoldersRemembered) read_.pop_front();
    read_.push_back(prefix);
  };
  if (!makefile || item.place.IsSet()) {
    if (!read) {
      readFolder(item.place.folder);
    } else if (makefile) {
      readings.push_back({index, item.place.folder, prefix, {name}});
      lastNames_ = {name};
    } else {
      lastNames_.clear();
    }
    lastPrefix_ = prefix;
    lastFolder_ = item.place.folder;
    return;
  }
  // A makefile by another name (rules.mk, Makefile.in), given without its
  // place: read at once where its folder is the one held last (the files
  // it includes that the walk gave before it are not kept), else with its
  // folder's makefiles when that folder's first file comes.
  if (lastFolder_ && prefix == lastPrefix_) {
    // Looked for already with the folder's usual names, it is not read twice.
    if (std::find(lastNames_.begin(), lastNames_.end(), name) != lastNames_.end()) return;
    readings.push_back({index, lastFolder_, prefix, {name}});
    lastNames_.push_back(name);
    return;
  }
  if (read) return;
  auto waiting = makefiles_.find(prefix);
  if (waiting == makefiles_.end() && makefiles_.size() < kMostFoldersWaiting)
    waiting = makefiles_.emplace(prefix, std::vector<std::string>{}).first;
  if (waiting != makefiles_.end() && waiting->second.size() < kMostMakefilesRead)
    waiting->second.push_back(name);
}

std::size_t MakeIncludes::Plan(const std::vector<WalkItem>& items) {
  readings_.clear();
  for (std::size_t i = 0; i < items.size(); ++i) PlanOne(items[i], i, readings_);
  found_.assign(readings_.size(), {});
  return readings_.size();
}

void MakeIncludes::Read(std::size_t k) { found_[k] = ReadMakefiles(readings_[k]); }

std::vector<std::size_t> MakeIncludes::Resolve(std::vector<WalkItem>& items) {
  std::vector<std::size_t> kept;
  // In the walk's order, as if each item were taken alone: what a folder's
  // makefiles include counts from the item that had them read.
  std::size_t next = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (; next < readings_.size() && readings_[next].at == i; ++next)
      for (auto& [path, makefile] : found_[next])
        if (included_.size() < kMostIncluded) included_.try_emplace(std::move(path), std::move(makefile));
    WalkItem& item = items[i];
    // A file kept already for another reason (its format, say) is told as
    // what it is, a makefile's part; a backup stays one.
    const bool keptElse = item.kind == WalkItem::Kind::Kept && item.why != kMakeSyntax &&
                          item.why != "a backup" && !item.why.starts_with(kMakeSyntax);
    if ((item.kind != WalkItem::Kind::File && !keptElse) || included_.empty()) continue;
    const auto hit = included_.find(item.path);
    if (hit == included_.end()) continue;
    item.kind = WalkItem::Kind::Kept;
    item.why = std::string(kMakeSyntax) + ", as " + hit->second + " includes it";
    item.place = {};
    kept.push_back(i);
  }
  readings_.clear();
  found_.clear();
  return kept;
}

void MakeIncludes::Apply(std::vector<WalkItem>& items, const ForEach& forEach) {
  const std::size_t count = Plan(items);
  if (forEach && count > 1)
    forEach(count, [this](std::size_t k) { Read(k); });
  else
    for (std::size_t k = 0; k < count; ++k) Read(k);
  Resolve(items);
}

void MakeIncludes::Apply(WalkItem& item) {
  std::vector<WalkItem> one;
  one.push_back(std::move(item));
  Apply(one, {});
  item = std::move(one.front());
}

}  // namespace blankfill::cli
