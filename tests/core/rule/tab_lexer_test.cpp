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

// The shell's parameter expansions: their pattern and word are data, quoted
// or not, nested, with quotes inside (autoconf's IFS="${IFS= <TAB>}");
// $((...)) closes with "))" and a case inside $(...) keeps its patterns'
// ")" from closing it.
INSTANTIATE_TEST_SUITE_P(
    ShellExpansions, LexerCases,
    testing::Values(
        Case{Language::Shell, "x=${line%%⇥*}→y=${line#*⇥}→z=${v:-⇥}→w=${x//⇥/,}\n"},
        Case{Language::Shell, "→IFS=\"${IFS= ⇥}\";→a=\"${x:-\"q⇥\"}${#y}\"→b\n"},
        Case{Language::Shell, "v=${a:-${b:-⇥}⇥$(f→x)⇥}→c=${d# ⇥}→e\n"},
        Case{Language::Shell, "x=\"$(echo $((1+(2))) \"q⇥\")\"→z\n"},
        Case{Language::Shell, "x=\"$(case $y in a) echo \"q⇥\";; (b) f;; esac)\"→z\n→cased=1\n"},
        Case{Language::Shell, "y=$(case $x in a) b;; esac)→$(c"},
        // A tab quoted in a here-document's word, and on its closing line.
        Case{Language::Shell, "→cat << '⇥E'→>x\na⇥\n⇥E\n→y\n"},
        // A word whose last quote does not end is none: read as code, each
        // of its tabs told once.
        Case{Language::Shell, "<<\"\"\"⇥\"\""}, Case{Language::Shell, "→cat <<'⇥x' \"⇥y\n"},
        // A word too long to be one: the quote is a quote, its tab data once.
        Case{Language::Shell, "cat <<\"⇥\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n→x\n"}));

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
        // An example's expected output: its comment lines, and the ones after
        // it in the same block (blanks of any length before each), are what
        // go test compares; a blank line or code ends it.
        Case{Language::Go, "func Example() {\n→f()\n→// Output:\n→// a⇥b\n→→  →// ⇥c\n\n→// d→e\n}\n"},
        Case{Language::Go, "→// unordered OUTPUT:⇥x⇥\r\n→//⇥y\r\n→z→// w→v\n→//Output:\n}→// n→m\n"},
        Case{Language::Go, "→// Output using a config→x\n→//⇥Output: ⇥a\n→/* Output:→b */→c\n"},
        Case{Language::Go, "→// unordered  output:→x\n→// Output:\n→// a⇥\n→s := \"⇥\"→// t→u\n"},
        Case{Language::Rust, "→fn f<'a>(x: &'a str) {→let s = r#\"a\"⇥\"#;→let c = '⇥';→/* /* → */ → */ }\n"},
        Case{Language::Rust, "→let s = \"multi⇥\nline⇥\";→x\n"},
        Case{Language::Python, "→s = '''a⇥\n⇥b'''→# c→d\n→t = r\"\\\"⇥\"→u = \"⇥\"\n"},
        Case{Language::Python, "→s = 'open⇥\n⇥x\n"},
        Case{Language::Perl, "→my $s = \"a⇥\";→# c→d\n→print <<\"EOT\";\n⇥x\nEOT\n→$y = $a / $b;→z\n"},
        Case{Language::Perl, "→if ($x =~ /a⇥b/) {→}\n→$y = q{⇥};\n→z\n"},
        Case{Language::Perl, "print <<A, <<B;\r\nx⇥\r\nA\r\ny⇥\r\nB\r\n→z\r\n"},
        Case{Language::Ruby, "→s = <<~EOS\n⇥⇥x\n⇥EOS\n→t = 'a⇥'→# c→\n=begin\n→doc\n=end\n→u = %w[⇥]\n→\n"},
        Case{Language::Php, "<p>→html</p>\n<?php→$a = \"⇥\";→# c→\n$b = <<<EOT\n⇥x\n⇥EOT;\n→?>→\n"},
        Case{Language::Lua, "→s = [==[a⇥]]⇥]==]→--[[ c→]]→t = '⇥'→-- c→\n"},
        Case{Language::Sql, "→SELECT 'a⇥''⇥' FROM t;→-- c→d\n→$$ body⇥ $$→/* c→*/ \"⇥\"\n"},
        Case{Language::Yaml, "a:→'x⇥''⇥'\nb: |\n  keep⇥this\n  ⇥\nc: \"q⇥\"→# c→d\nd: don't→x\n"},
        Case{Language::Markdown, "→code\npara→text\n```\n⇥fenced⇥\n```\n→⇥deep⇥\n- item→x\n"}));

