#include "core/rule/tab_classifier.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace blankfill {

std::string_view LiteralOpeners(Language language) {
  switch (language) {
    // Quotes open every literal of these, raw strings, text blocks,
    // verbatim and interpolated strings, character literals and Rust's
    // lifetimes included; their comments hold no data.
    case Language::C:
    case Language::Java:
    case Language::CSharp:
    case Language::Rust:
    case Language::Python:
      return "\"'";
    // Go's raw strings, and its examples' // Output: comments.
    case Language::Go:
      return "\"'`/";
    // Templates, regular expressions (and a division, whose line keeps its
    // tabs), JSX.
    case Language::JavaScript:
      return "\"'`/<";
    // Long brackets.
    case Language::Lua:
      return "\"'[";
    // Identifiers in backquotes, dollar quotes.
    case Language::Sql:
      return "\"'`$";
    // Quotes, a backslash, expansions and substitutions, here-documents.
    case Language::Shell:
      return "'\"\\`$<";
    default:
      return {};
  }
}

bool HoldsAnyOf(std::span<const std::byte> text, std::string_view bytes) {
  if (text.empty() || bytes.empty()) return false;
  // A few bytes: a memchr each, which runs many bytes a step.
  if (bytes.size() <= 4) {
    for (const char c : bytes)
      if (std::memchr(text.data(), static_cast<unsigned char>(c), text.size()) != nullptr) return true;
    return false;
  }
  std::array<bool, 256> in{};
  for (const char c : bytes) in[static_cast<unsigned char>(c)] = true;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) any |= in[p[i]];
  return any;
}

TabClassifier::TabClassifier(Language language, DataTabs tabs, std::vector<LineRange> lines)
    : language_(language), lines_(std::move(lines)) {
  lexes_ = tabs == DataTabs::Kept && HasLexer(language);
  if (!lexes_) return;
  openers_ = LiteralOpeners(language);
  if (openers_.empty()) lexer_.emplace(language);
}

void TabClassifier::Wake(std::vector<DataTab>& data) {
  lexer_.emplace(language_);
  // What was held has no data tab below what was told classified of it
  // (the lexer's answer on a text without an opener is none), so what
  // the lexer finds there is what comes after.
  if (!held_.empty()) lexer_->Feed(held_, data);
  held_.clear();
  held_.shrink_to_fit();
}

std::uint64_t TabClassifier::LexFeed(std::span<const std::byte> in, std::vector<DataTab>& data) {
  if (!lexer_) {
    if (held_.size() + in.size() <= kMostHeld && !HoldsAnyOf(in, openers_)) {
      held_.insert(held_.end(), in.begin(), in.end());
      // As the lexer would: all but what a later byte may yet decide.
      return held_.size() - std::min(held_.size(), kMostLag);
    }
    Wake(data);
  }
  return lexer_->Feed(in, data);
}

std::uint64_t TabClassifier::LexFinish(std::vector<DataTab>& data) {
  // A whole text without an opener: every tab layout.
  if (!lexer_) return held_.size();
  return lexer_->Finish(data);
}

std::uint64_t TabClassifier::Feed(std::span<const std::byte> in, std::vector<DataTab>& kept) {
  if (lines_.empty()) return lexes_ ? LexFeed(in, kept) : pendingAt_ += in.size();
  pending_.insert(pending_.end(), in.begin(), in.end());
  const std::uint64_t classified = lexes_ ? LexFeed(in, lexed_) : pendingAt_ + pending_.size();
  return Through(classified, kept);
}

std::uint64_t TabClassifier::Finish(std::vector<DataTab>& kept) {
  if (lines_.empty()) return lexes_ ? LexFinish(kept) : pendingAt_;
  const std::uint64_t classified = lexes_ ? LexFinish(lexed_) : pendingAt_ + pending_.size();
  return Through(classified, kept);
}

std::uint64_t TabClassifier::Through(std::uint64_t classified, std::vector<DataTab>& kept) {
  const std::size_t count = static_cast<std::size_t>(classified - pendingAt_);
  std::size_t next = 0;  // of lexed_
  for (std::size_t i = 0; i < count; ++i) {
    const std::byte byte = pending_[i];
    if (byte == std::byte{'\n'}) {
      ++line_;
      continue;
    }
    if (byte != std::byte{'\t'}) continue;
    const std::uint64_t offset = pendingAt_ + i;
    // The lexer's tabs come in order; one told twice is passed over.
    while (next < lexed_.size() && lexed_[next].offset < offset) ++next;
    const bool lexed = next < lexed_.size() && lexed_[next].offset == offset;
    while (range_ < lines_.size() && lines_[range_].last < line_) ++range_;
    if (range_ == lines_.size() || lines_[range_].first > line_)
      kept.push_back({offset, DataReason::Unchanged});
    else if (lexed)
      kept.push_back(lexed_[next]);
    if (lexed) ++next;
  }
  lexed_.erase(lexed_.begin(), lexed_.begin() + static_cast<std::ptrdiff_t>(next));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  pendingAt_ = classified;
  return classified;
}

}  // namespace blankfill
