#pragma once

// Helpers for tests of the window: answering the modal windows it runs (the
// open dialog, the error box) from their own event loops, and clicks.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace blankfill::testing::window {

// Answers the next modal window of class T as soon as it shows, from the
// event loop that the window runs; fails the test if none shows in time.
template <typename T>
void WhenShown(std::function<void(T*)> answer) {
  auto* timer = new QTimer;
  auto* waited = new int(0);
  QObject::connect(timer, &QTimer::timeout, [timer, waited, answer] {
    if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      delete waited;
      answer(window);
    } else if (++*waited > 500) {
      timer->stop();
      timer->deleteLater();
      delete waited;
      QFAIL("no modal window showed");
    }
  });
  timer->start(10);
}

// Clicks a button of Qt's own file dialog. A dialog without one (a native
// dialog, another layout) fails the test and is closed, so nothing hangs.
inline void ClickDialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
  QAbstractButton* button = buttons != nullptr ? buttons->button(which) : nullptr;
  if (button == nullptr) {
    dialog->reject();
    QFAIL("the file dialog has no such button");
  }
  QTest::mouseClick(button, Qt::LeftButton);
  if (dialog->isVisible()) {
    dialog->reject();
    QFAIL("the file dialog did not close");
  }
}

// Types `path` (unless it is null) into the file dialog's name box and
// clicks a button.
inline void AnswerDialog(const QString& path, QDialogButtonBox::StandardButton which) {
  WhenShown<QFileDialog>([path, which](QFileDialog* dialog) {
    if (!path.isNull()) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) {
        dialog->reject();
        QFAIL("the file dialog has no name box");
      }
      name->setText(path);
    }
    ClickDialogButton(dialog, which);
  });
}

inline void ChooseInDialog(const QString& path) { AnswerDialog(path, QDialogButtonBox::Open); }
inline void CancelDialog() { AnswerDialog(QString(), QDialogButtonBox::Cancel); }

// What an error box showed.
struct ErrorBox {
  bool shown = false;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QAbstractButton*>::size_type buttons = 0;
  bool okButton = false;
};

// Reads the next error box and closes it with its OK button.
inline void ReadErrorBox(ErrorBox& box) {
  WhenShown<QMessageBox>([&box](QMessageBox* message) {
    box.shown = true;
    box.caption = message->windowTitle();
    box.text = message->text();
    box.icon = message->icon();
    box.buttons = message->buttons().size();
    box.okButton = message->button(QMessageBox::Ok) != nullptr;
    QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
  });
}

inline void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

}  // namespace blankfill::testing::window
