#pragma once

// A file's language, told by its name or its first line: what decides which
// of its tabs are data (a string's, a quote's, a here-document's) and which
// are layout.

#include <cstddef>
#include <span>
#include <string_view>

#include "core/expansion_rule.h"

namespace blankfill {

enum class Language {
  None,  // not known: every tab is layout
  Shell,
  C,  // C, C++ and Objective-C: one lexer (C++ raw strings, digit separators)
  Java,
  CSharp,
  JavaScript,  // and TypeScript
  Go,
  Rust,
  Python,
  Perl,
  Ruby,
  Php,
  Lua,
  Sql,
  Yaml,
  Markdown,
  ReStructuredText,
  Make,  // told by a "#!" line that runs make (debian/rules): every tab is syntax
  CMake,
  Html,
  Xml,
  Pascal,  // and Delphi
  Kconfig,
  Assembly,  // run through the C preprocessor (.S): its quotes as the preprocessor reads them
  Css,
  Scss,  // SCSS and Less: CSS with // comments
  Scala,
  Awk,
  DeviceTree,  // read through the C preprocessor, as assembly is
  Yacc,  // yacc and bison grammars: C's quotes and comments
  Toml,
  Lex,  // lex and flex scanners
  Kotlin,
  Swift,
  Dockerfile,
};

// How many bytes of a file's start LanguageOf looks at for its first line.
inline constexpr std::size_t kLanguageHeadBytes = 256;

// The language of the file named `fileName` (its last component; a folder
// before it is ignored), whose first bytes are `head` (the first line is
// enough; a head without a line feed is taken as the whole first line).
// By name first: the extension in any case (.c .h .cc .cpp .cxx .hpp .hh
// .m .mm, .java, .cs, .js .mjs .cjs .jsx .ts .tsx, .go, .rs, .py .pyw,
// .pl .pm .t, .rb, .php, .lua, .sql, .yml .yaml, .md .markdown, .rst, .sh
// .bash .ksh .zsh .m4 .ac, .cmake; .html .htm; .xml .xsl .xslt .svg .xsd
// .xhtml .plist .ui .glade .csproj .vcxproj .props .rng; .pas .dpr .lpr
// .dpk, and .pp and .inc where `head` begins as Pascal does: Puppet's
// manifests, PHP's, assembly's and C's fragments share them; .S and .sx,
// assembly, in that case only: .s is not preprocessed; .css, .scss .less;
// .scala .sc; .awk; .dts .dtsi .dtso; .y .yy .ypp; .toml; .kt .kts; .swift; .l .ll .lex where `head`
// begins as lex does, with a % line or a C comment: man pages of section
// l and LLVM's .ll share them), a known name
// (configure, configure.in, Rakefile, Gemfile, CMakeLists.txt, Cargo.lock,
// Kconfig and Kconfig.*, Dockerfile and Containerfile in any case, and
// Dockerfile.* and Containerfile.* whose extension is none of those, *.dockerfile...), and a name ending in ".in" as the
// name before it (foo.sh.in is shell; configure.in too). Then, for a name that tells
// nothing, the first line: "#!" naming sh, bash, dash, ksh, zsh, ash,
// python, perl, ruby, node, php, lua, awk (gawk, mawk, nawk), directly or through "env" (options
// of env, such as -S, skipped; versions such as python3.11 or a path
// before the name allowed), and make (or gmake) as Make. Anything else is
// None. (Makefiles by name are kept before any language: SyntaxTabs.)
Language LanguageOf(std::string_view fileName, std::span<const std::byte> head);

// Whether the name's extension is one that several formats share and the
// file's start tells apart (.pp and .inc: Pascal's or not; .l, .ll and
// .lex: lex's or not), so that LanguageOf needs its head to say.
bool LanguageByHead(std::string_view fileName);

// The language's name in words, for messages: "shell", "C", "Python"...
std::string_view LanguageName(Language language);

}  // namespace blankfill

namespace blankfill {

// The rule a file of `language` is converted by where the command line
// names none: Markdown by tab stops of 4 (CommonMark counts tabs so, and an
// indented code block stays one), reStructuredText and Python by tab stops
// of 8 (docutils' and Python's own: a block's indentation that mixes tabs
// and spaces keeps its depth), reStructuredText's columns counted in
// characters as docutils counts them; Kconfig by tab stops of 8 (kconfig
// counts a tab so, and a help text's indentation ends it); any other by
// `rule`, whose lines are kept in each case.
ExpansionRule FormatRule(Language language, const ExpansionRule& rule);

// Whether a conversion keeps the tabs that are data by the file's language
// (the command line's default), or converts every tab (the window's rule,
// and the command line's --every-tab).
enum class DataTabs { Converted, Kept };

}  // namespace blankfill
