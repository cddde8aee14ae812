// The classifier's way past the lexer (a text without a byte that opens a
// literal in its language is not lexed) gives exactly the lexer's answer,
// on real files nobody here wrote: the fixtures of the lexers' oracle, the
// system's own headers and libraries where they are installed, and any
// tree named in BLANKFILL_REAL_TREES (folders separated by ":", every file
// of a lexed language in them, a kernel's sources say).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/rule/language.h"
#include "core/rule/tab_classifier.h"
#include "core/rule/tab_lexer.h"

namespace blankfill {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Classified {
  std::vector<DataTab> data;
  bool lexed = false;  // the lexer was started
};

// The classifier's data tabs of `text`, fed in pieces of `piece` bytes
// (whole where 0), with the bound on what it leaves unclassified checked
// after each piece.
Classified ByClassifier(Language language, std::string_view text, std::size_t piece) {
  TabClassifier classifier(language, DataTabs::Kept, {});
  Classified out;
  std::size_t at = 0;
  do {
    const std::string_view part = text.substr(at, piece == 0 ? text.size() : piece);
    const std::uint64_t classified = classifier.Feed(std::as_bytes(std::span(part)), out.data);
    at += part.size();
    EXPECT_LE(classified, at);
    EXPECT_LE(at - classified, TabClassifier::kMostLag);
  } while (at < text.size());
  EXPECT_EQ(classifier.Finish(out.data), text.size());
  out.lexed = classifier.Lexing();
  return out;
}

bool Same(const std::vector<DataTab>& a, const std::vector<DataTab>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DataTab& x, const DataTab& y) {
    return x.offset == y.offset && x.reason == y.reason;
  });
}

// Per language: files compared, and those that the lexer never read.
struct Tally {
  int files = 0;
  int unlexed = 0;
};

class RealFiles {
 public:
  // Every regular file of a language with openers below `root`, at most
  // `most` of each language (0: all).
  void Gather(const fs::path& root, std::size_t most) {
    std::error_code error;
    if (!fs::is_directory(root, error)) return;
    std::map<Language, std::size_t> taken;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      const std::string name = it->path().filename().string();
      Language language = LanguageOf(name, {});
      if (language == Language::None) {
        // Told by its #! line.
        std::string head(kLanguageHeadBytes, '\0');
        std::ifstream in(it->path(), std::ios::binary);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        language = LanguageOf(name, std::as_bytes(std::span(head)));
      }
      if (!HasLexer(language) || LiteralOpeners(language).empty()) continue;
      if (most != 0 && taken[language] >= most) continue;
      ++taken[language];
      files_.push_back({it->path(), language});
    }
  }

  // Compares the classifier with the lexer on each file: whole, in the
  // scan's slices, and in small pieces of odd sizes.
  std::map<Language, Tally> Compare() const {
    std::map<Language, Tally> tallies;
    for (const auto& [path, language] : files_) {
      const std::string text = ReadAll(path);
      const std::vector<DataTab> lexer = DataTabsOf(language, text);
      const Classified whole = ByClassifier(language, text, 0);
      EXPECT_TRUE(Same(whole.data, lexer)) << path << ": whole";
      EXPECT_TRUE(Same(ByClassifier(language, text, 4096).data, lexer)) << path << ": in slices";
      EXPECT_TRUE(Same(ByClassifier(language, text, 997).data, lexer)) << path << ": in pieces";
      // Where no opener is held, no data tab, and the lexer is not started
      // on a text within what is held.
      if (!HoldsAnyOf(std::as_bytes(std::span(text)), LiteralOpeners(language))) {
        EXPECT_TRUE(lexer.empty()) << path;
        if (text.size() <= TabClassifier::kMostHeld) {
          EXPECT_FALSE(whole.lexed) << path;
        }
      }
      Tally& tally = tallies[language];
      ++tally.files;
      if (!whole.lexed) ++tally.unlexed;
    }
    return tallies;
  }

 private:
  std::vector<std::pair<fs::path, Language>> files_;
};

TEST(LiteralOpeners, TheClassifierGivesTheLexersAnswerOnRealFiles) {
  RealFiles files;
  files.Gather(fs::path(BLANKFILL_SOURCE_DIR) / "tests", 0);
  // The system's own sources, a sample of each language.
  constexpr std::size_t kSample = 1500;
  files.Gather("/usr/include", kSample);
  for (const char* tree : {"/usr/lib/go/src", "/usr/share/javascript", "/usr/share/lua"})
    files.Gather(tree, kSample / 3);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib", error))
    if (const std::string name = entry.path().filename().string();
        name.starts_with("python3") || name.starts_with("go-"))
      files.Gather(entry.path(), kSample / 3);
  if (const char* trees = std::getenv("BLANKFILL_REAL_TREES")) {
    for (std::string_view rest = trees; !rest.empty();) {
      const std::size_t colon = std::min(rest.find(':'), rest.size());
      if (colon > 0) files.Gather(std::string(rest.substr(0, colon)), 0);
      rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
  }
  const std::map<Language, Tally> tallies = files.Compare();
  for (const auto& [language, tally] : tallies)
    std::printf("%-12.*s %6d files, %6d not lexed\n", static_cast<int>(LanguageName(language).size()),
                LanguageName(language).data(), tally.files, tally.unlexed);
  // The fixtures hold C, the shell and Python, and C headers without a
  // quote are everywhere: the way past the lexer is taken.
  for (const Language language : {Language::C, Language::Shell, Language::Python})
    EXPECT_GT(tallies.count(language) ? tallies.at(language).files : 0, 0);
  EXPECT_GT(tallies.count(Language::C) ? tallies.at(Language::C).unlexed : 0, 0);
}

// Texts longer than what is held without an opener, the opener before and
// after that bound, made of a real header (a kernel's, without a quote)
// and a real line with a tab in a string: the lexer is started on what is
// held, and its answer is the same.
TEST(LiteralOpeners, AnOpenerFarIntoTheTextGivesTheLexersAnswer) {
  const std::string header =
      "/* SPDX-License-Identifier: GPL-2.0 */\n#ifndef _LINUX_LIST_H\n#define _LINUX_LIST_H\n\n"
      "struct list_head {\n\tstruct list_head *next, *prev;\n};\n\n#define LIST_HEAD_INIT(name)\t{ &(name), &(name) }\n"
      "\nstatic inline void INIT_LIST_HEAD(struct list_head *list)\n{\n\tWRITE_ONCE(list->next, list);\n"
      "\tlist->prev = list;\n}\n";
  const std::string quoted = "\tpr_info(\"list:\t%d\\n\", n);\t/* the count */\n";
  std::string plain;
  while (plain.size() < TabClassifier::kMostHeld + 3000) plain += header;
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"an opener at the start", quoted + plain},
      {"an opener just within what is held", plain.substr(0, TabClassifier::kMostHeld - 200) + quoted + header},
      {"an opener beyond what is held", plain + quoted},
      {"no opener, longer than what is held", plain},
      {"an opener in the last bytes", header + quoted},
  };
  for (const Case& c : cases) {
    const std::vector<DataTab> lexer = DataTabsOf(Language::C, c.text);
    for (const std::size_t piece : {std::size_t{0}, std::size_t{4096}, std::size_t{61}})
      EXPECT_TRUE(Same(ByClassifier(Language::C, c.text, piece).data, lexer)) << c.what << ", pieces of " << piece;
    EXPECT_EQ(lexer.empty(), c.text.find('"') == std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace blankfill
