#include "ui/qt/components.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>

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
  if (const QPixmap* look = Look(value()))
    QPainter(this).drawPixmap(0, 0, *look);
  else
    QProgressBar::paintEvent(event);
  paintedFill_ = FillExtent(value());
}

namespace {
// The room the kept looks may take: a bar much larger than the window's
// would need more than it saves, and is drawn as Qt does.
constexpr qint64 kMaxLookBytes = qint64{4} << 20;
}  // namespace

const QPixmap* TProgressBar::Look(int at) {
  const int fill = FillExtent(at);
  if (isTextVisible() || maximum() <= minimum() || contentsLength_ <= 0 || fill < 0 ||
      fill > contentsLength_)
    return nullptr;
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  const LookKey key{style(),           option.state,         option.direction,
                    size(),            devicePixelRatioF(),  option.palette.cacheKey(),
                    option.invertedAppearance, option.bottomToTop, contentsLength_};
  const qreal pixels = key.size.width() * key.pixelRatio * key.size.height() * key.pixelRatio;
  if ((contentsLength_ + 2) * qint64(pixels) * 4 > kMaxLookBytes) return nullptr;
  if (!(key == lookKey_)) {
    looks_.assign(static_cast<std::size_t>(contentsLength_ + 2), QPixmap());
    lookKey_ = key;
  }
  // One look for each extent of the fill, out of the room there is, and
  // one for a pass begun whose fill is not a pixel yet, which a style may
  // draw apart from none.
  const bool begun = fill == 0 && at > minimum();
  QPixmap& look = looks_[static_cast<std::size_t>(begun ? contentsLength_ + 1 : fill)];
  if (look.isNull()) {
    look = QPixmap(key.size * key.pixelRatio);
    look.setDevicePixelRatio(key.pixelRatio);
    look.fill(Qt::transparent);
    QPainter painter(&look);
    option.minimum = 0;
    option.maximum = static_cast<int>(2 * contentsLength_);
    option.progress = begun ? 1 : 2 * fill;
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
    if (!drawLooksPending_) {
      drawLooksPending_ = true;
      QTimer::singleShot(0, this, [this] { DrawLooks(); });
    }
  }
  return &look;
}

void TProgressBar::DrawLooks() {
  drawLooksPending_ = false;
  const qint64 span = qint64(maximum()) - minimum();
  if (span <= 0 || contentsLength_ <= 0) return;
  // The least value of each extent, and the least above the minimum.
  for (qint64 fill = 0; fill <= contentsLength_; ++fill) {
    const qint64 at = minimum() + (fill * span + contentsLength_ - 1) / contentsLength_;
    if (Look(static_cast<int>(at)) == nullptr) return;
  }
  (void)Look(minimum() + 1);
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
