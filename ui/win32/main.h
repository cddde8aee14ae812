#pragma once

// The main window on Win32: the form TForm1, its components and its two
// handlers, the Qt window's twin (ui/qt/main.h). The commands themselves are
// shared with it (ui/common/form_logic.h).

#include <windows.h>

#include <memory>
#include <string>

#include "ui/common/form_logic.h"
#include "ui/win32/components.h"

class TForm1 : private blankfill::FormControls {
 public:
  // Makes the window, hidden, with its components, as the stored description
  // gives them: the place and size of the whole window, frame included, the
  // captions, the font, the tab order and the enabled states; the place,
  // the sizes and the font scaled by the window's DPI / 96.
  TForm1();
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }

  std::unique_ptr<TOpenDialog> OpenDialog;
  std::unique_ptr<TButton> OpenBtn;
  std::unique_ptr<TButton> BlankfillBtn;
  std::unique_ptr<TProgressBar> ProgressBar;

  // The open command (OpenCommand): runs the dialog; for a chosen file,
  // prepares the job and enables the convert command, which stays disabled
  // otherwise.
  void OpenBtnClick(TButton* Sender);
  // The convert command (ConvertCommand): runs the pass, then disables
  // itself.
  void BlankfillBtnClick(TButton* Sender);

  // Chooses the file at the full path `path` as the dialog does
  // (ChooseFileCommand): the way of a file dropped on the window. A drop
  // of one file chooses it; a drop of several is refused in the error box
  // ("Drop one file at a time, not 2").
  void ChooseFile(const std::string& path);
  // Chooses `path` (made full against the current folder) once the message
  // loop runs, through the application's seam: the file named on the
  // command line.
  void ChooseFileAtStart(const std::string& path);

  // The identifiers of the controls in WM_COMMAND.
  static constexpr int kOpenBtnId = 100;
  static constexpr int kBlankfillBtnId = 101;
  static constexpr int kProgressBarId = 102;
  // Posted by ChooseFileAtStart.
  static constexpr UINT kChooseAtStartMessage = WM_APP + 1;

 private:
  static void RegisterWindowClass();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Lays the controls out and sets their font for `dpi` pixels per inch,
  // from the stored bounds and font at 96.
  void ScaleTo(int dpi);

  // The components, as the shared commands use them.
  bool ExecuteOpenDialog() override;
  std::string DialogFileName() const override;
  void SetDialogFileName(const std::string& path) override;
  void SetConvertEnabled(bool enabled) override;
  blankfill::ProgressDisplay& Progress() override;
  void ShowNotice(const std::string& message) override;
  bool AskQuestion(const std::string& question) override;

  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  HWND focused_ = nullptr;  // the control that gets the focus back
  std::string startFile_;   // for ChooseFileAtStart
};

// The main form, made by Application->CreateForm.
extern TForm1* Form1;
