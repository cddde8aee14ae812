#include "ui/win32/main.h"

#include <shellapi.h>

#include <utility>
#include <vector>

#include "core/conversion_job.h"
#include "core/errors.h"
#include "platform/win32/wide_path.h"
#include "ui/win32/application.h"

TForm1* Form1 = nullptr;

namespace {
// The job lasts from one click to the next, for the whole run.
blankfill::ConversionJob Job;

constexpr char kClassName[] = "TForm1";

// The stored description: the whole window's place and size, then each
// component's bounds inside it.
constexpr RECT kFormBounds{408, 263, 408 + 143, 263 + 98};
constexpr RECT kOpenBtnBounds{8, 8, 8 + 89, 8 + 25};
constexpr RECT kBlankfillBtnBounds{8, 40, 8 + 89, 40 + 25};
constexpr RECT kProgressBarBounds{104, 8, 104 + 25, 8 + 57};
constexpr int kProgressBarMax = 100;
constexpr char kFontName[] = "MS Sans Serif";
constexpr int kFontHeight = -11;  // 8 points at 96 pixels per inch

// The bounds and the font above are in pixels at 96 DPI; the window scales
// them by its own DPI / 96, at creation and when it moves to a monitor of
// another DPI, so that it is drawn sharp rather than stretched by the system.
constexpr int kStoredDpi = 96;
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED (Windows 8.1 and later)

int Scaled(int value, int dpi) { return MulDiv(value, dpi, kStoredDpi); }

RECT Scaled(const RECT& rect, int dpi) {
  return {Scaled(rect.left, dpi), Scaled(rect.top, dpi), Scaled(rect.right, dpi),
          Scaled(rect.bottom, dpi)};
}

// The DPI the window is drawn at: its monitor's, through GetDpiForWindow on
// Windows 10 and later; the screen's, on older systems.
int DpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kStoredDpi;
}

// The names in a drop, which is released here (DragFinish), whatever comes
// of them after.
std::vector<std::wstring> DroppedNames(HDROP drop) {
  std::vector<std::wstring> names;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring name(DragQueryFileW(drop, i, nullptr, 0), L'\0');
    DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
    names.push_back(std::move(name));
  }
  DragFinish(drop);
  return names;
}

// The one file of a drop, as the Qt window takes it.
std::string DroppedFile(const std::vector<std::wstring>& names) {
  if (names.size() != 1)
    throw blankfill::EFileError("Drop one file at a time, not " + std::to_string(names.size()));
  std::string path;
  if (const std::error_code error = platform::win32::ToUtf8(names.front(), path))
    throw blankfill::EFileError("The dropped file's name cannot be converted to UTF-8: " +
                                error.message());
  return path;
}
}  // namespace

void TForm1::RegisterWindowClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TForm1::WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hIcon = Application != nullptr ? Application->Icon() : nullptr;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  registered = RegisterClassExA(&windowClass) != 0;
}

