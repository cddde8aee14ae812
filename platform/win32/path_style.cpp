#include "platform/path_style.h"

namespace platform {

// Windows takes "/" for "\\" everywhere, as FolderOf does.
std::string_view PathDelimiters() { return "\\/:"; }

// Paths are UTF-8 here too (platform/win32/wide_path.h): no byte of a
// character beyond ASCII is a delimiter, and none needs skipping.
LeadByteTest PathLeadByteTest() { return nullptr; }

bool NamesIgnoreCase() { return true; }

}  // namespace platform
