#pragma once

// The main window: a button that chooses a file and backs it up, a button
// that converts it, and the bar that shows the conversion's progress.

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "ui/common/form_logic.h"
#include "ui/qt/components.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget, private blankfill::FormControls {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TOpenDialog* OpenDialog;
  TButton* OpenBtn;
  TButton* BlankfillBtn;
  TProgressBar* ProgressBar;

  // The open command (OpenCommand, ui/common/form_logic.h): runs the
  // dialog; for a chosen file, prepares the job and enables the convert
  // command, which stays disabled otherwise.
  void OpenBtnClick(QObject* Sender);
  // Chooses the file at `path` (a full path), as every way of choosing one
  // does (the dialog, the command line, a drop): ChooseFileCommand. A file
  // that PrepareJob refuses leaves the convert command disabled and throws;
  // call this through Application->Dispatch, so that the error reaches the
  // error box.
  void ChooseFile(const QString& path);
  // The convert command (ConvertCommand): runs the pass, then disables
  // itself.
  void BlankfillBtnClick(QObject* Sender);

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // A file dropped from a file manager (a text/uri-list) is chosen; a drop
  // of several files or of something else than a local file is refused
  // with the error box. The drop is taken as a copy, never as a move, so
  // the file manager keeps its file.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The components, as the shared commands use them.
  bool ExecuteOpenDialog() override;
  std::string DialogFileName() const override;
  void SetDialogFileName(const std::string& path) override;
  void SetConvertEnabled(bool enabled) override;
  blankfill::ProgressDisplay& Progress() override;
  void ShowNotice(const std::string& message) override;
  bool AskQuestion(const std::string& question) override;

  void FitFrameToStoredSize();

  std::unique_ptr<Ui::TForm1> ui_;
  QSize storedSize_;
  bool frameFitted_ = false;
};

// The main window, made at start-up.
extern TForm1* Form1;

// Chooses the file named on the command line, once the message loop runs
// and `form` is on screen: `path` may be relative to the current folder.
void ChooseFileAtStart(TForm1& form, const QString& path);

// The one file that a drop's list of URLs names; throws EFileError when it
// names several, none, or something that is not a local file.
QString DroppedFile(const QList<QUrl>& urls);

// The inside size that gives a window of `stored` size, frame included, on
// a window system whose frame adds `frame`; but never so small that part of
// a control whose extent is `controls` (the controls' bounding rectangle)
// is cut off, as it would be under a title bar taller than the one the
// window was designed for.
QSize InsideSize(QSize stored, QSize frame, const QRect& controls);
