/*
 * Backs CopyError with an error category, so that a refused copy travels as a std::error_code.
 */
#include "platform/file_copy.h"

namespace platform {
namespace {

class CopyErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "copy"; }
  std::string message(int) const override { return "the file changed while it was copied"; }
};

}  // namespace

const std::error_category& CopyCategory() {
  // One instance for the whole process, since categories compare by address.
  static const CopyErrorCategory category;
  return category;
}

}  // namespace platform