// Python's f-strings as 3.12 reads them, a quote of the string's own kind
// nesting in a hole: every tab from the opening quote to the closing one is
// data, a hole's too (to the older reading it is all one string, and {x=}
// prints the hole's text). Where the older reading, in which a quote inside
// a hole ends the string, does not come out of the string in code too, the
// lexer cannot tell which reading the file is written for.
INSTANTIATE_TEST_SUITE_P(
    PythonFStrings, LexerCases,
    testing::Values(
        Case{Language::Python, "→x = f\"{d[\"a⇥b\"]}⇥\"→# c→d\n→y = \"⇥\"→z\n"},
        Case{Language::Python, "→x = f\"{f\"{f\"{y}⇥\"}⇥\"}⇥\"→z = '⇥'\n"},
        Case{Language::Python, "→s = f\"{v:{w}⇥}{v:>{w}.{p}}⇥{x!r}⇥{x=}{y = !s:⇥^9}\"→t\n"},
        Case{Language::Python, "→s = f'{{⇥}}{x}}}⇥{{{y}}}⇥\\{z}⇥\\N{DASH}⇥\\'⇥'→t\n"},
        Case{Language::Python, "→s = f\"{x['a⇥']}⇥{ {'k': 1}['k'] }⇥{(lambda: 1)()}\"→t\n"},
        // Triple-quoted: a line feed, a comment, nested strings of any quote
        // inside a hole; quotes fewer than three are text.
        Case{Language::Python,
             "→s = f\"\"\"a⇥\"\"b{\n⇥x[\"k⇥\"]⇥# a \"comment⇥\n⇥+ f'''{y}⇥'''\n}⇥\"\"\"→t\n→u = 1\n"},
        // Prefixes in any case and order; r keeps a backslash before a brace.
        Case{Language::Python,
             "→a = rf\"\\{x}⇥\\\"\"→b = Fr'{y}⇥'→c = fR\"\"\"{z}⇥\"\"\"→d = RF\"{w}\"→e = F\"⇥\"\n→r\"⇥\"→of\"⇥\"\n"},
        // Unterminated: a nested string, the f-string itself, on one line.
        Case{Language::Python, "→s = f\"{x[\"a⇥\n⇥y\n"},
        Case{Language::Python, "→s = f\"a⇥{x}\n⇥y\n"},
        Case{Language::Python, "→s = f\"{x⇥\n⇥y\n"},
        // The older reading ends inside a string ('"' ends the f-string
        // there, and a string opens after it).
        Case{Language::Python, "→s = f\"{'\"'}\"⇥x\n⇥y\n"},
        // A format that the string's own quote ends.
        Case{Language::Python, "→s = f\"{x:\"}⇥\"\n⇥y\n"},
        // The text's end inside one, after a backslash.
        Case{Language::Python, "→s = f\"{d[\"⇥\"]}⇥\\"}));

// C#'s interpolated strings ($"...", $@"...", @$"...") and raw strings
// ("""...""", three quotes or more; $"""...{x}...""", $$"""...{{x}}...""").
INSTANTIATE_TEST_SUITE_P(
    CSharpInterpolated, LexerCases,
    testing::Values(
        Case{Language::CSharp, "→s = $\"a⇥{d[\"k⇥\"]}⇥{{⇥}}\\\"⇥\";→t = \"⇥\";→// c→d\n"},
        Case{Language::CSharp, "→v = $@\"a\"\"⇥{x}⇥\n⇥\";→w = @$\"{y}\"\"⇥\";→z\n"},
        Case{Language::CSharp, "→s = $\"{x,5:N2}⇥{y:0.0⇥}{global::M.P}⇥\";→z\n"},
        Case{Language::CSharp, "→s = $\"{(b ? $\"{c[\"⇥\"]}⇥\" : \"⇥\")}⇥{'\"'}⇥{'}'}\";→x\n"},
        Case{Language::CSharp, "→s = $\"{x /* \"}\"⇥ */ + 1}⇥{f(\n⇥y) // \"⇥\n}\";→z\n"},
        Case{Language::CSharp, "→r = \"\"\"a\"⇥\"\"b\"\"\";→t\n→q = \"\"\"\"a\"\"\"⇥\"\"\"\";→u\n"},
        Case{Language::CSharp, "→var r = \"\"\"\n⇥⇥x \"y\" ⇥\n⇥⇥\"\"\";→z\n"},
        Case{Language::CSharp, "→s = $\"\"\"{x}⇥{d[\"k⇥\"]}\"⇥\"\"\";→t\n"},
        Case{Language::CSharp, "→s = $$\"\"\"{a}⇥{{b}}⇥{{{c}}}⇥{{d:N2}}\"\"\";→u\n"},
        // Unterminated, and what it cannot tell: $$ before a plain string,
        // too many braces, a quote in a format.
        Case{Language::CSharp, "→s = $\"a⇥{x}\n⇥y;\n"},
        Case{Language::CSharp, "→s = $\"{d[\"a⇥\n⇥y;\n"},
        Case{Language::CSharp, "→s = $$\"{x}\";⇥\n"},
        Case{Language::CSharp, "→s = $\"\"\"{{x}}\"\"\";⇥\n"},
        Case{Language::CSharp, "→s = $\"{x:\"}⇥\";⇥\n"},
        Case{Language::CSharp, "→s = $\"{x}⇥\\"}));

// Perl's here-documents with blanks before a quoted word (<< "EOF",
// <<~ 'EOF'), where an operand is due: after one it is a shift, as a bare
// word after blanks always is. A quoted word that is no plain word (<<"",
// <<"END OF TEXT") is a here-document the lexer does not follow. Ruby
// allows no blank there.
INSTANTIATE_TEST_SUITE_P(
    PerlHereDocuments, LexerCases,
    testing::Values(
        Case{Language::Perl, "print << \"EOF\";\na⇥b\nEOF\n→x();\n"},
        Case{Language::Perl, "→print <<~ 'EOF';\n⇥⇥a⇥b\n⇥⇥EOF\n→x();\n"},
        Case{Language::Perl, "my $s = <<→`EOF`;\necho⇥a\nEOF\n→x();\n"},
        Case{Language::Perl, "print << \"A\", <<  'B';\na⇥\nA\nb⇥\nB\n→z();\n"},
        Case{Language::Perl, "my $y = $x << 2;→z();\nprint $x << \"⇥\";→z();\nprint 1 << MAX;→z();\n"},
        Case{Language::Perl, "my $y = $a[0] << \"2\";→z();\n"},
        Case{Language::Perl, "print << \"EOF\";\nno end⇥\n⇥\n"},
        Case{Language::Perl, "print <<\"END OF TEXT\";\n⇥x\nEND OF TEXT\n→y();\n"},
        Case{Language::Perl, "print << \"\";\n⇥x\n\n→y();\n"},
        Case{Language::Perl, "print <<'!END!', <<\"  B\";\n⇥x\n!END!\n⇥y\n  B\n→y();\n"},
        Case{Language::Perl, "print <<\"A\nB\";\n⇥x\n"},
        Case{Language::Perl, "print <<\"⇥A\";\n⇥x\n⇥A\n→y();\n"},
        // $" and $' are variables: the strings after them are as they are.
        Case{Language::Perl, "{ local $\" = ')(';→f(\"a⇥$i\", $');→g(\"⇥\");\n→x();\n"},
        Case{Language::Perl, "$num = $`;\n→$_ = \"$`X⇥$'\";\n→warn 'a⇥b';\n"},
        // A substitution's flags are none of the operators they spell.
        Case{Language::Perl, "$c =~ s/\\s*$//m;\n→$d =~ tr/a⇥//s;→$e = m/x/s;\n→x(m/⇥/);\n"},
        // <<\EOF, as autoconf's scripts write it: <<'EOF' by another name.
        Case{Language::Perl, "my $m4 = <<\\EOF;\n⇥[m4_define([x], 1)]\nEOF\n→y();\nmy $n = $a <<\\ 2;\n"},
        Case{Language::Ruby, "x = <<~ \"x\"→# c\n→y\nx = [] << \"a⇥\"→# c\n→z\n"}));

