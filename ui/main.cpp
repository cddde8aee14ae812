// uic's code names its form parameter Form1: it comes before the global of
// that name is declared, so that neither hides the other.
#include "ui_main.h"

#include "ui/main.h"

#include <QFile>
#include <QShowEvent>

#include "core/conversion_job.h"
#include "ui/application.h"

TForm1* Form1 = nullptr;

namespace {
// The job lasts from one click to the next, for the whole run.
blankfill::ConversionJob Job;

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  OpenDialog = new TOpenDialog(this);
  OpenBtn = ui_->OpenBtn;
  BlankfillBtn = ui_->BlankfillBtn;
  ProgressBar = ui_->ProgressBar;

  // The stored description gives the place and size of the whole window,
  // frame included; uic applies only the size, to the inside.
  storedSize_ = size();
  move(property("Left").toInt(), property("Top").toInt());

  connect(OpenBtn, &QPushButton::clicked, this,
          [this] { Application->Dispatch([this] { OpenBtnClick(OpenBtn); }); });
  connect(BlankfillBtn, &QPushButton::clicked, this,
          [this] { Application->Dispatch([this] { BlankfillBtnClick(BlankfillBtn); }); });
}

TForm1::~TForm1() = default;

void TForm1::OpenBtnClick(QObject* /*Sender*/) {
  const bool chosen = OpenDialog->Execute();
  // Enabled only once the job is prepared: a backup that fails leaves
  // nothing to convert.
  BlankfillBtn->setEnabled(false);
  if (!chosen) return;
  blankfill::PrepareJob(Job, LocalPath(OpenDialog->FileName()));
  BlankfillBtn->setEnabled(true);
}

void TForm1::BlankfillBtnClick(QObject* /*Sender*/) {
  blankfill::RunPass(Job, LocalPath(OpenDialog->FileName()), *ProgressBar);
  BlankfillBtn->setEnabled(false);
}

// The frame's size is known only once the window system has framed the
// window, which may come after it is shown; the inside is fitted once then.
// A window without a frame keeps the stored size as its inside.
void TForm1::FitFrameToStoredSize() {
  if (frameFitted_) return;
  const QSize frame = frameGeometry().size() - size();
  if (frame.width() <= 0 && frame.height() <= 0) return;
  resize(InsideSize(storedSize_, frame, childrenRect()));
  frameFitted_ = true;
}

QSize InsideSize(QSize stored, QSize frame, const QRect& controls) {
  const QSize inside = stored - frame;
  return inside.expandedTo(QSize(controls.right() + 1, controls.bottom() + 1));
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitFrameToStoredSize();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitFrameToStoredSize();
}
