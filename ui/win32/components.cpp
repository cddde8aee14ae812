#include "ui/win32/components.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/win32/wide_path.h"

namespace {
HWND MakeControl(const char* className, const char* caption, DWORD style, HWND parent, int id,
                 RECT bounds) {
  HWND control = CreateWindowExA(0, className, caption, WS_CHILD | WS_VISIBLE | style, bounds.left,
                                 bounds.top, bounds.right - bounds.left,
                                 bounds.bottom - bounds.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleA(nullptr), nullptr);
  if (control == nullptr)
    throw blankfill::EInvalidOperation(std::string("The ") + className + " control cannot be made");
  return control;
}
}  // namespace

TButton::TButton(HWND parent, int id, const char* caption, RECT bounds, bool enabled)
    : handle_(MakeControl("BUTTON", caption,
                          WS_TABSTOP | BS_PUSHBUTTON | (enabled ? 0 : WS_DISABLED), parent, id,
                          bounds)) {}

TProgressBar::TProgressBar(HWND parent, int id, RECT bounds, int max)
    : handle_(MakeControl(PROGRESS_CLASSA, "", 0, parent, id, bounds)) {
  SetMax(max);
}

void TProgressBar::SetMax(int max) {
  if (max < 0) throw blankfill::PropertyOutOfRange("TProgressBar");
  emptyRange_ = max == 0;
  SendMessageA(handle_, PBM_SETRANGE32, 0, emptyRange_ ? 1 : max);
}

void TProgressBar::SetPosition(int position) {
  const int shown = emptyRange_ ? 1 : position;
  if (static_cast<int>(SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(shown), 0)) != shown)
    UpdateWindow(handle_);
}

TOpenDialog::TOpenDialog(HWND owner)
    : owner_(owner), runner_([](OPENFILENAMEW& dialog) {
        if (GetOpenFileNameW(&dialog) != FALSE) return true;
        // FALSE is a cancel, or a failure, such as a typed name too long
        // for the buffer: that one is told, not taken for a cancel.
        if (const DWORD error = CommDlgExtendedError(); error != 0)
          throw blankfill::EInvalidOperation("The open dialog failed (error " +
                                             std::to_string(error) + ")");
        return false;
      }) {}

bool TOpenDialog::Execute() {
  // The name box starts with the last chosen path, which also opens the
  // dialog in its folder. The buffer holds the longest path that the wide
  // calls take, so that no path chosen or typed is too long for it.
  std::vector<wchar_t> name(kNameBufferLength, L'\0');
  std::wstring start;
  if (!platform::win32::ToWide(fileName_, start))
    start.copy(name.data(), name.size() - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  // The read-only check box hidden, and nothing else: neither
  // OFN_FILEMUSTEXIST nor OFN_PATHMUSTEXIST, so a typed name is taken as it
  // stands and the backup then tells whether the file exists; the
  // Explorer-style dialog of the newer shell.
  dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER;
  if (!runner_(dialog)) return false;
  std::string chosen;
  if (const std::error_code error = platform::win32::ToUtf8(name.data(), chosen))
    throw blankfill::EFileError("The chosen file's name cannot be converted to UTF-8: " +
                                error.message());
  fileName_ = std::move(chosen);
  return true;
}
