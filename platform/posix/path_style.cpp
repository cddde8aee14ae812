#include "platform/path_style.h"

namespace platform {

std::string_view PathDelimiters() { return "/"; }

LeadByteTest PathLeadByteTest() { return nullptr; }

}  // namespace platform
