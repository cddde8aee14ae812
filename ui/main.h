#pragma once

// The main window: a button that chooses a file and backs it up, a button
// that converts it, and the bar that shows the conversion's progress.

#include <QWidget>
#include <memory>

#include "ui/components.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TOpenDialog* OpenDialog;
  TButton* OpenBtn;
  TButton* BlankfillBtn;
  TProgressBar* ProgressBar;

  // The open command: runs the dialog; for a chosen file, prepares the job
  // and enables the convert command, which stays disabled otherwise.
  void OpenBtnClick(QObject* Sender);
  // The convert command: runs the pass, then disables itself.
  void BlankfillBtnClick(QObject* Sender);

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FitFrameToStoredSize();

  std::unique_ptr<Ui::TForm1> ui_;
  QSize storedSize_;
  bool frameFitted_ = false;
};

// The main window, made at start-up.
extern TForm1* Form1;

// The inside size that gives a window of `stored` size, frame included, on
// a window system whose frame adds `frame`; but never so small that part of
// a control whose extent is `controls` (the controls' bounding rectangle)
// is cut off, as it would be under a title bar taller than the one the
// window was designed for.
QSize InsideSize(QSize stored, QSize frame, const QRect& controls);
