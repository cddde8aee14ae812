#pragma once

// Small files written whole: a file appears with all its content or not at
// all, even across a crash or a power loss.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_owner.h"
#include "platform/folder.h"

namespace platform {

// Makes `content` the whole content of the file at `place`, durably: writes
// it to `temp` (made, or cut if it is there, with permissions 0644 less
// the process's mask; on Windows removed if it is there and made anew, with
// normal attributes; a symbolic link there is never followed), flushes it,
// renames it over `path` and flushes their folder (on Windows: moves it
// with MoveFileExW, written through). Both places lie in the same folder,
// held open. Once this returns, `place` holds `content` on disk. After a crash
// at any point, `path` is either as it was before (absent, or its earlier
// content) or holds all of `content`; `tempPath` may be left behind, and
// the next call replaces it. On failure `tempPath` is removed.
std::error_code WriteSmallFile(const FilePlace& place, const FilePlace& temp,
                               std::string_view content);

// The first half of WriteSmallFile, for a caller that writes many files and
// makes them durable together (file_system.h): writes `content` to
// `tempPath` as WriteSmallFile does and leaves it there, in `staged` with
// `path`, for PlaceStaged (folder.h). Not flushed on POSIX; flushed on
// Windows, as WriteSmallFile does. On failure `tempPath` is removed.
std::error_code StageSmallFile(const FilePlace& place, const FilePlace& temp,
                               std::string_view content, StagedFile& staged);

// Reads the whole of the regular file at `place` into `out`, and, when
// `owner` is given, sets it to the owner of the file read (file_owner.h),
// from the same handle. A file of more than `limit` bytes fails with EFBIG.
// A missing file fails with ENOENT. A symbolic link at `path` is never
// followed, whatever it leads to: it fails with ELOOP (on Windows any
// reparse point at `path`, a junction too). `out` and `owner` are set only
// on success.
std::error_code ReadSmallFile(const FilePlace& place, std::size_t limit, std::string& out,
                              FileOwner* owner = nullptr);

}  // namespace platform
