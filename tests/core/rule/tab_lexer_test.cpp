#include "core/rule/tab_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rule/language.h"

namespace blankfill {
namespace {

// A case's text marks each tab as the lexer must call it: "⇥" a data tab,
// "→" a tab of layout. Both are a byte 9 in the text lexed.
struct Case {
  Language language;
  const char* text;
};

struct Marked {
  std::string text;
  std::vector<std::uint64_t> data;
};

Marked Unmark(std::string_view marked) {
  static constexpr std::string_view kData = "⇥", kLayout = "→";
  Marked result;
  for (std::size_t i = 0; i < marked.size();) {
    if (marked.substr(i).starts_with(kData)) {
      result.data.push_back(result.text.size());
      result.text += '\t';
      i += kData.size();
    } else if (marked.substr(i).starts_with(kLayout)) {
      result.text += '\t';
      i += kLayout.size();
    } else {
      result.text += marked[i++];
    }
  }
  return result;
}

std::vector<std::uint64_t> Offsets(const std::vector<DataTab>& tabs) {
  std::vector<std::uint64_t> offsets;
  for (const DataTab& tab : tabs) offsets.push_back(tab.offset);
  return offsets;
}

// The data tabs of `text` fed in pieces of `piece` bytes.
std::vector<DataTab> InPieces(Language language, const std::string& text, std::size_t piece) {
  TabLexer lexer(language);
  std::vector<DataTab> data;
  std::uint64_t classified = 0;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::string_view part = std::string_view(text).substr(at, piece);
    classified = lexer.Feed(std::as_bytes(std::span(part)), data);
    EXPECT_LE(at + part.size() - classified, TabLexer::kMostLag);
    for (const DataTab& tab : data) EXPECT_LT(tab.offset, classified);
  }
  EXPECT_EQ(lexer.Finish(data), text.size());
  return data;
}

class LexerCases : public testing::TestWithParam<Case> {};

TEST_P(LexerCases, CallsEachTabAsMarkedWholeAndInPieces) {
  const Marked marked = Unmark(GetParam().text);
  const std::vector<DataTab> whole = DataTabsOf(GetParam().language, marked.text);
  EXPECT_EQ(Offsets(whole), marked.data) << GetParam().text;
  for (std::size_t piece : {1, 2, 3, 5, 17, 100}) {
    const std::vector<DataTab> pieces = InPieces(GetParam().language, marked.text, piece);
    EXPECT_EQ(Offsets(pieces), marked.data) << "pieces of " << piece << ": " << GetParam().text;
  }
}

// The configure line of the report, here-documents, quotes nesting in
// command substitutions, comments.
INSTANTIATE_TEST_SUITE_P(
    Shell, LexerCases,
    testing::Values(
        Case{Language::Shell, "case $x in\n→*[\\\\\\\"\\#\\$\\&\\'\\`$am_lf\\ \\⇥]*)\n→→echo bad;;\nesac\n"},
        Case{Language::Shell, "→test \"`echo '0⇥a'`\" = '0⇥a'→# a comment→with tabs\n"},
        Case{Language::Shell, "x=\"a⇥$(printf 'b⇥' \"c⇥\")⇥d\"→y\n"},
        Case{Language::Shell, "echo $'one⇥two\\'⇥' \"${v:-\"d⇥\"}\"→z\n"},
        Case{Language::Shell, "cat <<EOF→>out\nline⇥one\n⇥EOF\nEOF\n→echo done\n"},
        Case{Language::Shell, "if x; then\n→cat <<-'END'\n⇥⇥body⇥text\n⇥END\n→fi\n"},
        Case{Language::Shell, "cat <<A; cat <<\"B\"\na⇥\nA\nb⇥\nB\n→ok\n"},
        Case{Language::Shell, "x=$((1<<2))→y\n"},
        Case{Language::Shell, "echo 'never⇥closed\n⇥more\n"},
        Case{Language::Shell, "cat <<EOF\nno end⇥\n⇥\n"},
        Case{Language::Shell, "echo a#b→c # note→here\n"}));

INSTANTIATE_TEST_SUITE_P(
    C, LexerCases,
    testing::Values(
        Case{Language::C, "int→x = 1;→// a \"comment\"→here\n"},
        Case{Language::C, "→s = \"a⇥b\\\"⇥c\";→c = '⇥';→d = '\\'';\n"},
        Case{Language::C, "/* \"not→a string */→p = \"⇥\";\n"},
        Case{Language::C, "→r = R\"x(a⇥)\" b⇥)x\";→n = 1'000'000;→c = u8'⇥';\n"},
        Case{Language::C, "#define S \"a⇥\\\n⇥b\"\n→x;\n"},
        Case{Language::C, "s = \"open⇥\n⇥x;\n"},
        Case{Language::C, "// comment \\\n\"→still comment\n→y = \"⇥\";\n"}));

INSTANTIATE_TEST_SUITE_P(
    Others, LexerCases,
    testing::Values(
        Case{Language::Java, "→s = \"\"\"\n⇥text \" ⇥\n⇥\"\"\";→t = \"⇥\";\n"},
        Case{Language::CSharp, "→s = @\"a\\⇥\"\"⇥\";→t = \"⇥\";\n"},
        Case{Language::JavaScript, "→x = `a⇥${ f(\"⇥\") }⇥b`;→r = /a⇥[/]⇥/g;→d = a / b;→e = 1\n"},
        Case{Language::JavaScript, "→if (x) /re⇥/.test(y)⇥\n→z\n"},
        Case{Language::Go, "→s := `raw⇥\n⇥lines`→// c\n→r := '⇥'\n"},
        Case{Language::Rust, "→fn f<'a>(x: &'a str) {→let s = r#\"a\"⇥\"#;→let c = '⇥';→/* /* → */ → */ }\n"},
        Case{Language::Rust, "→let s = \"multi⇥\nline⇥\";→x\n"},
        Case{Language::Python, "→s = '''a⇥\n⇥b'''→# c→d\n→t = r\"\\\"⇥\"→u = \"⇥\"\n"},
        Case{Language::Python, "→s = 'open⇥\n⇥x\n"},
        Case{Language::Perl, "→my $s = \"a⇥\";→# c→d\n→print <<\"EOT\";\n⇥x\nEOT\n→$y = $a / $b;→z\n"},
        Case{Language::Perl, "→if ($x =~ /a⇥b/) {→}\n→$y = q{⇥};\n⇥z\n"},
        Case{Language::Perl, "print <<A, <<B;\r\nx⇥\r\nA\r\ny⇥\r\nB\r\n→z\r\n"},
        Case{Language::Ruby, "→s = <<~EOS\n⇥⇥x\n⇥EOS\n→t = 'a⇥'→# c→\n=begin\n→doc\n=end\n→u = %w[⇥]\n⇥\n"},
        Case{Language::Php, "<p>→html</p>\n<?php→$a = \"⇥\";→# c→\n$b = <<<EOT\n⇥x\n⇥EOT;\n→?>→\n"},
        Case{Language::Lua, "→s = [==[a⇥]]⇥]==]→--[[ c→]]→t = '⇥'→-- c→\n"},
        Case{Language::Sql, "→SELECT 'a⇥''⇥' FROM t;→-- c→d\n→$$ body⇥ $$→/* c→*/ \"⇥\"\n"},
        Case{Language::Yaml, "a:→'x⇥''⇥'\nb: |\n  keep⇥this\n  ⇥\nc: \"q⇥\"→# c→d\nd: don't→x\n"},
        Case{Language::Markdown, "→code\npara→text\n```\n⇥fenced⇥\n```\n→⇥deep⇥\n- item→x\n"}));

TEST(Lexer, LanguageWithoutLexerKeepsNoTab) {
  EXPECT_TRUE(DataTabsOf(Language::None, "\"\t\"").empty());
  EXPECT_TRUE(DataTabsOf(Language::ReStructuredText, "\"\t\"").empty());
}

TEST(Lexer, GivesUpAndSaysWhy) {
  const std::vector<DataTab> tabs = DataTabsOf(Language::Shell, "a\\\tb '\t");
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].reason, DataReason::Backslash);
  EXPECT_EQ(ReasonWords(tabs[0].reason), "after a backslash");
  EXPECT_EQ(tabs[1].reason, DataReason::Quote);
}

}  // namespace
}  // namespace blankfill
