/*
 * Wraps one QApplication and turns errors that leave event handlers into message boxes. After
 * construction, Initialize sets the title that the boxes use as their caption, CreateForm stores
 * the window, and Run shows it and enters Qt's loop. Dispatch hands what it catches to
 * ShowException, which shares ShowBox with ShowNotice.
 */
#include "ui/qt/application.h"

#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <exception>

#include "ui/common/text_rules.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
  Application = this;
}

TApplication::~TApplication() {
  // Another object may have taken over the global since, so it is cleared only while it still
  // points here.
  if (Application == this) Application = nullptr;
}

// The icon lives in the UI library's resources, which a static library
// must register by hand.
static void RegisterResources() { Q_INIT_RESOURCE(blankfill); }

void TApplication::Initialize() {
  RegisterResources();
  title_ = QFile::decodeName(QByteArray::fromStdString(blankfill::ApplicationTitle(
      QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString())));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}

int TApplication::Run() {
  // Without a form there is no window whose closing could end the loop, so the run ends at once
  // with status 0.
  if (!mainForm_) return 0;
  mainForm_->show();
  return QApplication::exec();
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown error"));
  }
}

namespace {
void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* owner) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
}  // namespace

void TApplication::ShowException(const QString& message) {
  const std::string shown = blankfill::WithFullStop(message.toLocal8Bit().toStdString());
  ShowBox(QMessageBox::Critical, title_, QString::fromLocal8Bit(shown), mainForm_.get());
}

void TApplication::ShowNotice(const QString& message) {
  ShowBox(QMessageBox::Warning, title_, message, mainForm_.get());
}

bool TApplication::AskQuestion(const QString& question) {
  // Escape or closing the box counts as No.
  return QMessageBox::question(mainForm_.get(), title_, question,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}
