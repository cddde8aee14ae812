#include "ui/win32/application.h"

#include <commctrl.h>

#include <exception>
#include <vector>

#include "platform/win32/wide_path.h"
#include "ui/common/text_rules.h"
#include "ui/win32/main.h"

TApplication* Application = nullptr;

std::string ProgramTitle() {
  // The buffer grows until the whole path fits: it may be longer than
  // MAX_PATH.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size())
      return blankfill::ApplicationTitle(
          platform::win32::ToUtf8ForDisplay(std::wstring_view(path.data(), length)));
    path.resize(path.size() * 2);
  }
}

void ShowBox(HWND owner, const std::string& title, const std::string& text, UINT icon) {
  // Application-modal: the owner is disabled until the box is closed. The
  // texts are UTF-8; a system message that is not still shows.
  MessageBoxW(owner, platform::win32::ToWideForDisplay(text).c_str(),
              platform::win32::ToWideForDisplay(title).c_str(), MB_OK | icon | MB_APPLMODAL);
}

TApplication::TApplication(HINSTANCE instance) : instance_(instance) { Application = this; }

TApplication::~TApplication() {
  mainForm_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  title_ = ProgramTitle();
  icon_ = LoadIconA(instance_, "MAINICON");
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
}

void TApplication::CreateForm(TForm1*& reference) {
  mainForm_.reset();
  mainForm_ = std::make_unique<TForm1>();
  reference = mainForm_.get();
}

int TApplication::Run(int show) {
  if (!mainForm_ || mainForm_->Handle() == nullptr) return 0;
  ShowWindow(mainForm_->Handle(), show);
  UpdateWindow(mainForm_->Handle());
  running_ = true;
  MSG message{};
  int result = 0;
  for (;;) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      result = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    // The keyboard as in a dialog box: Tab between the buttons, Space
    // presses the focused one.
    HWND form = mainForm_ ? mainForm_->Handle() : nullptr;
    if (form != nullptr && IsDialogMessageA(form, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  running_ = false;
  return result;
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("Unknown error");
  }
}

void TApplication::ShowException(const std::string& message) {
  ShowBox(mainForm_ ? mainForm_->Handle() : nullptr, title_, blankfill::WithFullStop(message),
          MB_ICONSTOP);
}

void TApplication::ShowNotice(const std::string& message) {
  ShowBox(mainForm_ ? mainForm_->Handle() : nullptr, title_, message, MB_ICONWARNING);
}

bool TApplication::AskQuestion(const std::string& question) {
  HWND owner = mainForm_ ? mainForm_->Handle() : nullptr;
  // The question names the file, in UTF-8 as every path of the program.
  return MessageBoxW(owner, platform::win32::ToWideForDisplay(question).c_str(),
                     platform::win32::ToWideForDisplay(title_).c_str(),
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_APPLMODAL) == IDYES;
}

void TApplication::FormDestroyed(const TForm1* form) {
  if (running_ && form == mainForm_.get()) PostQuitMessage(0);
}
