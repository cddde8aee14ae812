/*
 * Converts strings between UTF-8, UTF-16 and the ANSI code page, and turns program paths into the
 * form the wide Windows calls take. Widen and Narrow do the UTF-8 work for both the strict
 * functions and the ones for display; the flags passed in decide whether bad input fails or is
 * replaced. SystemPath builds on ToWide and FullPath, in that order, and adds the prefix last,
 * since a prefixed path is no longer normalised by the system.
 */
#include "platform/win32/wide_path.h"

#include <windows.h>

#include <cerrno>

namespace platform::win32 {
namespace {

std::error_code IllegalSequence() { return {EILSEQ, std::generic_category()}; }

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  // substr shortens itself to what is there, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

std::wstring Widen(std::string_view utf8, DWORD flags, bool& ok) {
  ok = true;
  // The system call reports a length of 0 as a failure, so empty input is answered here as a
  // success.
  if (utf8.empty()) return {};
  // The first call only measures. As the length is passed explicitly, no terminator is counted:
  // the two bytes C3 A9 give a length of 1.
  const int length = ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) {
    ok = false;
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

std::string Narrow(std::wstring_view wide, DWORD flags, bool& ok) {
  ok = true;
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                           nullptr);
  if (length <= 0) {
    ok = false;
    return {};
  }
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                        length, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::error_code ToWide(std::string_view utf8, std::wstring& out) {
  bool ok = false;
  std::wstring wide = Widen(utf8, MB_ERR_INVALID_CHARS, ok);
  if (!ok) return IllegalSequence();
  out = std::move(wide);
  return {};
}

std::error_code ToUtf8(std::wstring_view wide, std::string& out) {
  bool ok = false;
  std::string utf8 = Narrow(wide, WC_ERR_INVALID_CHARS, ok);
  if (!ok) return IllegalSequence();
  out = std::move(utf8);
  return {};
}

std::error_code ToCodePage(std::wstring_view wide, std::string& out) {
  if (wide.empty()) {
    out.clear();
    return {};
  }
  const int count = static_cast<int>(wide.size());
  BOOL defaulted = FALSE;
  const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), count,
                                           nullptr, 0, nullptr, &defaulted);
  // A character without a counterpart still yields a positive length, so `defaulted` has to be
  // looked at as well.
  if (length <= 0 || defaulted) return IllegalSequence();
  std::string narrow(static_cast<std::size_t>(length), '\0');
  if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), count, narrow.data(), length,
                            nullptr, &defaulted) != length ||
      defaulted)
    return IllegalSequence();
  out = std::move(narrow);
  return {};
}

std::string ToUtf8ForDisplay(std::wstring_view wide) {
  bool ok = false;
  // `ok` is not looked at: with flags 0, bad input is replaced and does not fail.
  return Narrow(wide, 0, ok);
}

std::wstring ToWideForDisplay(std::string_view utf8) {
  bool ok = false;
  return Widen(utf8, 0, ok);
}

std::error_code FullPath(std::wstring_view path, std::wstring& out) {
  const std::wstring given(path);  // NUL-terminated for the call
  std::wstring full(given.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {static_cast<int>(::GetLastError()), std::system_category()};
    // On success the length leaves out the terminator; otherwise it is the size needed with it.
    // For "a.c" the buffer starts at 3 + 260 = 263: a result of 262 characters fits, while one of
    // 263 returns 264 and goes round again.
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size needed, its terminator included
  }
  out = std::move(full);
  return {};
}

std::error_code SystemPath(std::string_view path, std::wstring& out) {
  std::wstring wide;
  if (auto error = ToWide(path, wide)) return error;
  // Already in the system's own form: a "\\?\" or "\??\" path, which takes
  // no "." nor "/" and must not be rewritten, or a device.
  if (wide.empty() || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\??\\") ||
      StartsWith(wide, L"\\\\.\\")) {
    out = std::move(wide);
    return {};
  }
  std::wstring full;
  if (auto error = FullPath(wide, full)) return error;
  // Tested before the share case, as these also begin with two backslashes: "\\.\NUL" would
  // otherwise become "\\?\UNC\.\NUL".
  if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) {
    out = std::move(full);  // a device, such as "NUL"
  } else if (StartsWith(full, L"\\\\")) {
    // The two leading backslashes are dropped, since the prefix takes their place:
    // "\\server\share\a" becomes "\\?\UNC\server\share\a".
    out = L"\\\\?\\UNC\\" + full.substr(2);
  } else if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
    out = L"\\\\?\\" + full;
  } else {
    out = std::move(full);
  }
  return {};
}

}  // namespace platform::win32