// Perl's quote-like operators with every delimiter: brackets nest, s and
// tr take two parts (blanks, line feeds and comments between bracketed
// ones, which Perl's readers keep with the operator), # right after the
// word, blanks before another; words that are no operators ($s, ->s, -s,
// hash keys); divisions; POD's verbatim paragraphs, a format's pictures and
// the data after __END__; qx's commands.
INSTANTIATE_TEST_SUITE_P(
    PerlQuoteLike, LexerCases,
    testing::Values(
        Case{Language::Perl, "use Getopt::Long qw(GetOptions);\n→my $x = q[a⇥b] . qq{⇥{⇥}} . qw/→/;→z();\n"},
        Case{Language::Perl, "s{a⇥}{b⇥}g;→tr[a⇥][b⇥];→y/⇥/ /;→$x =~ m!⇥!;→$y =~ s,⇥,,;→z();\n"},
        Case{Language::Perl, "s{a⇥}\n⇥⇥{b⇥}e;→s(a) # c⇥d\n(⇥)x;→s<<>⇥>/⇥/;→z();\n"},
        Case{Language::Perl, "$x = q#a⇥b#;→@a = qw (a→b);→$r = qr'⇥';→m;^a⇥;x;→z();\n"},
        Case{Language::Perl, "$s = $y{s} + $m->s(1) + -s $f→+ Foo::s($t);→%h = (q => 1, y=>2);→z();\n"},
        Case{Language::Perl, "sub s {→1 }\n$x = $h{a} / 2;→y();\n$z = f($x) /2;→w($v // 0, $o->tz/(24), pi/2);→u();\n"},
        Case{Language::Perl, "→x();\n=pod\n\npara→text\n\n⇥verbatim⇥x\n  more⇥y\n→\nplain→z\n=cut\n→code();\n"},
        Case{Language::Perl, "format STDOUT =\n⇥@<<<⇥@>>>\n$a,⇥$b\n.\n→x();\n__END__\n⇥data⇥\n"},
        // qx, a command's quote (dh_perl's own line).
        Case{Language::Perl,
             "→$v = substr qx/perl -I$d -e 'print \\$C{v}⇥'/, 1\n→→if defined $d;\n→$w = qx{a⇥{b}};→z();\n"}));

// Ruby's here-documents of every name and its % literals.
INSTANTIATE_TEST_SUITE_P(
    RubyLiterals, LexerCases,
    testing::Values(
        Case{Language::Ruby, "x = <<eos\n⇥a\neos\n→y = f(<<-eos, <<~'e o s')\n⇥b\n⇥eos\n⇥⇥c\n⇥e o s\n→z\n"},
        Case{Language::Ruby, "→x = a<<b→# shift\n→y = a << c→# append\n"},
        Case{Language::Ruby, "→a = %q(a⇥(b⇥))→+ %w[⇥] + %r{⇥}i→+ %(⇥)→# c\n→puts %(⇥)→x = 5 % (3)→y\n"},
        Case{Language::Ruby, "→a = %Q|⇥|→b = %i<⇥>→c = %x!⇥!→d = %s{⇥}→e = %W(⇥ #{x})\n"}));

// JavaScript's regular expression after a block comment, a division after
// one; a template's hole holding a division whose line keeps its tabs.
INSTANTIATE_TEST_SUITE_P(
    JavaScriptComments, LexerCases,
    testing::Values(
        Case{Language::JavaScript, "→x = /*c*/ /a⇥b/;→y = a /*c*/ / 2;→z = (/**/ /⇥/)\n"},
        Case{Language::JavaScript, "→s = `${(a) / 2}⇥`;⇥\n→t = `${x}⇥`→u\n"}));

// JSX: a tab amid a line of text is data, the blanks that begin or end a
// line at a line feed are layout; attributes' strings, braced attributes,
// nested elements and expressions, fragments; TypeScript's <string>x,
// f<T>(x), <T,>(y) => y are no elements.
INSTANTIATE_TEST_SUITE_P(
    Jsx, LexerCases,
    testing::Values(
        Case{Language::JavaScript, "→r = <p>a⇥b</p>;→x = <p>⇥x</p>→\n"},
        // Blanks amid a line longer than the lexer looks ahead: kept.
        Case{Language::JavaScript, "→r = <p>a⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥b</p>;→y\n"},
        Case{Language::JavaScript,
             "→return (\n→→<div className=\"a⇥b\" d={x}>\n→→→<p>{y}⇥z→\n→→→</p>\n→→→{c && <b>q⇥r</b>}\n→→</div>\n→);\n→s = \"⇥\"\n"},
        Case{Language::JavaScript, "→const a = <string>b;→c = f<T>(x);→g = <T,>(y: T) => y;→h = \"⇥\"\n"},
        Case{Language::JavaScript, "→const k = <T>(x: T) => x;→m = \"⇥\"→n = <T extends U>() => 1;→o\n"},
        Case{Language::JavaScript, "→x = <></>;→y = <A.B {...p} />;→z = \"⇥\"→w = <a b='⇥'\n→c=\"⇥\">⇥</a>→\n"}));

