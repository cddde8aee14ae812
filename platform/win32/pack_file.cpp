#include "platform/pack_file.h"

#include <utility>

// Windows makes no file without a name that can be named later, and its
// batch converts file by file (batch_job.h): every call but Close fails.
namespace platform {

namespace {
std::error_code NotHere() { return std::make_error_code(std::errc::not_supported); }
}  // namespace

PackFile::~PackFile() = default;
PackFile::PackFile(PackFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)) {}
PackFile& PackFile::operator=(PackFile&& other) noexcept {
  fd_ = std::exchange(other.fd_, -1);
  folder_ = std::move(other.folder_);
  return *this;
}
std::error_code PackFile::Create(const FolderRef&) { return NotHere(); }
std::error_code PackFile::Read(std::int64_t, std::span<std::byte>, std::size_t& count) const {
  count = 0;
  return NotHere();
}
std::error_code PackFile::Write(std::int64_t, std::span<const std::byte>) { return NotHere(); }
std::error_code PackFile::CopyIn(const FilePlace&, std::int64_t, std::int64_t, FileStatus&,
                                 const FileLock*) {
  return NotHere();
}
std::error_code PackFile::SetModeAndTime(std::uint32_t, FileTime) { return NotHere(); }
std::error_code PackFile::Flush() { return NotHere(); }
void PackFile::StartWriteBack() {}
std::error_code PackFile::Link(const FilePlace&) { return NotHere(); }
std::error_code PackFile::Status(FileStatus&) const { return NotHere(); }
void PackFile::Close() { fd_ = -1; }

}  // namespace platform
