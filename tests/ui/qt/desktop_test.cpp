// Files chosen from outside the open dialog: the command line, the desktop
// entry that a file manager's "Open with" runs, and drops. Each must do what
// choosing the file in the dialog does. Runs offscreen.

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/window_helpers.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

using blankfill::testing::Exists;
using blankfill::testing::Mtime;
using blankfill::testing::ReadFile;
using blankfill::testing::SetMtime;
using blankfill::testing::TempDir;
using blankfill::testing::WriteFile;
using namespace blankfill::testing::window;

namespace {

// Drives a real window, and in two tests the built program as a separate process, with files named
// from outside the open dialog. Qt Test calls init and cleanup around each test function and data
// row, so a test starts with a new form and nothing chosen. The accepted ways in, a command line
// name and a drop, end in one shared check that converts the file and reopens the dialog. Refused
// ones are read from the error box, whose reader has to be set up before the step that fails.
const platform::FileTime kTime{1'702'203'337, 800'000'000};
// What kTime becomes on the converted file: the odd second 1702203337 with its fraction goes down
// to the even 1702203336 with none. The backup is compared with the full kTime instead.
const platform::FileTime kTimeEvenSecond{1'702'203'336, 0};

// The command that the desktop entry gives for opening `file`, with the
// program built here in place of the installed one.
QStringList DesktopEntryCommand(const QString& file) {
  // An empty list stands for every failure here, and the caller's check for two elements reports
  // it.
  QFile entry(BLANKFILL_DESKTOP_ENTRY);
  if (!entry.open(QIODevice::ReadOnly)) return {};
  for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
    if (!line.startsWith("Exec=")) continue;
    // Drops the five characters of "Exec=" and splits before %f is filled in, so a path with
    // spaces stays one argument. "Exec=blankfill %f" gives the program's path and the file.
    QStringList command = line.mid(5).split(' ', Qt::SkipEmptyParts);
    if (command.isEmpty() || command.first() != "blankfill") return {};
    command.first() = BLANKFILL_PROGRAM;
    for (QString& argument : command) argument.replace("%f", file);
    return command;
  }
  return {};
}

// A drag from a file manager that offers `urls` for copying or moving,
// entered into `target` and dropped there.
struct DropResult {
  bool enterAccepted = false;
  bool dropAccepted = false;
  Qt::DropAction action = Qt::IgnoreAction;
};
// Sends both events directly, so they are handled before sendEvent returns and the local mime data
// outlives their use.
DropResult Drop(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  // Proposes a move, so a copy in the result can only come from the window's own choice.
  enter.setDropAction(Qt::MoveAction);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
  drop.setDropAction(Qt::MoveAction);
  // Clears the accepted flag first, so that finding it set afterwards shows that the drop was
  // really taken.
  drop.ignore();
  QApplication::sendEvent(target, &drop);
  return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

class DesktopTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;

  // The state that choosing `chosen` leaves, holding "a", tab, "b" and
  // dated kTime: its backup, the convert command, the dialog's next start,
  // and the stored time, which the pass gives back.
  void VerifyChosenAndConverts(const QString& chosen) {
    // Waits with the event loop running, as the choice may be completed only after the caller's
    // step has returned. A failed check leaves just this helper, not the test, so callers run it
    // last.
    QTRY_VERIFY(form_->BlankfillBtn->isEnabled());
    QCOMPARE(form_->OpenDialog->FileName(), chosen);
    // Takes off four characters, so `chosen` must end in an extension such as ".txt": "notes.txt"
    // gives "notes.bak".
    const std::string backup = chosen.chopped(4).toStdString() + ".bak";
    QCOMPARE(ReadFile(backup), std::string("a\tb"));
    QCOMPARE(Mtime(backup), kTime);

    Click(form_->BlankfillBtn);
    QCOMPARE(ReadFile(chosen.toStdString()), std::string("a  b"));
    QCOMPARE(Mtime(chosen.toStdString()), kTimeEvenSecond);

    QStringList startedWith;
    // Set up before the click, because startedWith is compared as soon as Click returns; by then
    // the dialog must have been read and cancelled.
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      startedWith = dialog->selectedFiles();
      ClickDialogButton(dialog, QDialogButtonBox::Cancel);
    });
    Click(form_->OpenBtn);
    QCOMPARE(startedWith, QStringList{chosen});
  }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    // Waits until the window is on the screen, so that clicks and drops reach a shown form.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // The program answers on the terminal and ends; it never starts the
  // window system (the platform named here does not exist, and starting it
  // would abort the program).
  void theProgramAnswersOnTheTerminal_data() {
    // The columns `out` and `err` hold regular expressions: "^$" asks for no output, and a pattern
    // without "^" may have other text before it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "^Usage: blankfill \\[FILE\\]\n"
                            << "^$";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "^blankfill 0\\.1\n$" << "^$";
    QTest::newRow("two files") << QStringList{"a", "b"} << 2 << "^$"
                               << "more than one file.*\nUsage: blankfill \\[FILE\\]\n";
    QTest::newRow("an unknown option")
        << QStringList{"--bogus"} << 2 << "^$" << "unknown option '--bogus'\nUsage: blankfill";
  }
  void theProgramAnswersOnTheTerminal() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    program.setProcessEnvironment(environment);
    program.start(BLANKFILL_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(10000));
    // Checked before the exit code, which has a meaning only when the process ended by itself; an
    // abort counts as a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(stdOut.contains(QRegularExpression(out)), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(QRegularExpression(err)), qPrintable(stdErr));
  }

  // The program itself, started on a file as a terminal or a file manager
  // starts it: it backs the file up at once.
  void theProgramStartsWithTheFileChosen_data() {
    QTest::addColumn<bool>("fromDesktopEntry");
    QTest::newRow("command line, a name in the current folder") << false;
    QTest::newRow("the desktop entry's command") << true;
  }
  void theProgramStartsWithTheFileChosen() {
    QFETCH(bool, fromDesktopEntry);
    TempDir dir;
    WriteFile(dir / "notes.txt", "a\tb");
    SetMtime(dir / "notes.txt", kTime);
    QStringList command = fromDesktopEntry
                              ? DesktopEntryCommand(QString::fromStdString(dir / "notes.txt"))
                              : QStringList{BLANKFILL_PROGRAM, "notes.txt"};
    // Program and file, nothing else. This also stops an empty list before takeFirst, which needs
    // an element.
    QVERIFY2(command.size() == 2, qPrintable(command.join(' ')));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    // The row with the bare name "notes.txt" depends on this folder to find its file.
    program.setWorkingDirectory(QString::fromStdString(dir.path()));
    // The list is passed by reference, so the program sees it without its first element whichever
    // argument is evaluated first.
    program.start(command.takeFirst(), command);
    QVERIFY(program.waitForStarted());
    // The backup's appearance is the sign, visible from outside the process, that the file was
    // chosen.
    QTRY_VERIFY_WITH_TIMEOUT(Exists(dir / "notes.bak"), 10000);
    // Read before kill, which would end the process in any case. The program must still be running
    // with its window after the choice, not have backed up and quit.
    const bool stillRunning = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    QVERIFY2(stillRunning, program.readAllStandardError().constData());
    QCOMPARE(ReadFile(dir / "notes.bak"), std::string("a\tb"));
    QCOMPARE(Mtime(dir / "notes.bak"), kTime);
  }

  void aFileFromTheCommandLineIsChosenAsInTheDialog() {
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "notes.txt");
    WriteFile(dir / "notes.txt", "a\tb");
    SetMtime(dir / "notes.txt", kTime);
    // The current folder belongs to the whole process, so it is put back for the later tests and
    // before the temporary folder is removed.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.path()));
    ChooseFileAtStart(*form_, "notes.txt");
    QDir::setCurrent(before);  // the name was made full at once
    VerifyChosenAndConverts(chosen);
  }

  void aMissingFileFromTheCommandLineShowsTheErrorBox() {
    TempDir dir;
    ErrorBox box;
    // Prepared first, since the box may appear during the choice itself; `box` is filled in when
    // it does.
    ReadErrorBox(box);
    ChooseFileAtStart(*form_, QString::fromStdString(dir / "missing.txt"));
    QTRY_VERIFY(box.shown);
    QVERIFY2(box.text.contains("No such file or directory"), qPrintable(box.text));
    QVERIFY(!form_->BlankfillBtn->isEnabled());
    // The refused name stays in the dialog, as it does after a missing name typed there.
    QCOMPARE(form_->OpenDialog->FileName(), QString::fromStdString(dir / "missing.txt"));
  }

  void aDroppedFileIsChosenAsInTheDialog() {
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "notes.txt");
    WriteFile(dir / "notes.txt", "a\tb");
    SetMtime(dir / "notes.txt", kTime);
    const DropResult drop = Drop(form_.get(), {QUrl::fromLocalFile(chosen)});
    QVERIFY(drop.enterAccepted);
    QVERIFY(drop.dropAccepted);
    QCOMPARE(drop.action, Qt::CopyAction);  // the file manager keeps its file
    VerifyChosenAndConverts(chosen);
  }

  void aDropOfOtherThanOneLocalFileIsRefused_data() {
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("message");
    // "/TMP" stands for the test's folder, whose name is known only when the test runs; it is
    // replaced in both the address and the message.
    QTest::newRow("two files") << QStringList{"file:///TMP/a.txt", "file:///TMP/b.txt"}
                               << "Drop one file at a time, not 2.";
    QTest::newRow("a web address") << QStringList{"https://example.org/a.txt"}
                                   << "Not a local file: https://example.org/a.txt.";
    QTest::newRow("a file of another host") << QStringList{"file://elsewhere.example/TMP/a.txt"}
                                            << "Not a local file: file://elsewhere.example/TMP/a.txt.";
  }
  void aDropOfOtherThanOneLocalFileIsRefused() {
    QFETCH(QStringList, urls);
    QFETCH(QString, message);
    TempDir dir;
    WriteFile(dir / "a.txt", "\t");
    WriteFile(dir / "b.txt", "\t");
    const QString folder = QString::fromStdString(dir.path());
    QList<QUrl> dropped;
    for (const QString& url : urls) dropped << QUrl(QString(url).replace("/TMP", folder));

    ErrorBox box;
    ReadErrorBox(box);
    const DropResult drop = Drop(form_.get(), dropped);
    QVERIFY(drop.enterAccepted);  // let in, to be refused with a reason
    QVERIFY(!drop.dropAccepted);
    QTRY_VERIFY(box.shown);
    QCOMPARE(box.text, QString(message).replace("/TMP", folder));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(!form_->BlankfillBtn->isEnabled());
    // Unlike a missing file, a refused drop never reaches the dialog's name, and the folder's
    // unchanged list shows that no backup was made.
    QVERIFY(form_->OpenDialog->FileName().isEmpty());
    QCOMPARE(dir.Names(), (std::set<std::string>{"a.txt", "b.txt"}));
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application is built, which reads it. A desktop's platform theme could
  // bring its own file dialog in place of the Qt widgets that the tests click.
  qunsetenv("QT_QPA_PLATFORMTHEME");
  TApplication application(argc, argv);
  application.Initialize();
  DesktopTest test;
  // Returns the number of failed tests, so zero means success to whatever runs the program.
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_test.moc"