// PHP's HTML: <pre> and <textarea> keep their tabs, PHP's code inside them
// is code; other HTML is layout.
INSTANTIATE_TEST_SUITE_P(
    PhpHtml, LexerCases,
    testing::Values(
        Case{Language::Php, "<?php $x = 1; ?>\n<pre class=\"t\">\n⇥col1⇥col2\n</pre>→<p>→x</p>\n"},
        Case{Language::Php, "<TEXTAREA>⇥<?php→echo \"⇥\"; ?>⇥</textarea>→<prefix>→\n"},
        Case{Language::Php, "<textarea><?php echo $d; // c→?>⇥</textarea>→<p>→x</p>\n<?php # c→?>→\n"}));

// CMake: quoted arguments (a legacy argument's quoted part too) and
// bracket arguments are data, and so is an escaped tab; comments, bracket
// comments and the blanks between arguments are layout. [[ inside an
// unquoted argument opens nothing.
INSTANTIATE_TEST_SUITE_P(
    CMake, LexerCases,
    testing::Values(
        Case{Language::CMake, "→set(X→\"a⇥b\\\"⇥\")→# a \"q→\nmessage(\"line1\n⇥line2\")\n→x()\n"},
        Case{Language::CMake, "message([[a⇥b]]→[=[x]]⇥]=]→a[[b→c]])\nf([[⇥]])→g(x;[[→]])\n"},
        Case{Language::CMake, "#[[→\"→comment→]]→x(\"⇥\")\n#[==[→]]→]==]→y()\n# [[→\nz(\"⇥\")\n"},
        Case{Language::CMake, "set(a\\⇥b→c)→add(-DX=\"a⇥b\"→y)\nx(\"⇥"}));

// HTML: attribute values, comments as written, and the content of <pre>,
// <textarea>, <script> and <style> (to their closing tag, in any case) are
// data; the blanks inside tags, between tags and in other text are layout.
INSTANTIATE_TEST_SUITE_P(
    Html, LexerCases,
    testing::Values(
        Case{Language::Html, "<div→class=\"a⇥b\"→id='c⇥'>\n→<p>x→y</p>\n→<pre>\n⇥col1⇥col2\n</pre>→<b>\n"},
        Case{Language::Html, "<textarea>⇥a<b>⇥</textarea>→<script>\n⇥var s = \"⇥\";\n</script>→<style>⇥p{}</style>→x"},
        Case{Language::Html, "<!--⇥a -- b⇥-->→<PRE>⇥</PRE >→<SCRIPT src=x />⇥</script>→<!DOCTYPE html>→\n"},
        Case{Language::Html, "a < b→c→<prefix>→<pre\n→id=\"⇥\">⇥</pre>→<?php⇥x>→<plaintext>⇥</plaintext>⇥"},
        Case{Language::Html, "<a href=\"x⇥\"\">→y</a>→<a b = \n→'⇥'→c'd→e=f\"g→h>→<a\n→\"→\">→x"},
        Case{Language::Html, "<p title=\"a>b⇥\">→</p>→<scripted>→</scripted>→<pre>⇥<script>⇥</script>⇥</pre>→"}));

// XML: attribute values, CDATA sections, comments, processing
// instructions, a declaration's quoted parts, the text of an element with
// xml:space="preserve" and of its descendants, and a tab that follows text
// on its line are data; indentation and tabs between tags are layout.
INSTANTIATE_TEST_SUITE_P(
    Xml, LexerCases,
    testing::Values(
        Case{Language::Xml, "<?xml version=\"1.0\"?>\n<a→b=\"x⇥y\">\n→<c>text⇥more⇥</c>\n→<![CDATA[⇥]]>→<!--⇥-->\n</a>\n"},
        Case{Language::Xml, "<r>\n→<s xml:space=\"preserve\">\n⇥<t>⇥x</t>\n⇥</s>\n→<u>→</u>\n</r>"},
        Case{Language::Xml, "<r>→<s xml:space='preserve'/>→<x\n→xml:space = \"preserve\">⇥</x>→<y xml:space=\"default\">→</y>\n</r>"},
        Case{Language::Xml, "<!DOCTYPE a [\n→<!ENTITY e \"a⇥b\">\n→<!-- it's⇥ -->\n]>\n→<a>x&amp;⇥y\n→z</a>"},
        Case{Language::Xml, "<pre>\n⇥x\n</pre>\n→<p/>→<?pi a⇥b?>→<q>→a⇥<!--c-->→b</q>"}));

// Pascal: strings (with '' inside) are data; comments, directives and the
// rest layout. A comment's opener inside a comment of its kind, and a
// string to the line's end, are where the lexer gives up.
INSTANTIATE_TEST_SUITE_P(
    Pascal, LexerCases,
    testing::Values(
        Case{Language::Pascal, "→s := 'a⇥b''⇥c';→c := #9;→{ a 'comment→}→(* it's→*)→// x 'y→\n→t := '⇥';\n"},
        Case{Language::Pascal, "{$mode objfpc}→{$H+}\nunit x;→(*)→*)→x := '⇥''';→y := '''⇥';\n"},
        Case{Language::Pascal, "→{ a→{ b }⇥'x'⇥\n"},
        Case{Language::Pascal, "(* a→(* b *)⇥\n"},
        Case{Language::Pascal, "s := '''\n⇥text\n⇥'''\n"},
        Case{Language::Pascal, "x := a / b;→// don't→\n→y := '⇥'"}));

