// The open dialog on a real X server (Xvfb), with and without a window
// manager, driven by input through the server as a user gives it: a name
// typed into the dialog while its list of completions is open, Return, and
// then one click on the convert button, which must convert the file.
// Run by tests/ui/run-under-xvfb.

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/x_input.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

using blankfill::testing::ReadFile;
using blankfill::testing::TempDir;
using blankfill::testing::WriteFile;

namespace {

QPoint CentreOf(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

QFileDialog* ShownDialog() {
  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  return dialog != nullptr && dialog->isActiveWindow() ? dialog : nullptr;
}

QLineEdit* NameBox() {
  QFileDialog* dialog = ShownDialog();
  return dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
}

// The top-level windows on screen other than `form`.
QStringList OtherVisibleWindows(const QWidget* form) {
  QStringList names;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window != form && window->isVisible()) names << window->metaObject()->className();
  }
  return names;
}

class DialogClickTest : public QObject {
  Q_OBJECT

 private slots:
  void aClickRightAfterReturnInTheDialogConverts() {
    XInput input;
    QVERIFY2(input.Ok(), "no X server to send input to");
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "notes.txt");
    WriteFile(chosen.toStdString(), "a\tb\n");

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (qEnvironmentVariableIsSet("BLANKFILL_TEST_WM")) {
      // The window manager has framed the window before it is used.
      QTRY_VERIFY_WITH_TIMEOUT(form.frameGeometry().size() != form.size(), 10000);
    }
    QTest::qWait(200);

    Script script;
    script.Start({
        {"the dialog", [] { return NameBox() != nullptr; },
         // A window manager that gives the focus to the window under the
         // pointer gives it to the dialog.
         [&] { input.MoveTo(CentreOf(NameBox())); }},
        {"the name box's focus", [] { return NameBox()->hasFocus(); },
         [&] { input.Type(chosen); }},
        {"the typed name and its list of completions",
         [&] {
           QLineEdit* name = NameBox();
           return name->text() == chosen && name->completer() != nullptr &&
                  name->completer()->popup()->isVisible();
         },
         [&] { input.PressReturn(); }},
    }, [] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
    });
    input.Click(CentreOf(form.OpenBtn));
    QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 15000);
    QVERIFY2(script.Failure().isEmpty(), qPrintable(script.Failure()));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 5000);
    QTRY_VERIFY(form.BlankfillBtn->isEnabled());
    QCOMPARE(form.OpenDialog->FileName(), chosen);
    const QStringList leftOnScreen = OtherVisibleWindows(&form);

    input.Click(CentreOf(form.BlankfillBtn));
    QTRY_VERIFY2_WITH_TIMEOUT(!form.BlankfillBtn->isEnabled(), 
                              qPrintable("the first click did not convert; on screen besides "
                                         "the window: " + leftOnScreen.join(", ")),
                              5000);
    QCOMPARE(ReadFile(chosen.toStdString()), std::string("a  b\n"));
    QVERIFY2(leftOnScreen.isEmpty(), qPrintable(leftOnScreen.join(", ")));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.Initialize();
  DialogClickTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "dialog_click_test.moc"
