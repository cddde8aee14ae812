#include "ui/win32/main.h"

#include "core/conversion_job.h"
#include "core/errors.h"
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

  font_ = CreateFontA(kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, kFontName);
  for (HWND control : {OpenBtn->Handle(), BlankfillBtn->Handle(), ProgressBar->Handle()})
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  focused_ = OpenBtn->Handle();
}

TForm1::~TForm1() {
  if (handle_ != nullptr) DestroyWindow(handle_);
  if (font_ != nullptr) DeleteObject(font_);
}

void TForm1::OpenBtnClick(TButton* /*Sender*/) { blankfill::OpenCommand(*this, Job); }

void TForm1::BlankfillBtnClick(TButton* /*Sender*/) { blankfill::ConvertCommand(*this, Job); }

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
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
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
