#pragma once

// Whether a file holds anything to convert, read without changing it: the
// test that keeps a file without a tab from being backed up, rewritten or
// touched in its times, and what a check of a tree reports.

#include <span>
#include <string>
#include <system_error>

#include "core/encoding.h"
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
  bool holdsTab = false;                // HoldsTab over all of it, in its encoding
};

// Reads the regular file at `place` (ByteFile::OpenForReading: a read-only
// file too, and its last-access time kept where the system allows) up to
// its first tab, or whole when it holds none, and fills `scan`. Nothing of
// the file is written. Fails as the open or a read fails; `scan` is then
// as it was.
std::error_code ScanFile(const platform::FilePlace& place, TabScan& scan);

}  // namespace blankfill
