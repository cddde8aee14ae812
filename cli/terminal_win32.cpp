#include <windows.h>

#include <string>
#include <utility>

#include "cli/terminal.h"
#include "platform/win32/wide_path.h"

namespace blankfill::cli {
namespace {

// How one stream reaches its reader, tried in this order: the handle the
// program was given, the console of the program that started it, and, with
// neither, kept for a box. A route that takes nothing at its first write
// gives way to the next one; once one has taken a text, it stays.
enum class Route { Undecided, Handle, ParentConsole, Kept };

struct Channel {
  Route route = Route::Undecided;
  HANDLE handle = nullptr;
  bool console = false;  // the handle is a console's: UTF-16 through WriteConsoleW
  bool proven = false;   // a text went through
};

Channel channels[2];
std::string kept;

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// The console of the program that started this one (a command prompt),
// attached and opened once, for the rest of the run; or the console this
// program has already (ERROR_ACCESS_DENIED).
HANDLE ParentConsole() {
  static const HANDLE console = [] {
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0 && GetLastError() != ERROR_ACCESS_DENIED)
      return INVALID_HANDLE_VALUE;
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }();
  return console;
}

void TakeRoute(Channel& channel, Route route, DWORD standardHandle) {
  channel = {};
  channel.route = route;
  if (route == Route::Handle) {
    channel.handle = GetStdHandle(standardHandle);
    if (!Usable(channel.handle)) return TakeRoute(channel, Route::ParentConsole, standardHandle);
  } else if (route == Route::ParentConsole) {
    channel.handle = ParentConsole();
    if (!Usable(channel.handle)) return TakeRoute(channel, Route::Kept, standardHandle);
  } else {
    return;
  }
  channel.console = IsConsole(channel.handle);
}

DWORD StandardHandleOf(Stream stream) {
  return stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

Channel& ChannelOf(Stream stream) {
  Channel& channel = channels[stream == Stream::Output ? 0 : 1];
  if (channel.route == Route::Undecided)
    TakeRoute(channel, Route::Handle, StandardHandleOf(stream));
  return channel;
}

// Writes all of `text` through `channel`'s handle; false when it takes
// nothing more.
bool Put(const Channel& channel, std::string_view text) {
  if (channel.console) {
    const std::wstring wide = platform::win32::ToWideForDisplay(text);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD put = 0;
      if (WriteConsoleW(channel.handle, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                        &put, nullptr) == 0 ||
          put == 0)
        return false;
      done += put;
    }
    return true;
  }
  for (std::size_t done = 0; done < text.size();) {
    DWORD put = 0;
    if (WriteFile(channel.handle, text.data() + done, static_cast<DWORD>(text.size() - done), &put,
                  nullptr) == 0 ||
        put == 0)
      return false;
    done += put;
  }
  return true;
}

}  // namespace

void Write(Stream stream, std::string_view text) {
  if (text.empty()) return;
  Channel& channel = ChannelOf(stream);
  while (channel.route != Route::Kept) {
    if (Put(channel, text)) {
      channel.proven = true;
      return;
    }
    // Lost, as with any program, once the route has taken a text.
    if (channel.proven) return;
    TakeRoute(channel, channel.route == Route::Handle ? Route::ParentConsole : Route::Kept,
              StandardHandleOf(stream));
  }
  kept += text;
}

bool StandardErrorIsTerminal() { return ChannelOf(Stream::Error).console; }

int TerminalColumns() {
  const Channel& channel = ChannelOf(Stream::Error);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!channel.console || GetConsoleScreenBufferInfo(channel.handle, &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string TakeUnwritten() { return std::exchange(kept, {}); }

}  // namespace blankfill::cli
