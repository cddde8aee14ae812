// uic's code names its form parameter Form1: it comes before the global of
// that name is declared, so that neither hides the other.
#include "ui_main.h"

#include "ui/qt/main.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QShowEvent>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <string>

#include "core/conversion_job.h"
#include "core/errors.h"
#include "ui/qt/application.h"

TForm1* Form1 = nullptr;

namespace {
// The job lasts from one click to the next, for the whole run.
blankfill::ConversionJob Job;

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A file URL of this machine. One that names another host is not: its path
// would be taken as a local one and name some other file here.
bool IsLocalFileUrl(const QUrl& url) {
  const QString host = url.host();
  return url.isLocalFile() && (host.isEmpty() || host == QLatin1String("localhost") ||
                               host == QSysInfo::machineHostName());
}
}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  OpenDialog = new TOpenDialog(this);
  OpenBtn = ui_->OpenBtn;
  BlankfillBtn = ui_->BlankfillBtn;
  ProgressBar = ui_->ProgressBar;
  setAcceptDrops(true);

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

void TForm1::OpenBtnClick(QObject* /*Sender*/) { blankfill::OpenCommand(*this, Job); }

void TForm1::ChooseFile(const QString& path) {
  blankfill::ChooseFileCommand(*this, Job, LocalPath(path));
}

void TForm1::BlankfillBtnClick(QObject* /*Sender*/) { blankfill::ConvertCommand(*this, Job); }

bool TForm1::ExecuteOpenDialog() { return OpenDialog->Execute(); }

std::string TForm1::DialogFileName() const { return LocalPath(OpenDialog->FileName()); }

void TForm1::SetDialogFileName(const std::string& path) {
  OpenDialog->SetFileName(QFile::decodeName(QByteArray::fromStdString(path)));
}

void TForm1::SetConvertEnabled(bool enabled) { BlankfillBtn->setEnabled(enabled); }

blankfill::ProgressDisplay& TForm1::Progress() { return *ProgressBar; }

void TForm1::ShowNotice(const std::string& message) {
  Application->ShowNotice(QString::fromLocal8Bit(message));
}

bool TForm1::AskQuestion(const std::string& question) {
  return Application->AskQuestion(QString::fromLocal8Bit(question));
}

void ChooseFileAtStart(TForm1& form, const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  QTimer::singleShot(0, &form, [&form, full] {
    Application->Dispatch([&form, &full] { form.ChooseFile(full); });
  });
}

QString DroppedFile(const QList<QUrl>& urls) {
  if (urls.size() != 1) {
    throw blankfill::EFileError("Drop one file at a time, not " + std::to_string(urls.size()));
  }
  if (!IsLocalFileUrl(urls.first())) {
    throw blankfill::EFileError("Not a local file: " +
                                urls.first().toDisplayString().toLocal8Bit().toStdString());
  }
  return urls.first().toLocalFile();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Any list of files is let in, so that a refused one is told why.
  if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && IsLocalFileUrl(urls.first())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
  // The file manager waits for the drop to end: the backup, or the error
  // box, comes after it, from the message loop.
  QTimer::singleShot(0, this, [this, urls] {
    Application->Dispatch([this, &urls] { ChooseFile(DroppedFile(urls)); });
  });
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