// Kconfig: strings are data, comments layout; a help text's indentation is
// layout and ends it where it is less than its first line's (a tab counted
// to a multiple of 8), a tab after a line's first word is data and a
// trailing one layout.
INSTANTIATE_TEST_SUITE_P(
    Kconfig, LexerCases,
    testing::Values(
        Case{Language::Kconfig, "config FOO\n→bool \"a⇥b\"→# c→'x\n→help\n→  Text⇥more⇥words→\n\n→  second⇥line→→\nconfig BAR\n→default 'q⇥'\n"},
        Case{Language::Kconfig, "config A\n→help\n→→  deep⇥x\n→default \"⇥\"\n"},
        Case{Language::Kconfig, "config B\n→---help---→\n        a⇥b\n→ c⇥d \"→\n→x⇥\"⇥\"\nconfig Z\n→y→\"⇥\"\n"},
        Case{Language::Kconfig, "→# help\n→x→y\nconfig C\n  help\nz→\"⇥\""},
        Case{Language::Kconfig, "config D\n→help\n→  \"q⇥x\" it's→\n  →  also⇥text\n"}));
// Assembly through the C preprocessor: strings and characters are data,
// comments and the blanks between an instruction's parts layout; a quote
// left open on its line (an apostrophe in a # or @ comment, GAS's 'c)
// keeps the rest of that line, as the preprocessor passes it through, and
// the next line is code again.
INSTANTIATE_TEST_SUITE_P(
    Assembly, LexerCases,
    testing::Values(
        Case{Language::Assembly, "#include <asm/x.h>\n→.ascii→\"a⇥b\\\"⇥\"→/* \"→*/\n→movb→$'⇥', %al→// it's→x\n"},
        Case{Language::Assembly, "# don't⇥x⇥\n→mov→r0, #1→@ it's⇥y\n→movb $'a,⇥%al\nfoo:→.byte→1\n"},
        Case{Language::Assembly, "#define S(x) \"a⇥\\\n⇥b\"→x\n→ALTERNATIVE \"jmp⇥1f\", \"\", X→\n/*→"}));

// CSS: strings (with escapes; a line feed ends one left open, as CSS's
// tokenizer reads a bad string) are data; comments and the blanks between
// tokens layout. // is a comment in SCSS and Less only, and not after a
// colon (url(http://...)).
INSTANTIATE_TEST_SUITE_P(
    Css, LexerCases,
    testing::Values(
        Case{Language::Css, "a {\n→content:→\"a⇥b\\\"⇥\";→/* it's→*/\n→font-family: 'x⇥y', \"q\\\n⇥r\";\n}\n"},
        Case{Language::Css, "a { b: url(http://x/y) \"⇥\"; }→// don't⇥x\n→c: \"open⇥\n→d: 1;\n"},
        Case{Language::Scss, ".a {→// it's→a \"comment→\n→b: url(http://x/y)→\"⇥\";→// z\n→c: \"#{$x}⇥\";\n}\n"}));

// Scala: plain strings (with escapes), raw triple-quoted ones (a longer
// run of quotes closes at its last three), interpolated ones (no escapes;
// $$ and $" are text, ${...} a hole of code whose strings nest, in a
// triple-quoted one too), characters and symbols ('c', 'sym); comments
// nest. An XML literal runs to its outermost element's close: its text,
// attribute values, comments, CDATA and processing instructions are data,
// its {...} code (with strings and XML of its own), {{ }} text; a < after
// an operand (a <b) or a stray } in its text gives up.
INSTANTIATE_TEST_SUITE_P(
    Scala, LexerCases,
    testing::Values(
        Case{Language::Scala, "→val a = \"x⇥\\\"⇥\"→// it's\n→val c = \"\"\"m⇥\\\"\"\"→d = 'e'→s = 'sym→t = '⇥'\n"},
        Case{Language::Scala, "→val b = s\"q⇥${f(\"i⇥j\")→+→1}⇥r $x $$⇥\\\"→y = \"⇥\"\n"},
        Case{Language::Scala, "→q = s\"\"\"a⇥\n⇥${ \"\"\"z⇥\"\"\"→}\"⇥\"\"\"\"→w = raw\"\"→v = \"⇥\"\n"},
        Case{Language::Scala, "/* a /* b→*/ it's→*/→x = \"⇥\"→c = ''' + '\\t'→if (a <b) 1\n⇥y\n"},
        Case{Language::Scala, "→f(x <- xs)→List[A <: B]→\"⇥\"\n→val e = <p>a⇥b</p>\n→\"⇥\"\n"},
        Case{Language::Scala,
             "→val e = <p→a=\"x⇥y\" b='⇥' c={f(\"⇥\")→+→1}>a⇥b<br/>{\"s⇥\"→+→x}⇥{{⇥}}<!--c⇥--><![CDATA[d⇥]]>"
             "<?pi q⇥?></p>→val f = \"⇥\"\n"},
        Case{Language::Scala, "val x =\n→<a>\n⇥<b>t⇥</b>\n⇥<c x=\"1\"/>\n⇥{ if (c) y else <i>⇥</i> }⇥</a>\n→y→\"⇥\"\n"},
        Case{Language::Scala, "→x = <!-- a⇥b -->→y = <?pi a⇥?>→z = <![CDATA[⇥]]>→\"⇥\"\n"},
        Case{Language::Scala, "x match {\n→case <a>{y}⇥</a> =>→s\"⇥${<b>{ \"⇥\" }⇥</b>}\"\n→case _ =>→1\n}\n"},
        Case{Language::Scala, "→f(x) <y⇥\n⇥z\n"},
        Case{Language::Scala, "→v = <a>}⇥</a>\n⇥z\n"},
        Case{Language::Scala, "→v = <a>x⇥<!DOCTYPE⇥</a>\n⇥z\n"}));

