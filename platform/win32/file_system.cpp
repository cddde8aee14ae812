#include "platform/file_system.h"

#include <cerrno>
#include <utility>

namespace platform {

// Windows flushes a volume only for administrators (FlushFileBuffers on the
// volume's handle): the layer flushes each file instead.
bool FileSystemFlushAvailable() { return false; }

FileSystemFlush::~FileSystemFlush() = default;
FileSystemFlush::FileSystemFlush(FileSystemFlush&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}
FileSystemFlush& FileSystemFlush::operator=(FileSystemFlush&& other) noexcept {
  path_ = std::move(other.path_);
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

std::error_code FileSystemFlush::Open(const FolderHandle& /*folder*/) {
  return std::make_error_code(std::errc::function_not_supported);
}

std::error_code FileSystemFlush::Flush() {
  return std::make_error_code(std::errc::function_not_supported);
}

}  // namespace platform
