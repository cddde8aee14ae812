/*
 * Splits a text's tabs into data and layout as the text arrives in pieces. The constructor picks a
 * starting mode for the language. Each Feed then has Run lex as far as it can decide, appends the
 * data tabs it finds, and stores the undecided bytes in pending, which the next Feed puts before
 * its input. Finish must come last: it sets last, so that the steps stop waiting for more bytes,
 * and settles what is pending. At the end of each call, classified is the text offset at which
 * pending begins.
 */
#include "core/rule/tab_lexer.h"

#include <cstring>
#include <memory>

#include "core/rule/lexers/state.h"

namespace blankfill {

namespace lexers {

// Each family's lexer, by the language.
const Byte* LexState::Run(const Byte* p, const Byte* end) {
  if (language == Language::Shell) return RunShell(p, end);
  if (language == Language::Yaml) return RunYaml(p, end);
  if (language == Language::Markdown) return RunMarkdown(p, end);
  if (language == Language::CMake) return RunCMake(p, end);
  if (language == Language::Html || language == Language::Xml) return RunMarkup(p, end);
  if (language == Language::Pascal) return RunPascal(p, end);
  if (language == Language::Kconfig) return RunKconfig(p, end);
  if (language == Language::Lex) return RunLex(p, end);
  if (language == Language::Dockerfile) return RunDockerfile(p, end);
  // Every language not named above comes here, Make included, whose mode is GaveUp from the start.
  return RunGeneric(p, end);
}

}  // namespace lexers

using lexers::Byte;
using lexers::Mode;

std::string_view ReasonWords(DataReason reason) {
  switch (reason) {
    case DataReason::String: return "inside a string";
    case DataReason::RawString: return "inside a raw string";
    case DataReason::Template: return "inside a template literal";
    case DataReason::Quote: return "inside a quote";
    case DataReason::Backslash: return "after a backslash";
    case DataReason::Expansion: return "inside a parameter expansion";
    case DataReason::HereDocument: return "inside a here-document";
    case DataReason::Regex: return "inside a regular expression";
    case DataReason::CodeBlock: return "inside a code block";
    case DataReason::Preformatted: return "inside a <pre> or <textarea>";
    case DataReason::JsxText: return "inside JSX text";
    case DataReason::ExampleOutput: return "in an example's expected output";
    case DataReason::Make: return "its tabs are make syntax";
    case DataReason::DataSection: return "in the data after __END__";
    case DataReason::Format: return "inside a format";
    case DataReason::Attribute: return "inside an attribute's value";
    case DataReason::MarkupComment: return "inside a comment, kept as written";
    case DataReason::CData: return "inside a CDATA section";
    case DataReason::Script: return "inside a <script> or <style>";
    case DataReason::ElementText: return "inside an element's text";
    case DataReason::HelpText: return "inside a help text";
    case DataReason::Unknown: return "after what the lexer cannot read";
    case DataReason::Unchanged: return "on a line not to be converted";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new one lacks its words.
  return "";
}

// Any other language counts as having a lexer, Make too, though its lexer begins given up.
bool HasLexer(Language language) {
  return language != Language::None && language != Language::ReStructuredText;
}

TabLexer::TabLexer(Language language) : state_(std::make_unique<State>()) {
  // Language and profile are set before MakeSets, which takes no arguments and can only work from
  // the state.
  state_->language = language;
  state_->profile = lexers::ProfileOf(language);
  state_->MakeSets();
  state_->mode = language == Language::Shell ? Mode::ShellCode
                 : language == Language::Make ? Mode::GaveUp
                 : state_->profile.html      ? Mode::Html
                 : language == Language::Html || language == Language::Xml ? Mode::MarkupText
                                             : Mode::Code;
  if (!HasLexer(language)) state_->mode = Mode::Code;
  // Gives the tabs kept from the first byte on their own reason.
  if (language == Language::Make) state_->restReason = DataReason::Make;
}

// Defined here, where State is complete, as unique_ptr needs to delete it.
TabLexer::~TabLexer() = default;
// A deep copy: both lexers can go on from the same point independently. The copied out pointer
// does no harm, since Feed and Finish each set it anew.
TabLexer::TabLexer(const TabLexer& other) : state_(std::make_unique<State>(*other.state_)) {}
TabLexer& TabLexer::operator=(const TabLexer& other) {
  if (this != &other) state_ = std::make_unique<State>(*other.state_);
  return *this;
}
// The lexer moved from has a null state_, so it may only be destroyed or assigned to.
TabLexer::TabLexer(TabLexer&&) noexcept = default;
TabLexer& TabLexer::operator=(TabLexer&&) noexcept = default;

bool TabLexer::GaveUp() const { return state_->mode == Mode::GaveUp; }

std::uint64_t TabLexer::Feed(std::span<const std::byte> in, std::vector<DataTab>& data) {
  State& s = *state_;
  s.out = &data;
  s.last = false;
  const auto* bytes = reinterpret_cast<const Byte*>(in.data());
  std::size_t from = 0;  // where in `in` the lexer goes on
  if (!s.pending.empty()) {
    // What was held back, with enough of `in` behind it for any look ahead.
    const std::size_t joined = std::min(in.size(), 2 * kMostLag);
    std::vector<Byte> scratch(s.pending);
    scratch.insert(scratch.end(), bytes, bytes + joined);
    s.begin = scratch.data();
    // begin and base go together: the buffer's first byte lies at offset base in the text.
    s.base = s.classified;
    const Byte* stop = s.Run(scratch.data(), scratch.data() + scratch.size());
    const std::size_t used = static_cast<std::size_t>(stop - scratch.data());
    // Otherwise the run got past the held bytes with more of the input to come, and goes on in the
    // input itself, without copying the rest.
    if (joined == in.size() || used < s.pending.size()) {
      // All of `in` was in the scratch.
      s.classified += used;
      s.KeepTail(scratch.data(), used);
      s.pending.assign(scratch.begin() + static_cast<std::ptrdiff_t>(used), scratch.end());
      return s.classified;
    }
    s.KeepTail(s.pending.data(), s.pending.size());
    s.classified += s.pending.size();
    // With 10 bytes pending and 1000 fed, the scratch holds 170; if Run stops at 150, classified
    // grows by 10 and lexing resumes at byte 140 of the input, so no tab is told twice.
    from = used - s.pending.size();
    s.pending.clear();
  }
  s.begin = bytes;
  s.base = s.classified;
  const Byte* stop = s.Run(bytes + from, bytes + in.size());
  // Counted from the input's start, not from `from`, because classified has so far grown only by
  // the held bytes.
  const std::size_t used = static_cast<std::size_t>(stop - bytes);
  s.KeepTail(bytes, used);
  s.classified += used;
  s.pending.assign(stop, bytes + in.size());
  return s.classified;
}

std::uint64_t TabLexer::Finish(std::vector<DataTab>& data) {
  State& s = *state_;
  s.out = &data;
  s.last = true;
  s.begin = s.pending.data();
  s.base = s.classified;
  const Byte* p = s.pending.data();
  const Byte* const end = p + s.pending.size();
  // At the text's end every step can finish; one that still stops short
  // has nothing left to say of the bytes, whose tabs then stay.
  for (int rounds = 0; p < end && rounds < 1000; ++rounds) p = s.Run(p, end);
  for (; p < end; ++p)
    if (*p == '\t') s.Data(p, DataReason::Unknown);
  // Adds all of pending, however far Run got, so the result is the text's size.
  s.classified += s.pending.size();
  s.pending.clear();
  return s.classified;
}

std::vector<DataTab> DataTabsOf(Language language, std::string_view text) {
  std::vector<DataTab> data;
  if (!HasLexer(language)) return data;
  TabLexer lexer(language);
  lexer.Feed(std::as_bytes(std::span(text)), data);
  lexer.Finish(data);
  return data;
}

}  // namespace blankfill
