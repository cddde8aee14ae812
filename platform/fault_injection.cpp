#include "platform/fault_injection.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace platform {
namespace {
// Counted from several threads at once (a walk beside a batch, a check's
// readers): atomic, so that the count stays whole. Arming is for a test
// that runs one thread.
std::atomic<std::int64_t> armed = 0;
std::string armedName;
std::atomic<std::int64_t> count = 0;
std::atomic<std::int64_t> namedCount = 0;
std::error_code armedError;
std::function<void(const Operation&)> observer;
}  // namespace

void FailAt(std::int64_t n, std::string_view what, std::error_code error) {
  armed = n;
  armedName = what;
  // EIO in the generic category reads the same on every system.
  armedError = error ? error : std::make_error_code(std::errc::io_error);
  count = 0;
  namedCount = 0;
}

std::int64_t OperationCount() { return count; }

std::error_code CheckFault(const char* what) {
  const std::int64_t counted = ++count;
  if (armed == 0) return {};
  const std::int64_t seen = armedName.empty() ? counted : (armedName == what ? ++namedCount : 0);
  if (seen == armed) return armedError;
  return {};
}

void SetOperationObserver(std::function<void(const Operation&)> next) {
  observer = std::move(next);
}

void Observe(const Operation& operation) {
  if (observer) observer(operation);
}

}  // namespace platform