TForm1::TForm1() {
  RegisterWindowClass();
  // The default frame: sizeable, with the system menu and the minimise and
  // maximise boxes. The size given is that of the whole window.
  CreateWindowExA(0, kClassName, "!!!", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kFormBounds.left,
                  kFormBounds.top, kFormBounds.right - kFormBounds.left,
                  kFormBounds.bottom - kFormBounds.top, nullptr, nullptr,
                  GetModuleHandleA(nullptr), this);
  if (handle_ == nullptr) throw blankfill::EInvalidOperation("The main window cannot be made");

  // The window holds a pointer to this form, whose destructor does not run
  // when the constructor throws: the window is destroyed here instead.
  try {
    // Made in the tab order, which is the order of the children.
    OpenDialog = std::make_unique<TOpenDialog>(handle_);
    OpenBtn = std::make_unique<TButton>(handle_, kOpenBtnId, "OpenBtn", kOpenBtnBounds, true);
    BlankfillBtn = std::make_unique<TButton>(handle_, kBlankfillBtnId, "BlankfillBtn",
                                             kBlankfillBtnBounds, false);
    ProgressBar = std::make_unique<TProgressBar>(handle_, kProgressBarId, kProgressBarBounds,
                                                 kProgressBarMax);
  } catch (...) {
    DestroyWindow(handle_);
    throw;
  }

  // Made at 96 DPI, then scaled to the DPI of the monitor it was placed on.
  const int dpi = DpiOf(handle_);
  const RECT frame = Scaled(kFormBounds, dpi);
  SetWindowPos(handle_, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ScaleTo(dpi);
  focused_ = OpenBtn->Handle();
  DragAcceptFiles(handle_, TRUE);
}

void TForm1::ScaleTo(int dpi) {
  const std::pair<HWND, RECT> layout[] = {{OpenBtn->Handle(), kOpenBtnBounds},
                                          {BlankfillBtn->Handle(), kBlankfillBtnBounds},
                                          {ProgressBar->Handle(), kProgressBarBounds}};
  HFONT font = CreateFontA(Scaled(kFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFontName);
  for (const auto& [control, stored] : layout) {
    const RECT bounds = Scaled(stored, dpi);
    MoveWindow(control, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
    if (font != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  // The controls no longer use the old font.
  if (font != nullptr) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
  }
}

TForm1::~TForm1() {
  if (handle_ != nullptr) DestroyWindow(handle_);
  if (font_ != nullptr) DeleteObject(font_);
}

void TForm1::OpenBtnClick(TButton* /*Sender*/) { blankfill::OpenCommand(*this, Job); }

void TForm1::BlankfillBtnClick(TButton* /*Sender*/) { blankfill::ConvertCommand(*this, Job); }

void TForm1::ChooseFile(const std::string& path) { blankfill::ChooseFileCommand(*this, Job, path); }

void TForm1::ChooseFileAtStart(const std::string& path) {
  // As the dialog gives it: a full path. One that cannot be made full is
  // taken as it is, and the backup tells what is wrong with it.
  std::wstring wide, full;
  startFile_ = path;
  if (!platform::win32::ToWide(path, wide) && !platform::win32::FullPath(wide, full))
    (void)platform::win32::ToUtf8(full, startFile_);
  PostMessageA(handle_, kChooseAtStartMessage, 0, 0);
}

bool TForm1::ExecuteOpenDialog() { return OpenDialog->Execute(); }

std::string TForm1::DialogFileName() const { return OpenDialog->FileName(); }

void TForm1::SetDialogFileName(const std::string& path) { OpenDialog->SetFileName(path); }

void TForm1::SetConvertEnabled(bool enabled) {
  // A disabled button keeps no focus, and a window without one takes no
  // keys: the focus goes to the open command first, as in the Qt window.
  if (!enabled && GetFocus() == BlankfillBtn->Handle()) SetFocus(OpenBtn->Handle());
  BlankfillBtn->SetEnabled(enabled);
}

blankfill::ProgressDisplay& TForm1::Progress() { return *ProgressBar; }

void TForm1::ShowNotice(const std::string& message) { Application->ShowNotice(message); }

bool TForm1::AskQuestion(const std::string& question) {
  return Application->AskQuestion(question);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->handle_ = window;
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return form->Receive(window, message, wParam, lParam);
}

LRESULT TForm1::Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Each handler runs through the application's seam, which shows what
      // it throws in the error box: no exception leaves this procedure.
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kOpenBtnId) {
          Application->Dispatch([this] { OpenBtnClick(OpenBtn.get()); });
          return 0;
        }
        if (LOWORD(wParam) == kBlankfillBtnId) {
          Application->Dispatch([this] { BlankfillBtnClick(BlankfillBtn.get()); });
          return 0;
        }
      }
      break;
    case WM_DROPFILES: {
      const std::vector<std::wstring> names = DroppedNames(reinterpret_cast<HDROP>(wParam));
      Application->Dispatch([this, &names] { ChooseFile(DroppedFile(names)); });
      return 0;
    }
    case kChooseAtStartMessage:
      Application->Dispatch([this] { ChooseFile(startFile_); });
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case kDpiChanged: {
      // The window moved to a monitor of another DPI, or the DPI changed:
      // the system suggests the window's new place and size.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      ScaleTo(HIWORD(wParam));
      SetWindowPos(window, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE:
      // The focus goes back to the control that had it when the window was
      // left (for a box or the dialog), as in a dialog box.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(handle_, focus)) focused_ = focus;
      }
      break;
    case WM_SETFOCUS:
      if (focused_ != nullptr && IsWindowEnabled(focused_)) {
        SetFocus(focused_);
      } else if (OpenBtn) {
        SetFocus(OpenBtn->Handle());
      }
      return 0;
    case WM_DESTROY:
      handle_ = nullptr;
      if (Application != nullptr) Application->FormDestroyed(this);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
