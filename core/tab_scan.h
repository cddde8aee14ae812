#pragma once

// Whether a file holds anything to convert, read without changing it: the
// test that keeps a file without a tab from being backed up, rewritten or
// touched in its times, and what a check of a tree reports.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/encoding.h"
#include "core/rule/language.h"
#include "core/rule/tab_lexer.h"
#include "platform/file_lock.h"
#include "platform/folder_handle.h"

namespace blankfill {

// Whether `text`, the code units of `encoding` from a unit's start, holds a
// tab: a byte 9 for Bytes and Utf8, a unit U+0009 in UTF-16 and UTF-32 (a
// byte 9 inside another unit is none). A final incomplete unit is no tab.
bool HoldsTab(Encoding encoding, std::span<const std::byte> text);

// What a file's content says before anything of it is converted.
struct TabScan {
  Encoding encoding = Encoding::Bytes;  // by its mark (EncodingOf)
  bool looksBinary = false;             // LooksBinary over its first bytes
  // HoldsTab over all of it, in its encoding; where data tabs are kept, a
  // tab that is layout (a file of a lexed language in UTF-16 or UTF-32
  // holds none: its tabs all stay).
  bool holdsTab = false;
  Language language = Language::None;  // where data tabs are kept: LanguageOf
  // The data tabs found (all of them when the scan read the whole file), and
  // the first, with its line (from 1); not those that stay only for lying
  // outside the lines asked for.
  std::uint64_t dataTabs = 0;
  std::optional<DataTab> firstData;
  std::uint64_t firstDataLine = 0;
};

// Reads the regular file at `place` (ByteFile::OpenForReading: a read-only
// file too, and its last-access time kept where the system allows) up to
// its first tab (with `tabs` Kept, its first tab of layout), or whole when
// it holds none or `whole` says so, and fills `scan`. Nothing of the file
// is written. Fails as the open or a read fails; `scan` is then as it was.
// Where `locked` is given and its lock held, the file is read through it
// (FileLock::ReadAt), up to the size it had when it was locked, and not
// opened again.
struct LockedFile {
  const platform::FileLock* lock = nullptr;
  std::int64_t size = 0;  // as it was locked
};
// Where `lines` is not empty (ExpansionRule::lines), only a tab on those
// lines counts as one to convert; the lexer still reads from the start.
std::error_code ScanFile(const platform::FilePlace& place, TabScan& scan,
                         DataTabs tabs = DataTabs::Converted, bool whole = false,
                         LockedFile locked = {}, const std::vector<LineRange>& lines = {});

}  // namespace blankfill
