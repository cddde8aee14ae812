#include "cli/path_glob.h"

#include <algorithm>
#include <cctype>

namespace blankfill::cli {
namespace {

// What a match of a pattern's rest against a text's rest comes to. The two
// aborts cut the search short as git's does: where a "*" has run to the
// text's end, no earlier "*" can do better (All); where a "*" stopped at a
// "/" that it cannot cross, only a "**" before it can (ToStarStar).
enum class Match { Yes, No, AbortAll, AbortToStarStar };

bool InClass(std::string_view name, unsigned char c) {
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  if (name == "xdigit") return std::isxdigit(c);
  return false;
}

bool KnownClass(std::string_view name) {
  for (std::string_view known : {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print",
                                 "punct", "space", "upper", "xdigit"})
    if (name == known) return true;
  return false;
}

// The pattern and the text as zero-ended views: the end reads as '\0', as
// in the C original, whose reading of a set's end this keeps.
struct Cursor {
  std::string_view s;
  std::size_t at = 0;
  unsigned char operator[](std::size_t k) const {
    return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0;
  }
  bool end() const { return at >= s.size(); }
};

Match Wild(Cursor p, Cursor t) {
  for (; !p.end(); ++p.at, ++t.at) {
    unsigned char pc = p[0];
    const unsigned char tc = t[0];
    if (t.end() && pc != '*') return Match::AbortAll;
    switch (pc) {
      case '\\':
        ++p.at;
        pc = p[0];
        if (tc != pc) return Match::No;
        break;
      case '?':
        if (tc == '/') return Match::No;
        break;
      case '*': {
        bool crossesSlash = false;
        if (p[1] == '*') {
          const bool afterSlash = p.at == 0 || p.s[p.at - 1] == '/';
          while (p[1] == '*') ++p.at;
          ++p.at;  // past the stars
          if (afterSlash && (p.end() || p[0] == '/' || (p[0] == '\\' && p[1] == '/'))) {
            // "**/" may stand for no folder at all.
            if (p[0] == '/') {
              Cursor rest = p;
              ++rest.at;
              if (Wild(rest, t) == Match::Yes) return Match::Yes;
            }
            crossesSlash = true;
          }
        } else {
          ++p.at;
        }
        if (p.end()) {
          // A trailing "**" takes all the rest; a trailing "*" only a last name.
          if (!crossesSlash && t.s.find('/', t.at) != std::string_view::npos) return Match::No;
          return Match::Yes;
        }
        if (!crossesSlash && p[0] == '/') {
          // "*/": the rest of this name, then the slash.
          const std::size_t slash = t.s.find('/', t.at);
          if (slash == std::string_view::npos) return Match::No;
          t.at = slash;
          break;  // the slashes are matched by the loop
        }
        for (;; ++t.at) {
          if (t.end()) break;
          const Match m = Wild(p, t);
          if (m != Match::No) {
            if (!crossesSlash || m != Match::AbortToStarStar) return m;
          } else if (!crossesSlash && t[0] == '/') {
            return Match::AbortToStarStar;
          }
        }
        return Match::AbortAll;
      }
      case '[': {
        ++p.at;
        pc = p[0];
        if (pc == '^') pc = '!';
        const bool negated = pc == '!';
        if (negated) {
          ++p.at;
          pc = p[0];
        }
        unsigned char previous = 0;
        bool matched = false;
        do {
          if (p.end()) return Match::AbortAll;
          if (pc == '\\') {
            ++p.at;
            pc = p[0];
            if (p.end()) return Match::AbortAll;
            if (tc == pc) matched = true;
          } else if (pc == '-' && previous != 0 && p[1] != 0 && p[1] != ']') {
            ++p.at;
            pc = p[0];
            if (pc == '\\') {
              ++p.at;
              pc = p[0];
              if (p.end()) return Match::AbortAll;
            }
            if (tc <= pc && tc >= previous) matched = true;
            pc = 0;  // a range's end begins no range
          } else if (pc == '[' && p[1] == ':') {
            const std::size_t start = p.at + 2;
            std::size_t close = start;
            while (close < p.s.size() && p.s[close] != ']') ++close;
            if (close >= p.s.size()) return Match::AbortAll;
            if (close == start || p.s[close - 1] != ':') {
              // No ":]": the "[" is one of the set.
              if (tc == '[') matched = true;
            } else {
              const std::string_view name = p.s.substr(start, close - 1 - start);
              if (!KnownClass(name)) return Match::AbortAll;
              if (InClass(name, tc)) matched = true;
              p.at = close;
              pc = 0;
            }
          } else if (tc == pc) {
            matched = true;
          }
          previous = pc;
          ++p.at;
          pc = p[0];
        } while (pc != ']');
        if (matched == negated || tc == '/') return Match::No;
        break;
      }
      default:
        if (tc != pc) return Match::No;
        break;
    }
  }
  return t.end() ? Match::Yes : Match::No;
}

// The path's names, "./" and empty names left out.
std::vector<std::string_view> Names(std::string_view path, std::string& buffer) {
#ifdef _WIN32
  buffer.assign(path);
  std::replace(buffer.begin(), buffer.end(), '\\', '/');
  path = buffer;
#else
  (void)buffer;
#endif
  std::vector<std::string_view> names;
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(from, slash - from);
    if (!name.empty() && !(name == "." && names.empty())) names.push_back(name);
    from = slash + 1;
  }
  return names;
}

}  // namespace

bool WildMatch(std::string_view pattern, std::string_view text) {
  return Wild({pattern}, {text}) == Match::Yes;
}

void PathPatterns::Add(std::string pattern) {
  Pattern added{std::move(pattern), false, false};
  std::string& text = added.text;
  if (text.size() > 1 && text.back() == '/') {
    added.foldersOnly = true;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
  }
  if (text.find('/') != std::string::npos) {
    added.anchored = true;
    if (text.front() == '/') text.erase(0, 1);
  }
  patterns_.push_back(std::move(added));
}

bool PathPatterns::Matches(std::string_view path) const { return Matches(path, false); }

bool PathPatterns::MatchesFolder(std::string_view path) const { return Matches(path, true); }

bool PathPatterns::Matches(std::string_view path, bool folder) const {
  if (patterns_.empty()) return false;
  std::string buffer;
  const std::vector<std::string_view> names = Names(path, buffer);
  if (names.empty()) return false;
  const char* start = names.front().data();
  for (const Pattern& pattern : patterns_) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool last = i + 1 == names.size();
      // The path's own last name is a folder only where the path is one.
      if (last && !folder && pattern.foldersOnly) continue;
      const std::string_view tried =
          pattern.anchored ? std::string_view(start, static_cast<std::size_t>(names[i].data() + names[i].size() - start))
                           : names[i];
      if (WildMatch(pattern.text, tried)) return true;
    }
  }
  return false;
}

}  // namespace blankfill::cli
