/*
 * Sets the path rules: slash alone delimits, and case matters.
 */
#include "platform/path_style.h"

namespace platform {

std::string_view PathDelimiters() { return "/"; }

LeadByteTest PathLeadByteTest() { return nullptr; }

bool NamesIgnoreCase() { return false; }

}  // namespace platform
