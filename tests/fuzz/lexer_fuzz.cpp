// The lexers of every language on any text: no crash; the same data tabs
// whether the text comes whole or in pieces of the sizes the input
// chooses, each a tab byte, in order; the expansion under the lexer changes
// nothing but tabs, keeps exactly those the lexer calls data, and is the
// same in pieces. On texts of quotes, letters and blanks only, a tab that a
// plain reference finds inside a shell or a C string is always kept. The
// classifier, which passes over the lexer where a text holds none of its
// language's literal openers, gives the lexer's data tabs in pieces; and
// the text without those bytes has no data tab at all.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/rule/language.h"
#include "core/rule/tab_classifier.h"
#include "core/rule/tab_lexer.h"
#include "tests/fuzz/check.h"

namespace {

using namespace blankfill;

constexpr Language kLanguages[] = {
    Language::Shell, Language::C,   Language::Java, Language::CSharp, Language::JavaScript,
    Language::Go,    Language::Rust, Language::Python, Language::Perl, Language::Ruby,
    Language::Php,   Language::Lua, Language::Sql,  Language::Yaml,   Language::Markdown,
    Language::CMake, Language::Html, Language::Xml, Language::Pascal, Language::Kconfig,
    Language::Assembly,
    Language::Css,
    Language::Scss,
    Language::Scala,
    Language::Awk,
    Language::DeviceTree,
    Language::Yacc,
    Language::Toml,
    Language::Lex,
    Language::Kotlin,
    Language::Swift,
    Language::Dockerfile};

std::vector<DataTab> InPieces(Language language, std::string_view text, std::span<const std::uint8_t> sizes) {
  TabLexer lexer(language);
  std::vector<DataTab> data;
  std::size_t at = 0;
  for (std::size_t k = 0; at < text.size(); ++k) {
    const std::size_t size = sizes.empty() ? text.size() : 1 + sizes[k % sizes.size()] % 97;
    const std::string_view piece = text.substr(at, size);
    const std::uint64_t classified = lexer.Feed(std::as_bytes(std::span(piece)), data);
    at += piece.size();
    FUZZ_CHECK(classified <= at && at - classified <= TabLexer::kMostLag);
  }
  FUZZ_CHECK(lexer.Finish(data) == text.size());
  return data;
}

std::vector<DataTab> Classified(Language language, std::string_view text, std::span<const std::uint8_t> sizes) {
  TabClassifier classifier(language, DataTabs::Kept, {});
  std::vector<DataTab> data;
  std::size_t at = 0;
  for (std::size_t k = 0; at < text.size(); ++k) {
    const std::size_t size = sizes.empty() ? text.size() : 1 + sizes[k % sizes.size()] % 97;
    const std::string_view piece = text.substr(at, size);
    const std::uint64_t classified = classifier.Feed(std::as_bytes(std::span(piece)), data);
    at += piece.size();
    FUZZ_CHECK(classified <= at && at - classified <= TabClassifier::kMostLag);
  }
  FUZZ_CHECK(classifier.Finish(data) == text.size());
  return data;
}

bool Same(const std::vector<DataTab>& a, const std::vector<DataTab>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].offset != b[i].offset || a[i].reason != b[i].reason) return false;
  return true;
}

std::string Expanded(Language language, std::string_view text, std::span<const std::uint8_t> sizes) {
  TabExpander expander({}, DataTabs::Kept);
  expander.SetLanguage(language);
  std::string out;
  std::vector<std::byte> buffer;
  std::size_t at = 0;
  for (std::size_t k = 0; at < text.size(); ++k) {
    const std::size_t size = sizes.empty() ? text.size() : 1 + sizes[k % sizes.size()] % 97;
    const std::string_view piece = text.substr(at, size);
    buffer.resize(expander.Room(piece.size()));
    const std::size_t n = expander.Expand(std::as_bytes(std::span(piece)), buffer.data());
    out.append(reinterpret_cast<const char*>(buffer.data()), n);
    at += piece.size();
  }
  buffer.resize(expander.Room(0));
  out.append(reinterpret_cast<const char*>(buffer.data()), expander.Finish(buffer.data()));
  return out;
}

// Whether `text` holds only quotes, letters, blanks and line feeds.
bool Plain(std::string_view text) {
  for (const char c : text)
    if (!(c == '\'' || c == '"' || c == ' ' || c == '\t' || c == '\n' || (c >= 'a' && c <= 'z')))
      return false;
  return true;
}

// The tabs that a plain reference finds inside quotes: the shell's '...'
// and "..." across lines; C's "..." up to the line's end ('...' left out).
std::vector<std::size_t> QuotedTabs(Language language, std::string_view text) {
  std::vector<std::size_t> tabs;
  char open = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (open != 0) {
      if (c == open) open = 0;
      else if (c == '\t') tabs.push_back(i);
      else if (c == '\n' && language == Language::C) return tabs;  // unterminated: the lexer keeps on
    } else if (c == '"' || (c == '\'' && language == Language::Shell)) {
      open = c;
    } else if (c == '\'' && language == Language::C) {
      return tabs;  // a character literal, which the reference does not read
    }
  }
  return tabs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const Language language = kLanguages[data[0] % std::size(kLanguages)];
  const std::size_t sizeCount = data[1] % 8;
  if (size < 2 + sizeCount) return 0;
  const std::span<const std::uint8_t> sizes(data + 2, sizeCount);
  const std::string_view text(reinterpret_cast<const char*>(data + 2 + sizeCount), size - 2 - sizeCount);

  const std::vector<DataTab> whole = DataTabsOf(language, text);
  const std::vector<DataTab> pieces = InPieces(language, text, sizes);
  FUZZ_CHECK(whole.size() == pieces.size());
  std::vector<bool> isData(text.size(), false);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    FUZZ_CHECK(whole[i].offset == pieces[i].offset && whole[i].reason == pieces[i].reason);
    FUZZ_CHECK(whole[i].offset < text.size() && text[whole[i].offset] == '\t');
    FUZZ_CHECK(i == 0 || whole[i - 1].offset < whole[i].offset);
    isData[whole[i].offset] = true;
  }

  // The expansion: each data tab as it is, each other tab two spaces.
  std::string expected;
  for (std::size_t i = 0; i < text.size(); ++i) expected += text[i] != '\t' ? std::string(1, text[i]) : isData[i] ? "\t" : "  ";
  // A text whose first bytes are a UTF-16 or UTF-32 mark keeps all it has.
  const Encoding encoding = EncodingOf(std::as_bytes(std::span(text.substr(0, kMarkBytes))));
  if (UnitSize(encoding) != 1) expected = text;
  FUZZ_CHECK(Expanded(language, text, {}) == expected);
  FUZZ_CHECK(Expanded(language, text, sizes) == expected);

  FUZZ_CHECK(Same(Classified(language, text, sizes), whole));
  // Without its openers, a text holds no data tab, and the classifier,
  // which then runs no lexer, agrees.
  if (const std::string_view openers = LiteralOpeners(language); !openers.empty()) {
    std::string stripped;
    for (const char c : text)
      if (openers.find(c) == std::string_view::npos) stripped += c;
    FUZZ_CHECK(DataTabsOf(language, stripped).empty());
    FUZZ_CHECK(Classified(language, stripped, sizes).empty());
  }

  if ((language == Language::Shell || language == Language::C) && Plain(text))
    for (const std::size_t tab : QuotedTabs(language, text)) FUZZ_CHECK(isData[tab]);
  return 0;
}
