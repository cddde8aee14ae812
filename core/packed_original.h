#pragma once

// The originals that a batch record holds (pass_record.h), compressed.
//
// Where no backup is kept, a batch writes each file's original into its
// batch record before it rewrites the file in place, so every byte of a
// tree reaches the disk twice; on a large tree the disk is what the batch
// waits for. Source text shrinks to a fourth or less under a fast
// compressor, so each original is packed as one zstd frame that carries a
// checksum of its content: an original that did not reach the disk whole is
// told by its checksum, and never restored. An original that would not
// shrink is packed as it is.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_lock.h"
#include "platform/file_status.h"
#include "platform/pack_file.h"

namespace blankfill {

// Whether this build packs originals compressed; where it does not
// (Windows, which makes no batch records), it reads no compressed one
// either.
bool CompressedPackingAvailable();

// How an original lies in its batch record.
struct PackedOriginal {
  std::int64_t length = 0;  // the bytes it takes there
  bool compressed = false;  // a frame, or the original as it is
};

// Packs the file that `lock` holds into `pack` at `offset`, read through
// the lock at one instant: compressed, or as it is where that is no
// smaller. `copied` is the file's status as packing began; a file whose
// status changed before it ended fails with CopyError::SourceChanged (and
// what was written at `offset` means nothing), and one larger than `limit`
// bytes fails with EFBIG, nothing of it written. Needs a lock that is held
// (FileLock::Held) and CompressedPackingAvailable().
std::error_code PackLockedFile(platform::PackFile& pack, std::int64_t offset, std::int64_t limit,
                               const platform::FileLock& lock, platform::FileStatus& copied,
                               PackedOriginal& packed);

// The original of `size` bytes that `frame` holds, into `out`. Fails with
// errc::bad_message when `frame` is not exactly one whole frame of that
// content, its checksum matching; with errc::not_supported where this build
// packs nothing compressed.
std::error_code UnpackOriginal(std::string_view frame, std::int64_t size, std::string& out);
// The same into `out`, whose size is that of the content.
std::error_code UnpackOriginal(std::string_view frame, std::span<std::byte> out);

// Why an original could not be read back, for a message: UnpackOriginal's
// errc::bad_message in words, any other error as the system says it.
std::string UnpackFailure(std::error_code error);

}  // namespace blankfill
