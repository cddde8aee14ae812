/*
 * Backs LockError with its error category and hands a held lock from one FileLock to another.
 */
#include "platform/file_lock.h"

#include <utility>

namespace platform {
namespace {

class LockErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "lock"; }
  std::string message(int) const override { return "someone else holds the file's lock"; }
};

}  // namespace

const std::error_category& LockCategory() {
  static const LockErrorCategory category;
  return category;
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // Without this test a self-move would release the held lock.
  if (this != &other) {
    // Releases this object's own lock before its handle is overwritten.
    Unlock();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

}  // namespace platform
