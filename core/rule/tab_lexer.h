#pragma once

// Which tabs of a text are data, by its language: a tab inside a string, a
// character or raw-string literal, a template, a shell quote or parameter
// expansion, after a shell backslash, in a here-document or a regular
// expression is part of what the program says and keeps its byte; every
// other tab (indentation, alignment, between tokens, in a comment) is
// layout. The lexer knows only what it
// needs for that: where literals, comments and here-documents begin and
// end, not a grammar. Where it cannot tell (an unterminated literal, a
// here-document whose end is not found, syntax it does not know), it keeps:
// from there on every tab of the text is kept (DataReason::Unknown).
//
// The text comes in pieces of any size, as a pass reads it; the lexer's
// state (a quote, an escape, a delimiter half read) carries across them. It
// reads bytes (UTF-8 and the like): every delimiter it looks for is ASCII.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/rule/language.h"

namespace blankfill {

// Why a tab is data.
enum class DataReason : std::uint8_t {
  String,        // inside a string or character literal
  RawString,     // inside a raw string (C++ R"(...)", Rust r#"..."#, Go `...`, C# @"...")
  Template,      // inside a JavaScript template literal
  JsxText,       // amid a line of JSX text (<p>a<TAB>b</p>), which JSX keeps
  Quote,         // inside a shell quote ('...', "...", $'...')
  Backslash,     // right after a shell backslash
  Expansion,     // inside a shell parameter expansion's pattern or word (${x%%<TAB>*}, ${v:-<TAB>})
  HereDocument,  // inside a here-document's body, its closing line's indentation included
  Regex,         // inside a regular-expression literal
  CodeBlock,     // inside a Markdown code block, or a POD verbatim paragraph
  Preformatted,  // inside HTML's <pre> or <textarea> around PHP's code
  ExampleOutput, // in a Go example's expected output (// Output: and the comment lines after it)
  Make,          // in a file that make runs ("#!/usr/bin/make -f"): every tab is syntax
  DataSection,   // after Perl's or Ruby's __END__ (or __DATA__): the script's data
  Format,        // in a Perl format's picture lines
  Attribute,     // inside an HTML or XML attribute's value, or a declaration's quoted part
  MarkupComment, // inside an HTML or XML comment or processing instruction, kept as written
  CData,         // inside an XML CDATA section
  Script,        // inside HTML's <script> or <style>
  ElementText,   // in an XML element's text: after text on its line, or where xml:space="preserve"
  HelpText,      // inside a Kconfig help text, after a line's first word
  Unknown,       // after what the lexer cannot tell: every tab from there on
  Unchanged,     // on a line the pass leaves as it is: its rule converts some lines only
};

// The reason in words, for messages: "inside a string", "after a backslash"...
std::string_view ReasonWords(DataReason reason);

struct DataTab {
  std::uint64_t offset;  // from the text's start
  DataReason reason;
};

// Whether the language has a lexer: false for None, Markdown's neighbour
// reStructuredText, and any language whose tabs are all layout.
bool HasLexer(Language language);

class TabLexer {
 public:
  // The most bytes fed and not yet classified: what a caller must hold back.
  static constexpr std::size_t kMostLag = 80;

  explicit TabLexer(Language language);
  ~TabLexer();
  TabLexer(const TabLexer& other);
  TabLexer& operator=(const TabLexer& other);
  TabLexer(TabLexer&&) noexcept;
  TabLexer& operator=(TabLexer&&) noexcept;

  // Reads the text's next bytes. Appends to `data` each data tab among the
  // bytes classified, in order, and gives how many bytes of the text are
  // classified so far: all fed but at most kMostLag, whose tabs are
  // classified by a later Feed or by Finish.
  std::uint64_t Feed(std::span<const std::byte> in, std::vector<DataTab>& data);

  // Ends the text: classifies what is left, the text's end taken as it is
  // (a literal still open keeps its tabs). Gives the text's size.
  std::uint64_t Finish(std::vector<DataTab>& data);

  // Whether the lexer has given up (every tab from some point on is data).
  bool GaveUp() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The data tabs of a whole text, by the lexer: for tests and the check.
std::vector<DataTab> DataTabsOf(Language language, std::string_view text);

}  // namespace blankfill
