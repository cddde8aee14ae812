#pragma once

// The window's components: thin layers over Win32 controls that give the
// window's code the behaviour it relies on, as ui/qt/components.h does over Qt.
// Each control is a child window of the form, which destroys it.

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>

#include "core/progress.h"

// A push button (a BUTTON control).
class TButton {
 public:
  // `id` is the control's identifier in the parent's WM_COMMAND.
  TButton(HWND parent, int id, const char* caption, RECT bounds, bool enabled);

  HWND Handle() const { return handle_; }
  bool Enabled() const { return IsWindowEnabled(handle_) != FALSE; }
  void SetEnabled(bool enabled) { EnableWindow(handle_, enabled ? TRUE : FALSE); }

 private:
  HWND handle_;
};

// The common controls' progress bar (PROGRESS_CLASS), filling along its
// width, from a minimum of 0.
class TProgressBar : public blankfill::ProgressDisplay {
 public:
  TProgressBar(HWND parent, int id, RECT bounds, int max);

  HWND Handle() const { return handle_; }

  // Throws EInvalidOperation "TProgressBar property out of range" for a
  // maximum below the minimum, and leaves the range as it was. An empty
  // range (maximum = minimum) has nothing left to do and shows as a full
  // bar, as the Qt window's bar does: the control keeps the range 0..1 then.
  void SetMax(int max) override;
  // Draws the bar at once: the pass holds the message loop while it runs.
  void SetPosition(int position) override;

 private:
  HWND handle_;
  bool emptyRange_ = false;
};

// The file-open dialog over GetOpenFileNameW: no list of file types, no
// title of its own, one file, the read-only check box hidden, and a typed
// name accepted whether or not the file or its folder exists. Each run
// starts at the last chosen path, and a cancelled run keeps it. Paths are
// UTF-8 (platform/win32/wide_path.h), of any length.
class TOpenDialog {
 public:
  // Runs a dialog described by its argument; GetOpenFileNameW by default.
  using Runner = std::function<bool(OPENFILENAMEW&)>;

  // The name buffer's length in UTF-16 units: the longest path ("\\?\"
  // included) and its terminator.
  static constexpr DWORD kNameBufferLength = 32768;

  // `owner` is the window the dialog runs over.
  explicit TOpenDialog(HWND owner);

  // Runs the dialog modally: true when the user confirmed a file name,
  // false when they cancelled; throws EInvalidOperation when the dialog
  // itself fails, and EFileError for a chosen name that UTF-8 cannot spell
  // (a lone surrogate).
  bool Execute();

  // The full path last chosen, or an empty string.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }

  // The seam for tests that cannot answer the system's dialog.
  void SetRunner(Runner runner) { runner_ = std::move(runner); }

 private:
  HWND owner_;
  std::string fileName_;
  Runner runner_;
};
