#include "core/packed_original.h"

#include <memory>
#include <span>

#include "core/scratch_buffer.h"
#include "platform/file_copy.h"

#if BLANKFILL_HAVE_ZSTD
#include <zstd.h>
#endif

namespace blankfill {

std::string UnpackFailure(std::error_code error) {
  return error == std::errc::bad_message ? "it is damaged (its checksum does not match)"
                                         : error.message();
}

#if BLANKFILL_HAVE_ZSTD
namespace {

// zstd's fastest ordinary level: the batch packs while the disk writes the
// groups before, and source text already shrinks to a fourth or less at it.
constexpr int kLevel = 1;
// The window of each frame: 64 KiB, where the level's own would be up to
// the file's size. A context keeps tables sized by its window, one for each
// thread of a batch: at 64 KiB each keeps a third of a megabyte where a
// file of 256 KiB would grow it to more than half, and on source text the
// originals take half a percent more.
constexpr int kWindowLog = 16;

// Each thread's contexts, made once: a context keeps its tables from one
// file to the next, where making them anew would cost more than the
// compression of a small file.
struct Contexts {
  ZSTD_CCtx* compress = nullptr;
  ZSTD_DCtx* decompress = nullptr;
  ~Contexts() {
    ZSTD_freeCCtx(compress);
    ZSTD_freeDCtx(decompress);
  }
};
thread_local Contexts contexts;

ZSTD_CCtx* CompressContext() {
  if (contexts.compress == nullptr) {
    contexts.compress = ZSTD_createCCtx();
    if (contexts.compress == nullptr) throw std::bad_alloc();
    ZSTD_CCtx_setParameter(contexts.compress, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(contexts.compress, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(contexts.compress, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setParameter(contexts.compress, ZSTD_c_windowLog, kWindowLog);
  }
  return contexts.compress;
}

ZSTD_DCtx* DecompressContext() {
  if (contexts.decompress == nullptr) {
    contexts.decompress = ZSTD_createDCtx();
    if (contexts.decompress == nullptr) throw std::bad_alloc();
  }
  return contexts.decompress;
}

std::error_code Damaged() { return std::make_error_code(std::errc::bad_message); }

// Whether `frame` is exactly one frame (its magic number, then the header's
// descriptor, whose bit 2 says that a checksum of the content ends it) of
// `size` bytes of content, by its header.
bool IsOneFrameOf(std::string_view frame, unsigned long long size) {
  constexpr std::string_view kMagic = "\x28\xB5\x2F\xFD";
  return frame.size() >= 5 && frame.substr(0, 4) == kMagic &&
         (static_cast<unsigned char>(frame[4]) & 0x04) != 0 &&
         ZSTD_getFrameContentSize(frame.data(), frame.size()) == size &&
         ZSTD_findFrameCompressedSize(frame.data(), frame.size()) == frame.size();
}

}  // namespace

bool CompressedPackingAvailable() { return true; }

std::error_code PackLockedFile(platform::PackFile& pack, std::int64_t offset, std::int64_t limit,
                               const platform::FileLock& lock, platform::FileStatus& copied,
                               PackedOriginal& packed) {
  platform::FileStatus source;
  if (auto error = lock.Status(source)) return error;
  if (source.kind != platform::FileKind::Regular)
    return std::make_error_code(std::errc::invalid_argument);
  if (source.size > limit) return std::make_error_code(std::errc::file_too_large);
  const auto size = static_cast<std::size_t>(source.size);
  // Up to its size as it was locked: a file that has grown since, or
  // shrunk, is told by its status after.
  const ScratchBuffer content(ScratchUse::PackedContent, size);
  std::size_t count = 0;
  if (auto error = lock.ReadAt(0, content.bytes(), count)) return error;
  if (count != size) return platform::CopyError::SourceChanged;  // it shrank
  const ScratchBuffer frame(ScratchUse::PackedFrame, ZSTD_compressBound(size));
  const std::size_t made =
      ZSTD_compress2(CompressContext(), frame.data(), frame.size(), content.data(), count);
  if (ZSTD_isError(made)) return std::make_error_code(std::errc::not_enough_memory);
  packed.compressed = made < count;
  packed.length = static_cast<std::int64_t>(packed.compressed ? made : count);
  const std::span<const std::byte> bytes{packed.compressed ? frame.data() : content.data(),
                                         static_cast<std::size_t>(packed.length)};
  if (auto error = pack.Write(offset, bytes)) return error;
  // A file written to meanwhile was not read at one instant.
  platform::FileStatus after;
  if (auto error = lock.Status(after)) return error;
  if (!platform::UnchangedBetween(source, after))
    return platform::CopyError::SourceChanged;
  copied = source;
  return {};
}

std::error_code UnpackOriginal(std::string_view frame, std::span<std::byte> out) {
  if (!IsOneFrameOf(frame, out.size())) return Damaged();
  const std::size_t made =
      ZSTD_decompressDCtx(DecompressContext(), out.data(), out.size(), frame.data(), frame.size());
  if (ZSTD_isError(made) || made != out.size()) return Damaged();
  return {};
}

std::error_code UnpackOriginal(std::string_view frame, std::int64_t size, std::string& out) {
  // The size comes from a record on disk: nothing is made of it before the
  // frame's own header says the same.
  if (size < 0 || !IsOneFrameOf(frame, static_cast<unsigned long long>(size))) return Damaged();
  out.resize(static_cast<std::size_t>(size));
  return UnpackOriginal(frame, std::as_writable_bytes(std::span(out)));
}

#else

bool CompressedPackingAvailable() { return false; }

std::error_code PackLockedFile(platform::PackFile&, std::int64_t, std::int64_t,
                               const platform::FileLock&, platform::FileStatus&, PackedOriginal&) {
  return std::make_error_code(std::errc::not_supported);
}

std::error_code UnpackOriginal(std::string_view, std::span<std::byte>) {
  return std::make_error_code(std::errc::not_supported);
}

std::error_code UnpackOriginal(std::string_view, std::int64_t, std::string&) {
  return std::make_error_code(std::errc::not_supported);
}

#endif

}  // namespace blankfill
