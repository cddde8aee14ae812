#include "platform/fault_injection.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
namespace {
// The batch calls the layer from several threads at once: the count is
// atomic, and an armed fault or an observer is asked under one lock, so that
// what a test records is one order of the operations.
std::mutex lock;
std::atomic<std::int64_t> armed = 0;
std::string armedName;
std::atomic<std::int64_t> count = 0;
std::int64_t namedCount = 0;
std::error_code armedError;
std::atomic<bool> observed = false;
std::function<void(const Operation&)> observer;
}  // namespace

void FailAt(std::int64_t n, std::string_view what, std::error_code error) {
  const std::lock_guard held(lock);
  armed = n;
  armedName = what;
  // EIO in the generic category reads the same on every system.
  armedError = error ? error : std::make_error_code(std::errc::io_error);
  count = 0;
  namedCount = 0;
}

std::int64_t OperationCount() { return count; }

std::error_code CheckFault(const char* what) {
  if (armed.load(std::memory_order_relaxed) == 0) {
    count.fetch_add(1, std::memory_order_relaxed);
    return {};
  }
  const std::lock_guard held(lock);
  const std::int64_t now = ++count;
  const std::int64_t seen = armedName.empty() ? now : (armedName == what ? ++namedCount : 0);
  if (seen == armed) return armedError;
  return {};
}

void SetOperationObserver(std::function<void(const Operation&)> next) {
  const std::lock_guard held(lock);
  observer = std::move(next);
  observed = static_cast<bool>(observer);
}

void Observe(const Operation& operation) {
  if (!observed.load(std::memory_order_acquire)) return;
  const std::lock_guard held(lock);
  if (observer) observer(operation);
}

}  // namespace platform
