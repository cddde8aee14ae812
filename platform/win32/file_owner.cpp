/*
 * Reads a file's owner as the text of its security identifier (SID), compares it with the running
 * process and turns it into a name to show. GetFileOwner opens the path and leaves the query to
 * OwnerOfHandle, which also serves handles already open. An empty id means that the file has no
 * owner: IsRunningUser then answers false and OwnerName says so in words.
 */
#include "platform/file_owner.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/folder_handle.h"
#include "platform/win32/win32_util.h"

namespace platform {
namespace win32 {
namespace {

// The string form of `sid` ("S-1-5-21-..."), or an empty string.
std::string SidText(PSID sid) {
  LPSTR text = nullptr;
  if (sid == nullptr || ::ConvertSidToStringSidA(sid, &text) == 0) return {};
  std::string out = text;
  ::LocalFree(text);
  return out;
}

// One class of the process token's information, in a buffer of its size;
// empty on failure.
std::vector<std::byte> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  // The first call has no buffer and is expected to fail; it is made for the size it leaves
  // behind.
  DWORD size = 0;
  (void)::GetTokenInformation(token, what, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<std::byte> buffer(size);
  if (::GetTokenInformation(token, what, buffer.data(), size, &size) == 0) return {};
  return buffer;
}

}  // namespace

std::error_code OwnerOfHandle(HANDLE handle, FileOwner& out) {
  if (auto fault = CheckFault("GetSecurityInfo")) return fault;
  // This will point into the descriptor, not to memory of its own, so the text must be made before
  // the descriptor is freed.
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                         &owner, nullptr, nullptr, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) return {static_cast<int>(result), std::system_category()};
  // No owner at all: a file system that keeps none.
  FileOwner found{owner != nullptr ? SidText(owner) : std::string()};
  ::LocalFree(descriptor);
  if (owner != nullptr && found.id.empty()) return LastError();
  out = std::move(found);
  return {};
}

}  // namespace win32

std::error_code GetFileOwner(const FilePlace& place, FileOwner& out) {
  const std::string& path = place.shown;
  if (auto fault = CheckFault("CreateFileW")) return fault;
  std::wstring wide;
  if (auto error = win32::SystemPath(path, wide)) return error;
  // READ_CONTROL is enough to read the owner, without access to the data. Backup semantics let the
  // call open a folder too.
  win32::Handle handle(::CreateFileW(wide.c_str(), READ_CONTROL,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsValid()) return win32::LastError();
  return win32::OwnerOfHandle(handle.get(), out);
}

bool IsRunningUser(const FileOwner& owner) {
  if (owner.id.empty()) return false;
  HANDLE opened = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened) == 0) return false;
  const win32::Handle token(opened);
  // The SID in the result points into this buffer, which must live until the comparison is done.
  const auto user = win32::TokenInformation(token.get(), TokenUser);
  if (!user.empty() &&
      win32::SidText(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid) == owner.id)
    return true;
  // New files get the token's default owner, which may differ from its user: for an elevated
  // administrator it can be the Administrators group.
  const auto byDefault = win32::TokenInformation(token.get(), TokenOwner);
  return !byDefault.empty() &&
         win32::SidText(reinterpret_cast<const TOKEN_OWNER*>(byDefault.data())->Owner) == owner.id;
}

std::string OwnerName(const FileOwner& owner) {
  if (owner.id.empty()) return "no owner";
  PSID sid = nullptr;
  if (::ConvertStringSidToSidA(owner.id.c_str(), &sid) == 0) return owner.id;
  // In UTF-16, then UTF-8 as every text of the program: a user's name may
  // be beyond the ANSI code page.
  wchar_t name[256];
  wchar_t domain[256];
  // Sizes count characters, including the terminator. A longer name makes the lookup fail, and the
  // SID text is returned instead.
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use;
  const bool known =
      ::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use) != 0;
  ::LocalFree(sid);
  if (!known || name[0] == L'\0') return owner.id;
  const std::string user = win32::ToUtf8ForDisplay(name);
  // "BUILTIN" and "Administrators" give "BUILTIN\Administrators"; an account without a domain
  // gives its name alone.
  return domain[0] == L'\0' ? user : win32::ToUtf8ForDisplay(domain) + "\\" + user;
}

}  // namespace platform
