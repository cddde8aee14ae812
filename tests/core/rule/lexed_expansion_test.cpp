#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/rule/language.h"
#include "tests/support/expand_in_pieces.h"
#include "tests/support/temp_dir.h"

namespace blankfill {
namespace {

using testing::ExpandInPieces;

constexpr ExpansionRule kTwo{};
constexpr ExpansionRule kStops4{ExpansionRule::Kind::TabStops, 4, false};
constexpr ExpansionRule kInitial{ExpansionRule::Kind::Spaces, 3, true};

struct Case {
  Language language;
  ExpansionRule rule;
  std::string in, out;
};

// The expansion under a lexer, whole and cut at every place: a data tab
// stays a tab and takes the columns to the next stop, as it is drawn.
TEST(LexedExpansion, DataTabsStayAndCountTheirColumnsWhereverThePiecesEnd) {
  const Case cases[] = {
      {Language::C, kTwo, "\tx = \"a\tb\";\tc\n", "  x = \"a\tb\";  c\n"},
      {Language::C, kStops4, "s = \"a\tb\"\t;\n", "s = \"a\tb\"  ;\n"},
      {Language::C, kStops4, "\"\t\"\tx\n\ty\n", "\"\t\"   x\n    y\n"},
      {Language::Shell, kInitial, "\techo '\t'\t\\\tz\n", "   echo '\t'\t\\\tz\n"},
      {Language::Shell, kTwo, "cat <<-E\n\tbody\n\tE\n\tls\n", "cat <<-E\n\tbody\n\tE\n  ls\n"},
      {Language::Python, kStops4, "x = '''\ta\n\tb'''\n\ty\n", "x = '''\ta\n\tb'''\n    y\n"},
      // A quote of the f-string's own kind in a hole; a C# hole's string; a
      // Perl here-document with a blank before its quoted word.
      {Language::Python, kTwo, "\tx = f\"{d[\"a\tb\"]}\"\t# c\n", "  x = f\"{d[\"a\tb\"]}\"  # c\n"},
      {Language::CSharp, kTwo, "\ts = $\"{d[\"k\t\"]}\t\";\tx\n", "  s = $\"{d[\"k\t\"]}\t\";  x\n"},
      {Language::Perl, kTwo, "print << \"E\";\n\tb\nE\n\tx;\n", "print << \"E\";\n\tb\nE\n  x;\n"},
      {Language::None, kTwo, "\"\t\"\n", "\"  \"\n"},
      // A mark of UTF-8 before the code; UTF-16 keeps every tab.
      {Language::C, kTwo, "\xEF\xBB\xBF\t\"\t\"", "\xEF\xBB\xBF  \"\t\""},
      {Language::C, kTwo, std::string("\xFF\xFE\t\0x\0", 6), std::string("\xFF\xFE\t\0x\0", 6)},
      {Language::C, kTwo, "", ""},
      {Language::C, kTwo, "\t", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExpandInPieces(c.rule, c.in, {}, nullptr, c.language), c.out);
    for (std::size_t cut = 1; cut < c.in.size(); ++cut)
      EXPECT_EQ(ExpandInPieces(c.rule, c.in, {cut}, nullptr, c.language), c.out) << "cut at " << cut;
    std::vector<std::size_t> every;
    for (std::size_t at = 1; at < c.in.size(); ++at) every.push_back(at);
    EXPECT_EQ(ExpandInPieces(c.rule, c.in, every, nullptr, c.language), c.out) << "byte by byte";
  }
}

// A long text whose lexer holds back bytes at every piece's end: the same
// as whole, the kept tabs counted.
TEST(LexedExpansion, LongTextInBlocksIsTheSameAsWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += i % 7 == 0 ? "\ts = \"a\tb\\\"\t\";\t// c\n" : i % 5 == 0 ? "R\"x(\t)\" \t)x\"\n" : "\tint\tx;\n";
  const std::string whole = ExpandInPieces(kStops4, text, {}, nullptr, Language::C);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1; at < text.size(); at += 1 + at % 61) cuts.push_back(at);
  EXPECT_EQ(ExpandInPieces(kStops4, text, cuts, nullptr, Language::C), whole);
  EXPECT_NE(whole.find("\"a\tb\\\"\t\""), std::string::npos);
  EXPECT_NE(whole.find("(\t)\" \t)x"), std::string::npos);
  EXPECT_EQ(whole.find("\tint"), std::string::npos);
}

// The interpreter's output of `script`, run from a file in `dir` (its
// standard error too); nullopt where the interpreter is not there.
std::optional<std::string> OutputOf(const testing::TempDir& dir, const char* interpreter,
                                    const std::string& script) {
  const std::string file = dir / "script";
  testing::WriteFile(file, script);
  const std::string command = std::string(interpreter) + " '" + file + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// Perl and Python run the converted script as the original: the tabs of
// here-documents (with blanks before their quoted word), of f-strings (a
// hole's printed by {x=}, a format's fill, nested strings, a triple-quoted
// one's hole over lines) stay; the tabs that indent and align go.
TEST(LexedExpansion, PerlAndPythonPrintTheSameAfterTheConversion) {
  struct Script {
    Language language;
    const char* interpreter;
    std::string text;
  };
  const Script scripts[] = {
      {Language::Perl, "perl",
       "use strict;\nuse warnings;\nmy $x = 1;\n"
       "\tmy $y = $x << 2;\t# a shift\n"
       "print << \"EOF\";\na\tb $y\nEOF\n"
       "print <<~ 'END';\n\t\tc\td\n\t\tEND\n"
       "print <<\t\"TAB\", << 'B';\ne\tf\nTAB\ng\t\nB\n"
       "print $x << \"3\", \"\\n\";\n"},
      {Language::Python, "python3",
       "x = 1\nd = {'k\t': 2, 'a': 'b'}\nw = 5\n"
       "def f():\n"
       "\tprint(f\"{x}\t{d['k\t']}\t{x\t=}\t{x = }\")\n"
       "\tprint(f'{w:\t>{w}}|{\"a\tb\"!r}')\n"
       "\tprint(f\"\"\"{\n\t\tx + 1}\t{d[\"a\"]}\"\"\")\n"
       "\tprint(rf\"\t{x}\\t\", F'{{\t}}')\t# a comment\n"
       "\treturn 0\n"
       "f()\n"},
  };
  if (testing::kWindows) GTEST_SKIP() << "perl and python3 are the system's, through a POSIX shell";
  testing::TempDir dir;
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.text);
    if (!OutputOf(dir, script.interpreter, "")) {
      std::printf("no %s: skipped\n", script.interpreter);
      continue;
    }
    const std::optional<std::string> before = OutputOf(dir, script.interpreter, script.text);
    if (!before) {
      ADD_FAILURE() << script.interpreter << " did not run the original";
      continue;
    }
    const std::string converted = ExpandInPieces(kTwo, script.text, {}, nullptr, script.language);
    EXPECT_NE(converted, script.text);
    EXPECT_EQ(OutputOf(dir, script.interpreter, converted), before);
  }
}

}  // namespace
}  // namespace blankfill
