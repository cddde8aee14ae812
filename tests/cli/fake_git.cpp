// A stand-in for git.exe in the Windows walk's test: answers
//   git -C FOLDER rev-parse --is-inside-work-tree   with "true"
//   git -C FOLDER check-ignore -q .                  with status 1: not ignored
//   git -C FOLDER ... ls-files -z ...                with the names in FOLDER\listed.txt,
//                                                    one a line, each ended by a NUL
// and keeps the arguments it was given, one a line in UTF-8, in
// FOLDER\arguments.txt, for the test to see them as they arrived.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string Utf8(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count < 4 || std::wstring(arguments[1]) != L"-C") return 128;
  const std::wstring folder = arguments[2];
  {
    std::string lines;
    for (int i = 1; i < count; ++i) lines += Utf8(arguments[i]) + "\n";
    HANDLE file = ::CreateFileW((folder + L"\\arguments.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 128;
    DWORD written = 0;
    ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    ::CloseHandle(file);
  }
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (std::wstring(arguments[3]) == L"rev-parse") {
    ::WriteFile(out, "true\n", 5, &written, nullptr);
    return 0;
  }
  if (std::wstring(arguments[3]) == L"check-ignore") return 1;
  HANDLE file = ::CreateFileW((folder + L"\\listed.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 128;
  std::string listed(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(file, listed.data(), static_cast<DWORD>(listed.size()), &got, nullptr);
  ::CloseHandle(file);
  listed.resize(got);
  for (char& c : listed)
    if (c == '\n') c = '\0';
  ::WriteFile(out, listed.data(), static_cast<DWORD>(listed.size()), &written, nullptr);
  return 0;
}