// AWK: strings and regular expressions (where an operand is due: at a
// line's start, after an operator, print or gawk's @) are data; a /
// after a name, a number, a field or ] divides; # comments and an
// apostrophe in one are layout.
INSTANTIATE_TEST_SUITE_P(
    Awk, LexerCases,
    testing::Values(
        Case{Language::Awk, "BEGIN {→FS = \"⇥\"→# don't→\"x\n→if ($0 ~ /a⇥b/) print NR / 2→# c\n}\n/^⇥/ { n++ }\n"},
        Case{Language::Awk, "{→x = $NF/2→y = a[1] / 3;→z = \"q\\\"⇥\"\n→print /⇥/ ? 1 : 0;→r = @/[/⇥]/\n→gsub(/\\/⇥/, \"-\")→w\n}\n"},
        Case{Language::Awk, "→s = \"a⇥\\\n⇥b\"→t\n→printf(\"%s⇥\\n\", s)→u = (a) / b⇥v\n"}));

// A device tree, read through the C preprocessor as the kernel's build
// does: strings and characters are data, comments and the rest layout.
INSTANTIATE_TEST_SUITE_P(
    DeviceTree, LexerCases,
    testing::Values(
        Case{Language::DeviceTree, "#include \"x.dtsi\"\n/ {\n→model = \"a⇥b\";→/* it's→*/\n→#address-cells = <1>;→// c\n"},
        Case{Language::DeviceTree, "→node@0 {→c = 'x', '⇥';→s = \"q\\\"⇥\", \"r\";\n→};\n"}));

// TOML: basic strings with escapes ("\"" inside), literal ones without
// ('a\' ends at its second quote), multi-line ones of both kinds, a run
// of up to five quotes closing at its last three, the blanks after a
// line-ending backslash dropped (layout); quoted keys; # comments
// and the rest layout; a basic string left open at its line's end gives up.
INSTANTIATE_TEST_SUITE_P(
    Toml, LexerCases,
    testing::Values(
        Case{Language::Toml, "[tool.x]→# it's \"a\"→no\n→name→=→\"a⇥\\\"⇥b\"→# c→\n\"k⇥ey\".'q⇥'→= 'c:\\⇥'→#→x\n"},
        Case{Language::Toml, "s = \"\"\"\n⇥a\"⇥\"\"⇥\\\"\"⇥\"\"\"\"\"→# e\nt = '''⇥\\'''→u = ''''⇥'''''\nv = [→1,→\"⇥\"→]\nw = \"\"\"a⇥\\→\n→→ b⇥\\\n\n→\"\"\"\n"},
        Case{Language::Toml, "a = { b = \"⇥\",→c = 'x' }→# '\nd = 1979-05-27T07:32:00Z→# z\ne = \"open⇥\n⇥f = \"⇥\"\n"}));

// lex and flex: %{ %} blocks, %top{}, indented lines and the user code
// are C; a definition's pattern is the rest of its line (a blank inside it
// data, the blanks ending it layout); a rule's pattern holds data in its
// quotes, classes ([:alpha:], a ] first, ^) and escapes, and ends at an
// unquoted blank; its action is C to the line's end or its braces' close;
// inside a start condition's scope <SC>{ ... } rules may be indented.
INSTANTIATE_TEST_SUITE_P(
    Lex, LexerCases,
    testing::Values(
        Case{Language::Lex,
             "%{\n#include \"a.h\"\n→static const char *s = \"x⇥y\";→/* it's */\n%}\n%option→noyywrap\n"
             "DIGIT→→[0-9⇥]\nWS→[ ⇥]+→\nQ→\"a⇥b\"\\⇥c→\nM→a⇥b→ \n%x→STR\n%%\n→/* code */→int n = 0;\n"
             "{DIGIT}+→→{ n++; printf(\"%d⇥\\n\", n);→}\n\"if⇥x\"|[⇥]→return 1;\n\\⇥→→;\n"
             "<STR>{\n→[^\"\\n⇥]+→→{ if (x) {→y(\"⇥\");→}\n→→→}\n→\\\"→BEGIN(0);\n}\n"
             "%%\nint main() {→return puts(\"⇥\"); }\n"},
        Case{Language::Lex,
             "%top{\n→#define X \"⇥\"\n}\n/* a→comment\n→over lines */\n%%\n[[:space:]⇥]→|\n[]⇥x]→→;\n"
             "\"a\"/\"⇥\"→{ s = '⇥'; }→// it's→done\n<<EOF>>→{ return 0; }\n<A,B>{X}→→;\n"}));

// Kotlin: "..." with escapes and """...""" without (a run of quotes
// closing at its last three), both templates: $name text, ${...} a hole of
// code whose strings nest, in a raw string too; characters; nested
// comments; `backticked names`; a line feed in "..." gives up.
INSTANTIATE_TEST_SUITE_P(
    Kotlin, LexerCases,
    testing::Values(
        Case{Language::Kotlin, "→val a = \"x⇥\\\"⇥$b⇥\"→// it's\n→val c = '⇥'→+ '\\t'→e = \"\"→f = 1\n"},
        Case{Language::Kotlin, "val s = \"q⇥${f(\"i⇥${g(\"⇥\")}\")→+→1}⇥r\"→t = \"⇥\"\n"},
        Case{Language::Kotlin, "val r = \"\"\"a⇥\\\n⇥${ \"\"\"z⇥\"\"\"→}\"⇥\"\"\"\"→w = \"$\"→v = \"⇥\"\n"},
        Case{Language::Kotlin, "/* a /* b→*/ it's→*/→fun `a⇥b`() = \"⇥\"\n→val e = \"open⇥\n⇥y\n"}));

