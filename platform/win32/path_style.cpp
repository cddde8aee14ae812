#include "platform/path_style.h"

#include <windows.h>

namespace platform {
namespace {
bool IsAnsiLeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != FALSE; }
}  // namespace

std::string_view PathDelimiters() { return "\\:"; }

LeadByteTest PathLeadByteTest() { return IsAnsiLeadByte; }

}  // namespace platform
