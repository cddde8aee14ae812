#include "core/rule/tab_classifier.h"

#include <algorithm>
#include <utility>

namespace blankfill {

TabClassifier::TabClassifier(Language language, DataTabs tabs, std::vector<LineRange> lines)
    : lines_(std::move(lines)) {
  if (tabs == DataTabs::Kept && HasLexer(language)) lexer_.emplace(language);
}

std::uint64_t TabClassifier::Feed(std::span<const std::byte> in, std::vector<DataTab>& kept) {
  if (lines_.empty()) return lexer_ ? lexer_->Feed(in, kept) : pendingAt_ += in.size();
  pending_.insert(pending_.end(), in.begin(), in.end());
  const std::uint64_t classified = lexer_ ? lexer_->Feed(in, lexed_) : pendingAt_ + pending_.size();
  return Through(classified, kept);
}

std::uint64_t TabClassifier::Finish(std::vector<DataTab>& kept) {
  if (lines_.empty()) return lexer_ ? lexer_->Finish(kept) : pendingAt_;
  const std::uint64_t classified = lexer_ ? lexer_->Finish(lexed_) : pendingAt_ + pending_.size();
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
