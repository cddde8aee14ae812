#include "ui/common/text_rules.h"

#include "platform/path_style.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide_path.h"
#else
#include <climits>
#include <clocale>
#include <cwchar>
#include <cwctype>
#endif

namespace blankfill {
namespace {

// Where the file name begins: after the last delimiter of the system's
// ("\", "/" and ":" on Windows) that is not the trail byte of a
// double-byte character.
std::size_t FileNameStart(std::string_view path) {
  std::string_view delimiters = platform::PathDelimiters();
  const platform::LeadByteTest leadByte = platform::PathLeadByteTest();
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (leadByte != nullptr && leadByte(byte)) {
      ++i;  // its trail byte is never a delimiter
    } else if (delimiters.find(path[i]) != std::string_view::npos) {
      start = i + 1;
    }
  }
  return start;
}

#ifdef _WIN32
// The system's own lower case, as its file names use it, on UTF-16; text
// that is no UTF-8 is kept as it is.
std::string LowerCase(const std::string& text) {
  std::wstring wide;
  if (text.empty() || platform::win32::ToWide(text, wide)) return text;
  CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  std::string lower;
  if (platform::win32::ToUtf8(wide, lower)) return text;
  return lower;
}
#else
// Each UTF-8 character in lower case; bytes that are no valid UTF-8 are
// kept as they are.
std::string LowerCase(const std::string& text) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) return text;
  const locale_t previous = uselocale(utf8);
  std::string lower;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
    if (length == 0 || length > text.size() - i) {
      lower += text[i++];
      state = std::mbstate_t{};
      continue;
    }
    char out[MB_LEN_MAX];
    std::mbstate_t outState{};
    const std::size_t written = std::wcrtomb(out, static_cast<wchar_t>(std::towlower(wide)), &outState);
    if (written == static_cast<std::size_t>(-1)) {
      lower.append(text, i, length);
    } else {
      lower.append(out, written);
    }
    i += length;
  }
  uselocale(previous);
  return lower;
}
#endif

// The bytes of the first UTF-8 character of `text`.
std::size_t FirstCharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (byte >= 0xC0) {
    while (length < text.size() && length < 4 &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
      ++length;
  }
  return length;
}

}  // namespace

std::string ApplicationTitle(std::string_view programPath) {
  std::string_view name = programPath.substr(FileNameStart(programPath));
  name = name.substr(0, name.find('.'));
  const std::size_t first = FirstCharacterLength(name);
  return std::string(name.substr(0, first)) + LowerCase(std::string(name.substr(first)));
}

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

}  // namespace blankfill
