#include "ui/qt/components.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include "core/errors.h"

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {}

void TProgressBar::SetMax(int max) {
  if (max < minimum()) throw blankfill::PropertyOutOfRange("TProgressBar");
  emptyRange_ = max == minimum();
  setMaximum(emptyRange_ ? minimum() + 1 : max);
  position_ = value();  // Qt resets a value that falls outside the new range
}

void TProgressBar::SetPosition(int position) {
  const int shown = emptyRange_ ? maximum() : position;
  // Noted only while the bar, as painted and as valued, shows just what it
  // would show for it: value() never strays out of the position's pixel.
  const int fill = FillExtent(shown);
  if (shown > minimum() && shown < maximum() && fill == paintedFill_ &&
      fill == FillExtent(value())) {
    position_ = shown;
    return;
  }
  setValue(shown);
  position_ = value();  // Qt keeps the value it had for one out of range
  if (FillExtent(value()) != paintedFill_) repaint();
}

int TProgressBar::FillExtent(int at) const {
  const qint64 span = qint64(maximum()) - minimum();
  if (span <= 0) return 0;
  return static_cast<int>(contentsLength_ * (qint64(at) - minimum()) / span);
}

void TProgressBar::MeasureContents() {
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
  contentsLength_ = orientation() == Qt::Horizontal ? contents.width() : contents.height();
}

void TProgressBar::resizeEvent(QResizeEvent* event) {
  QProgressBar::resizeEvent(event);
  MeasureContents();
}

void TProgressBar::changeEvent(QEvent* event) {
  QProgressBar::changeEvent(event);
  if (event->type() == QEvent::StyleChange) MeasureContents();
}

void TProgressBar::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  paintedFill_ = FillExtent(value());
}

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TOpenDialog::Execute() {
  if (!dialog_) {
    dialog_ = new QFileDialog(owner_);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setFileMode(QFileDialog::AnyFile);
    QObject::connect(dialog_, &QDialog::finished, dialog_, [this] { CloseCompletions(); });
  }
  // Start at the last chosen path (an empty name box before the first
  // choice), whatever an earlier cancelled run left typed.
  dialog_->selectFile(fileName_);
  if (dialog_->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog_->selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = files.first();
  return true;
}

// Return in the name box while its list of completions is open closes the
// dialog but not the list: Qt's completer hides it only when the name box
// has lost the focus, and a dialog that hides keeps its focus widget. The
// list would stay on screen as the application's open popup, and the next
// click anywhere would only close it. So it closes with the dialog.
void TOpenDialog::CloseCompletions() {
  for (QLineEdit* edit : dialog_->findChildren<QLineEdit*>()) {
    QCompleter* completer = edit->completer();
    if (completer != nullptr && completer->popup() != nullptr) completer->popup()->hide();
  }
}