// Swift: "..." and """...""" with escapes and \(...) interpolations whose
// code is code and whose strings nest (parentheses nest in them); raw
// strings #"..."# and ##"""..."""## (a quote closes only with its #s; \#
// escapes, \#( interpolates); nested comments; an apostrophe is nothing;
// /regex/ where an operand is due and no blank follows the slash; #/.../#
// and a line feed in "..." give up.
INSTANTIATE_TEST_SUITE_P(
    Swift, LexerCases,
    testing::Values(
        Case{Language::Swift, "→let a = \"x⇥\\\"⇥\\(f(g(1),→\"i⇥\\(\"⇥\")\"))⇥y\"→// it's\n→let b = a / 2→c = (x) / 3→\n"},
        Case{Language::Swift, "let r = #\"a⇥\"⇥\\(x)⇥\\#(y→+→1)⇥\"#→let s = ##\"\"\"\n⇥\"\"\"#⇥\n⇥\"\"\"##→e = \"\"\n"},
        Case{Language::Swift, "let m = \"\"\"\n⇥a \\(\"b⇥\")⇥\\\"\"\"⇥\n⇥\"\"\"→/* a /* b→*/ c→*/→let re = /a⇥b/→d = 1\n"},
        Case{Language::Swift, "→let d = x / y→'→'→let q = \"open⇥\n⇥z\n"},
        Case{Language::Swift, "→let x = #/a⇥b/#\n⇥y\n"}));

// Dockerfiles: quotes are data within one instruction (lines joined by a
// line-ending backslash, blanks after it dropped) and reset at the next;
// a tab after a backslash or inside ${...} is data; comment and blank
// lines, in a continued instruction too, are layout; the rest-of-line
// strings of MAINTAINER, USER, WORKDIR, STOPSIGNAL and of a legacy ENV or
// LABEL are data; here-documents of RUN, COPY and ADD are data to their
// word's line (tabs before it, for <<-); an exec form's strings data.
INSTANTIATE_TEST_SUITE_P(
    Dockerfile, LexerCases,
    testing::Values(
        Case{Language::Dockerfile, "# syntax=docker/dockerfile:1→x\nFROM→debian→AS→b\nMAINTAINER O'Brien⇥x\nRUN→echo \"a⇥b\"→'c⇥d'→e\n→CMD→[\"a⇥b\",→\"c\"]\n"},
        Case{Language::Dockerfile, "RUN→echo \"a \\→\n⇥b\" \\\n→# it's→a comment\n→\n→'c⇥' \\\n→d\nUSER→a⇥b\nENV→K=\"v⇥w\"→L=x\\⇥y\nENV→K⇥v⇥w\nLABEL→a=b→c=\"d⇥\"\n"},
        Case{Language::Dockerfile, "RUN→cat <<EOF >/x→&&→cat <<-'E2'\n⇥a \"⇥\n⇥EOF\nEOF\n⇥⇥b'⇥\n⇥E2\n→RUN→x→${v:-⇥}→\"${w}\"→y\nCOPY <<\"A B\" /a\n⇥\nA B\r\nWORKDIR→/a⇥b\n"},
        Case{Language::Dockerfile, "ONBUILD→USER→a⇥b\nONBUILD→RUN→a→b\nRUN echo $'a\\'⇥'→b\nENV a=b <<c→d\nRUN→\"$(x⇥\n⇥y\n"},
        Case{Language::Dockerfile, "# escape=`\nRUN a⇥b\n"},
        Case{Language::Dockerfile, "#→escape = \\→\nRUN→a \\\nb→c\n→#→x\nRUN→cat<<EOF\n⇥\n"}));

// A yacc grammar: its token literals and aliases, and its actions' C.
INSTANTIATE_TEST_SUITE_P(
    Yacc, LexerCases,
    testing::Values(
        Case{Language::Yacc, "%{\n#include \"a.h\"\n%}\n%token→NUM→\"num⇥ber\"\n%%\nexp:→exp '⇥' exp→{ $$ = f(\"⇥\"); }→/* it's */\n→|→NUM\n→;\n%%\n"}));

// Markdown's partly used tabs after list and block quote markers: where an
// indented code block follows them, the tabs from its column on are its
// content (cmark keeps them).
INSTANTIATE_TEST_SUITE_P(
    MarkdownMarkers, LexerCases,
    testing::Values(
        Case{Language::Markdown, "*→  ⇥some text\n\n>→→⇥foo\n\n- a→b\n\n1.→→⇥x⇥y\n\n> - →⇥⇥z\n"},
        Case{Language::Markdown, "*→* *\n-→-x\n>→\n+→→\n"}));

