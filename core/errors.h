#pragma once

// The errors the core raises. Their messages are meant for the user: each
// names what failed, the paths involved and the system's reason.

#include <stdexcept>
#include <string>
#include <string_view>

namespace blankfill {

// An operation that the object's state does not allow, such as a progress
// range whose maximum lies below its minimum.
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be backed up, read or written, or was refused.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<className> property out of range": what a progress display raises for a
// maximum below its minimum.
inline EInvalidOperation PropertyOutOfRange(std::string_view className) {
  return EInvalidOperation(std::string(className) + " property out of range");
}

}  // namespace blankfill
