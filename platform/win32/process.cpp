/*
 * Runs another program with its standard output on a pipe and, if asked, its standard input on a
 * second one. Start finds the program, builds its handles, command line and environment, and
 * launches it; the caller then uses Write and CloseInput to feed it, Read until a count of zero,
 * and Wait for the exit code. The state is three handles, input_, pipe_ and process_, where -1
 * means not held. Wait closes both pipes before it waits, so output must be read first, and the
 * destructor waits too if nobody has.
 */
#include "platform/process.h"

#include <windows.h>

#include <cwchar>
#include <string_view>

#include "platform/win32/win32_util.h"

namespace platform {
namespace {

// The program's full path in the first folder of PATH that holds it, with
// ".exe" added to a name without an extension; empty when none does.
// CreateProcessW's own search is not used: it looks in the current folder
// first, and the current folder may be the tree being converted.
std::wstring FindOnPath(const std::string& program) {
  std::wstring name;
  if (win32::ToWide(program, name)) return {};
  // A name that carries a path is returned untested and without ".exe" added; if nothing is there,
  // CreateProcessW reports it.
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  if (name.find(L'.') == std::wstring::npos) name += L".exe";
  // Without a buffer the call returns the size with the closing zero, with one the length without
  // it: for "C:\a" first 5, then 4, which the resize trims to.
  const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::wstring_view folders = path;
  while (!folders.empty()) {
    const auto semicolon = folders.find(L';');
    std::wstring folder(folders.substr(0, semicolon));
    folders = semicolon == std::wstring_view::npos ? std::wstring_view{} : folders.substr(semicolon + 1);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    // Two semicolons in a row, or quotes around nothing, give an empty entry, on which back()
    // below must not be called.
    if (folder.empty()) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const std::wstring candidate = folder + name;
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return candidate;
  }
  return {};
}

HANDLE NullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

ChildOutput::~ChildOutput() {
  CloseInput();
  if (pipe_ != -1) ::CloseHandle(win32::AsHandle(pipe_));
  pipe_ = -1;
  if (process_ != -1) {
    int status = 0;
    (void)Wait(status);
  }
}

// The members are set only once the program runs, so a failed Start leaves them as they were.
// Until then readEnd and inputWriteEnd are plain handles that each error return has to close,
// while the win32::Handle objects close themselves.
std::error_code ChildOutput::Start(const std::string& program,
                                   const std::vector<std::string>& arguments, bool withInput,
                                   const std::vector<std::string>& environment) {
  const std::wstring found = FindOnPath(program);
  if (found.empty()) return win32::Errno(ENOENT);
  if (auto fault = CheckFault("CreateProcessW")) return fault;
  std::wstring line;
  if (auto error = win32::ToWide(WindowsCommandLine(program, arguments), line)) return error;

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return win32::LastError();
  // Closed when Start returns, which matters on success too: while this process kept a write end,
  // Read would never see the pipe break at the end of the output.
  win32::Handle writer(writeEnd);
  // Only the write end goes to the program.
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  // Its standard input: the null device, or the read end of a pipe of its
  // own whose write end stays here. A pipe of 64 KiB each way.
  HANDLE inputWriteEnd = nullptr;
  win32::Handle input;
  if (withInput) {
    HANDLE inputReadEnd = nullptr;
    if (!::CreatePipe(&inputReadEnd, &inputWriteEnd, &inherited, 1u << 16)) {
      // Taken before CloseHandle, which may change the last error.
      const std::error_code error = win32::LastError();
      ::CloseHandle(readEnd);
      return error;
    }
    ::SetHandleInformation(inputWriteEnd, HANDLE_FLAG_INHERIT, 0);
    input.Reset(inputReadEnd);
  } else {
    input.Reset(NullDevice(GENERIC_READ));
  }
  win32::Handle errors(NullDevice(GENERIC_WRITE));
  if (!input.IsValid() || !errors.IsValid()) {
    const std::error_code error = win32::LastError();
    ::CloseHandle(readEnd);
    if (inputWriteEnd != nullptr) ::CloseHandle(inputWriteEnd);
    return error;
  }
  // This program's environment with `environment` set over it, as the
  // block CreateProcessW takes: "NAME=VALUE" each ended by a zero, a zero
  // more at the end.
  std::wstring block;
  // With no settings the block stays empty and CreateProcessW gets a null pointer, which hands on
  // this process's environment unchanged.
  if (!environment.empty()) {
    std::vector<std::wstring> own;
    for (const std::string& setting : environment) {
      std::wstring wide;
      if (auto error = win32::ToWide(setting, wide)) {
        ::CloseHandle(readEnd);
        if (inputWriteEnd != nullptr) ::CloseHandle(inputWriteEnd);
        return error;
      }
      own.push_back(std::move(wide));
    }
    if (wchar_t* strings = ::GetEnvironmentStringsW()) {
      for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view setting = entry;
        bool replaced = false;
        for (const std::wstring& mine : own) {
          const auto equals = mine.find(L'=');
          // The comparison takes in the "=" and ignores case: "PATH=x" compares five characters,
          // so it replaces "Path=..." but leaves "PATHEXT=..." alone.
          if (setting.size() > equals && _wcsnicmp(setting.data(), mine.data(), equals + 1) == 0)
            replaced = true;
        }
        if (!replaced) block.append(setting).push_back(L'\0');
      }
      ::FreeEnvironmentStringsW(strings);
    }
    for (const std::wstring& mine : own) block.append(mine).push_back(L'\0');
    block.push_back(L'\0');
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = writer.get();
  startup.hStdError = errors.get();
  PROCESS_INFORMATION process{};
  // The program comes from `found`, so the name in the command line is not searched for. The line
  // is passed as a writable buffer because CreateProcessW may change it.
  if (!::CreateProcessW(found.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | (block.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT),
                        block.empty() ? nullptr : block.data(), nullptr, &startup, &process)) {
    const std::error_code error = win32::LastError();
    ::CloseHandle(readEnd);
    if (inputWriteEnd != nullptr) ::CloseHandle(inputWriteEnd);
    return error;
  }
  ::CloseHandle(process.hThread);
  pipe_ = reinterpret_cast<std::intptr_t>(readEnd);
  if (inputWriteEnd != nullptr) input_ = reinterpret_cast<std::intptr_t>(inputWriteEnd);
  process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  return {};
}

// Success with a count of zero for a non-empty buffer means the end of the output; a smaller count
// than asked for does not.
std::error_code ChildOutput::Read(std::span<char> buffer, std::size_t& count) {
  count = 0;
  if (pipe_ == -1) return win32::Errno(EBADF);
  DWORD got = 0;
  const DWORD want = buffer.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(buffer.size());
  if (!::ReadFile(win32::AsHandle(pipe_), buffer.data(), want, &got, nullptr)) {
    // The program closed its end: the end of its output.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return {};
    return win32::LastError();
  }
  count = got;
  return {};
}

// Returns once all bytes are in the pipe, and blocks while it is full. A program that is itself
// stuck on unread output stops reading, so large input needs its output drained meanwhile.
std::error_code ChildOutput::Write(std::span<const char> bytes) {
  if (input_ == -1) return win32::Errno(EBADF);
  while (!bytes.empty()) {
    DWORD put = 0;
    // The length is a DWORD, so larger spans go in pieces: 3 GiB takes at least three rounds.
    const DWORD want = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(win32::AsHandle(input_), bytes.data(), want, &put, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_NO_DATA)
        return win32::Errno(EPIPE);
      return win32::LastError();
    }
    bytes = bytes.subspan(put);
  }
  return {};
}

// Closing the write end is how the program sees the end of its input. Repeated calls do nothing.
void ChildOutput::CloseInput() {
  if (input_ != -1) ::CloseHandle(win32::AsHandle(input_));
  input_ = -1;
}

std::error_code ChildOutput::Wait(int& status) {
  if (process_ == -1) return win32::Errno(ECHILD);
  // Both pipes go before the wait: a program still reading gets the end of its input, and one
  // blocked on a full output pipe gets a write error, where either could otherwise hold up the
  // wait forever.
  CloseInput();
  if (pipe_ != -1) {
    ::CloseHandle(win32::AsHandle(pipe_));
    pipe_ = -1;
  }
  const HANDLE process = win32::AsHandle(process_);
  // Cleared before the outcome is known, so the handle is closed just once and a second Wait gives
  // ECHILD.
  process_ = -1;
  std::error_code error;
  DWORD code = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process, &code))
    error = win32::LastError();
  ::CloseHandle(process);
  // Exit codes above 0x7FFFFFFF turn negative: 0xC0000005 becomes -1073741819. On failure `status`
  // keeps its old value.
  if (!error) status = static_cast<int>(code);
  return error;
}

}  // namespace platform
