#pragma once

// A text fed to a TabExpander in pieces, as a pass feeds it its blocks.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/expansion_rule.h"

namespace blankfill::testing {

// Feeds `text` to a TabExpander by `rule` in pieces that end at `cuts`,
// each with exactly the room the expander asks for (Room) and guard bytes
// after it, which must stay as they were; gives what it wrote, and the
// encoding it decided on in `decided`. With a `language`, the tabs that
// are data in it stay.
inline std::string ExpandInPieces(const ExpansionRule& rule, const std::string& text,
                                  const std::vector<std::size_t>& cuts,
                                  Encoding* decided = nullptr, Language language = Language::None) {
  const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
  TabExpander expander(rule, language == Language::None ? DataTabs::Converted : DataTabs::Kept);
  expander.SetLanguage(language);
  std::string out;
  std::size_t from = 0;
  const auto piece = [&](std::size_t size, bool last) {
    const std::size_t room = expander.Room(last ? 0 : size);
    std::vector<std::byte> buffer(room + 32, std::byte{0xA5});
    const std::size_t n = last ? expander.Finish(buffer.data())
                               : expander.Expand(bytes.subspan(from, size), buffer.data());
    for (std::size_t i = room; i < buffer.size(); ++i)
      if (buffer[i] != std::byte{0xA5}) ADD_FAILURE() << "wrote past its room, at " << i;
    out.append(reinterpret_cast<const char*>(buffer.data()), n);
    from += last ? 0 : size;
  };
  for (std::size_t cut : cuts) piece(cut - from, false);
  piece(text.size() - from, false);
  piece(0, true);
  if (decided != nullptr) *decided = expander.encoding();
  return out;
}

}  // namespace blankfill::testing
