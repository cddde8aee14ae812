// Drops on a real X server (Xvfb), with and without a window manager: a
// window that plays the file manager drags a list of files onto the form,
// moved by the pointer through the server (XTest) as a user's mouse moves
// it, and offers a move as file managers do. Run by tests/ui/run-under-xvfb.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/window_helpers.h"
#include "tests/ui/qt/x_input.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

using blankfill::testing::ReadFile;
using blankfill::testing::TempDir;
using blankfill::testing::WriteFile;
using namespace blankfill::testing::window;

namespace {

QPoint CentreOf(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

// Starts a drag of `urls` once the pointer moves with the button held, and
// keeps what the drop target made of it.
class FileManager : public QWidget {
 public:
  explicit FileManager(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle("files");
    setGeometry(40, 40, 120, 120);
  }
  bool dragging = false;
  bool dragEnded = false;
  Qt::DropAction result = Qt::IgnoreAction;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || dragging || dragEnded) return;
    dragging = true;
    auto* drag = new QDrag(this);
    auto* offered = new QMimeData;
    offered->setUrls(urls_);
    drag->setMimeData(offered);
    result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    dragging = false;
    dragEnded = true;
  }

 private:
  QList<QUrl> urls_;
};

// Counts the drag events that reach `target` through the window system.
struct DragSeen : QObject {
  int events = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) ++events;
    return false;
  }
};

class DropTest : public QObject {
  Q_OBJECT

  // Drags the file manager's files onto the form and drops them there;
  // `beforeDrop` runs just before the button is released.
  void DragOnto(TForm1& form, FileManager& files, XInput& input,
                const std::function<void()>& beforeDrop = [] {}) {
    DragSeen seen;
    form.installEventFilter(&seen);
    const QPoint target = CentreOf(&form);
    Script script;
    script.Start({{"the drag to begin", [&] { return files.dragging; },
                   [&] {
                     const QPoint from = CentreOf(&files);
                     for (int step = 1; step <= 10; ++step)
                       input.MoveTo(from + (target - from) * step / 10);
                   }},
                  {"the drag to reach the window", [&] { return seen.events > 0; },
                   [&] {
                     input.MoveTo(target + QPoint(1, 0));
                     beforeDrop();
                     input.Release();
                   }}},
                 [&] {
                   input.Release();
                   QDrag::cancel();
                 });
    input.MoveTo(CentreOf(&files));
    input.Press();
    input.MoveTo(CentreOf(&files) + QPoint(2 * QApplication::startDragDistance(), 0));
    QTRY_VERIFY_WITH_TIMEOUT(script.Done() && files.dragEnded, 15000);
    form.removeEventFilter(&seen);
    QVERIFY2(script.Failure().isEmpty(), qPrintable(script.Failure()));
  }

 private slots:
  void initTestCase() {
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
  }

  void aDropOfTwoFilesIsRefusedWithTheErrorBox() {
    XInput input;
    QVERIFY2(input.Ok(), "no X server to send input to");
    TempDir dir;
    WriteFile(dir / "a.txt", "\t");
    WriteFile(dir / "b.txt", "\t");
    TForm1& form = *Form1;
    FileManager files({QUrl::fromLocalFile(QString::fromStdString(dir / "a.txt")),
                       QUrl::fromLocalFile(QString::fromStdString(dir / "b.txt"))});
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));

    ErrorBox box;
    DragOnto(form, files, input, [&] { ReadErrorBox(box); });
    QCOMPARE(files.result, Qt::IgnoreAction);
    QTRY_VERIFY(box.shown);
    QCOMPARE(box.text, QString("Drop one file at a time, not 2."));
    QVERIFY(!form.BlankfillBtn->isEnabled());
    QCOMPARE(dir.Names(), (std::set<std::string>{"a.txt", "b.txt"}));
  }

  void aDroppedFileIsCopiedNotMovedAndChosen() {
    XInput input;
    QVERIFY2(input.Ok(), "no X server to send input to");
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "notes.txt");
    WriteFile(chosen.toStdString(), "a\tb");
    TForm1& form = *Form1;
    FileManager files({QUrl::fromLocalFile(chosen)});
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));

    DragOnto(form, files, input);
    QCOMPARE(files.result, Qt::CopyAction);
    QTRY_VERIFY(form.BlankfillBtn->isEnabled());
    QCOMPARE(form.OpenDialog->FileName(), chosen);
    QCOMPARE(ReadFile(dir / "notes.bak"), std::string("a\tb"));
    QCOMPARE(ReadFile(chosen.toStdString()), std::string("a\tb"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.Initialize();
  // The program's one form, as in the program: it owns the error box, which
  // a window manager then places over it without asking.
  application.CreateForm(Form1);
  DropTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "drop_test.moc"
