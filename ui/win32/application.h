#pragma once

// The application object on Win32, the Qt one's twin (ui/qt/application.h):
// the title and the icon, the main form, the message loop, and the error
// box that shows what a handler throws.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

class TForm1;

class TApplication {
 public:
  explicit TApplication(HINSTANCE instance);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Sets the title from the program's file name (ApplicationTitle,
  // ui/common/text_rules.h), loads the icon "MAINICON" and readies the
  // common controls.
  void Initialize();
  const std::string& Title() const { return title_; }
  HICON Icon() const { return icon_; }

  // Makes the main form and points `reference` at it; a form made before
  // is destroyed.
  void CreateForm(TForm1*& reference);

  // Shows the main form (as `show` says, the way WinMain is told) and runs
  // the message loop until the main form is closed; returns the exit code.
  int Run(int show);

  // Runs an event handler. Anything it throws is shown in the error box
  // (ShowException) and goes no further: no exception crosses a window
  // procedure.
  void Dispatch(const std::function<void()>& handler) noexcept;

  // The error box: MessageBoxW over the main form (which it disables while
  // it is shown) with the title as its caption, the message (WithFullStop,
  // ui/common/text_rules.h), one OK button and the stop icon.
  void ShowException(const std::string& message);

  // A box that tells the user of something that needs their attention but
  // is no error: as the error box, with the warning icon and the message as
  // it stands.
  void ShowNotice(const std::string& message);

  // The question box: MessageBoxW over the main form, as the error box, with
  // `question`, the buttons Yes and No, No the default (MB_DEFBUTTON2), and
  // the warning icon. True only for Yes.
  bool AskQuestion(const std::string& question);

  // Called by the main form when its window is destroyed: ends the message
  // loop when it runs.
  void FormDestroyed(const TForm1* form);

 private:
  HINSTANCE instance_;
  std::string title_;
  HICON icon_ = nullptr;
  std::unique_ptr<TForm1> mainForm_;
  bool running_ = false;
};

extern TApplication* Application;

// The program's title: ApplicationTitle of its file name.
std::string ProgramTitle();

// A message box of `owner` (or of none) with `title`, `text` (both UTF-8),
// one OK button and `icon`, application-modal.
void ShowBox(HWND owner, const std::string& title, const std::string& text, UINT icon);