// Why each tab of HTML, XML, Pascal and Kconfig is data, in words for -v.
TEST(Lexer, SaysWhyEachTabOfMarkupPascalOrKconfigIsData) {
  const struct {
    Language language;
    const char* text;
    std::vector<std::string_view> words;
  } cases[] = {
      {Language::Html, "<a b=\"\t\"><!--\t--><pre>\t</pre><style>\t</style>",
       {"inside an attribute's value", "inside a comment, kept as written", "inside a <pre> or <textarea>",
        "inside a <script> or <style>"}},
      {Language::Xml, "<a>x\ty<![CDATA[\t]]><b xml:space=\"preserve\">\t</b>{ {\t</a>",
       {"inside an element's text", "inside a CDATA section", "inside an element's text",
        "inside an element's text"}},
      {Language::Pascal, "s := '\t'; { { }\t", {"inside a string", "after what the lexer cannot read"}},
      {Language::Kconfig, "config A\n\tprompt \"\t\"\n\thelp\n\t  a\tb\n",
       {"inside a string", "inside a help text"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> words;
    for (const DataTab& tab : DataTabsOf(c.language, c.text)) words.push_back(ReasonWords(tab.reason));
    EXPECT_EQ(words, c.words) << c.text;
  }
}
// Fences inside list items and block quotes (cmark as the judge): cmark
// counts a fence's own indentation within its container in bytes, and
// takes that many columns from each code line, so a tab there stays; a
// fence after a list marker is a fence; a fence inside a block quote keeps
// every tab of its quoted lines, and ends with its closing fence or with
// the first line that is not quoted.
INSTANTIATE_TEST_SUITE_P(
    MarkdownContainerFences, LexerCases,
    testing::Values(
        Case{Language::Markdown,
             "* `register_all(fields)`\n→Registers a stair.\n⇥```lua\n→register_all({\n→⇥a = 1,\n→})\n⇥```\n"
             "para→x\n"},
        Case{Language::Markdown, "> text\n>⇥```\n>⇥foo\n>⇥⇥bar\n> ```\n\n>→x\n"},
        Case{Language::Markdown, "- ```\n  ⇥foo⇥\n  ```\n- a→b\n1. ~~~~\n⇥x\n   ~~~~\n→y\n"},
        Case{Language::Markdown, "> ```\n>⇥a\npara→b\n\n> - ```\n>   ⇥c\n>   ```\n>→d\n"}));

// HTML blocks, as CommonMark tells them (cmark --unsafe as the judge): a
// block-level tag's block runs to a blank line, its blanks are one to a
// browser but inside a tag and from a <pre>, <code> and their kin on; a
// <pre> and its kin at a line's start, and a comment, run to their closing
// tag and keep every tab; indented by four columns, a line of a block is no
// code, and after the block it is.
INSTANTIATE_TEST_SUITE_P(
    MarkdownHtmlBlocks, LexerCases,
    testing::Values(
        Case{Language::Markdown,
             "<div align=\"center\">\n→<p>\n→→<sup>text</sup>\n→</p>\n</div>\n\n→code⇥x\n"},
        Case{Language::Markdown, "<pre lang=\"php\">\n$x = [\n⇥'a' => 1,\n];\n</pre>\n→para\n"},
        Case{Language::Markdown, "<!--\n⇥a⇥comment\n-->\npara→x\n<PRE>⇥</Pre>\n"},
        Case{Language::Markdown, "<table>\n→<tr><td⇥title=\"x\">a→b</td></tr>\n</table>\n"},
        Case{Language::Markdown, "<div>\n→<code>\n⇥x⇥y\n</code>\n</div>\n\npara→z\n</ul>\n→x\n"},
        Case{Language::Markdown, "<divx>\n→code⇥x\n\n<span>\n→code⇥y\n"}));

// A file that make runs: every tab is syntax, and said so.
TEST(Lexer, MakeKeepsEveryTab) {
  const std::vector<DataTab> tabs = DataTabsOf(Language::Make, "#!/usr/bin/make -f\n%:\n\tdh $@ \"\t\"\n");
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].offset, 22u);
  EXPECT_EQ(tabs[0].reason, DataReason::Make);
  EXPECT_EQ(ReasonWords(tabs[0].reason), "its tabs are make syntax");
}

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

// Why each tab of the newer states is data, in order (S a string's, R a
// raw string's, H a here-document's, U after what the lexer cannot tell):
// where the lexer gives up it says so.
TEST(Lexer, SaysWhyEachTabOfAnInterpolationOrHereDocumentIsData) {
  struct Why {
    Language language;
    const char* text;
    const char* reasons;
  };
  const Why cases[] = {
      {Language::Python, "f\"{d[\"a\tb\"]}\t\"\t\n", "SS"},
      {Language::Python, "f\"{'\"'}\"\tx\n\ty\n", "UU"},
      {Language::Python, "f\"{x[\"a\t\n\ty\n", "SU"},
      {Language::Python, "f\"{x:\"}\t\"\n", "U"},
      {Language::CSharp, "$\"\"\"{x}\t\"\"\";\t\n", "R"},
      {Language::CSharp, "$@\"\t\";$\"\t{'\t'}\";\t", "RSS"},
      {Language::CSharp, "$$\"{x}\";\t\n", "U"},
      {Language::Perl, "print << \"EOF\";\n\tb\nEOF\n\tx();\n", "H"},
      {Language::Perl, "print <<\"A\nB\";\n\tx\n", "U"},
      {Language::Perl, "x();\n__END__\n\tx\n", "D"},
      {Language::Perl, "format =\n\tx\n.\n", "F"},
      {Language::Shell, "${x%\t}", "E"},
  };
  for (const Why& c : cases) {
    std::string reasons;
    for (const DataTab& tab : DataTabsOf(c.language, c.text))
      reasons += tab.reason == DataReason::String         ? 'S'
                 : tab.reason == DataReason::RawString    ? 'R'
                 : tab.reason == DataReason::HereDocument ? 'H'
                 : tab.reason == DataReason::Unknown      ? 'U'
                 : tab.reason == DataReason::DataSection  ? 'D'
                 : tab.reason == DataReason::Format       ? 'F'
                 : tab.reason == DataReason::Expansion    ? 'E'
                                                          : '?';
    EXPECT_EQ(reasons, c.reasons) << c.text;
  }
}

}  // namespace
}  // namespace blankfill
