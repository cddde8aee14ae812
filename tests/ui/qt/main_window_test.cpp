// The window as a user meets it: real clicks, the real open dialog, the real
// error box, real files in a temporary folder. Runs offscreen.

#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/file_lock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"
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

std::string Local(const QString& path) { return path.toStdString(); }

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void windowMatchesItsStoredDescription() {
    TForm1& form = *form_;
    QCOMPARE(form.windowTitle(), QString("!!!"));
    QCOMPARE(form.frameGeometry(), QRect(408, 263, 143, 98));  // no frame offscreen
    QCOMPARE(form.font().family(), QString("MS Sans Serif"));
    QCOMPARE(form.font().pointSize(), 8);

    QCOMPARE(form.OpenBtn->text(), QString("OpenBtn"));
    QCOMPARE(form.OpenBtn->geometry(), QRect(8, 8, 89, 25));
    QVERIFY(form.OpenBtn->isEnabled());
    QCOMPARE(form.BlankfillBtn->text(), QString("BlankfillBtn"));
    QCOMPARE(form.BlankfillBtn->geometry(), QRect(8, 40, 89, 25));
    QVERIFY(!form.BlankfillBtn->isEnabled());

    QCOMPARE(form.ProgressBar->geometry(), QRect(104, 8, 25, 57));
    QCOMPARE(form.ProgressBar->minimum(), 0);
    QCOMPARE(form.ProgressBar->maximum(), 100);
    QCOMPARE(form.ProgressBar->value(), 0);
    QCOMPARE(form.ProgressBar->orientation(), Qt::Horizontal);

    QCOMPARE(form.OpenBtn->nextInFocusChain(), static_cast<QWidget*>(form.BlankfillBtn));
    QCOMPARE(form.BlankfillBtn->nextInFocusChain(), static_cast<QWidget*>(form.ProgressBar));
  }

  void insideSize_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("inside");
    // The controls reach x = 128 and y = 64 (the bar's last pixel).
    QTest::newRow("no frame") << QSize(0, 0) << QSize(143, 98);
    QTest::newRow("a frame the controls fit in") << QSize(4, 31) << QSize(139, 67);
    QTest::newRow("a tall title bar") << QSize(2, 40) << QSize(141, 65);
    QTest::newRow("a wide frame") << QSize(20, 31) << QSize(129, 67);
  }
  void insideSize() {
    QFETCH(QSize, frame);
    QFETCH(QSize, inside);
    QCOMPARE(InsideSize(QSize(143, 98), frame, form_->childrenRect()), inside);
  }

  void iconIsA32By32ImageIn16Colours() {
    const QImage icon(":/MAINICON");
    QCOMPARE(icon.size(), QSize(32, 32));
    QVERIFY(icon.colorCount() > 0 && icon.colorCount() <= 16);
    QVERIFY(!QApplication::windowIcon().isNull());
  }

  // The rule itself is tested by its table in tests/ui_common; here, that
  // the application object takes this program's own path to it.
  void titleComesFromThisProgramsName() { QCOMPARE(Application->Title(), QString("ui_tests")); }

  void theRoadOfOneFile() {
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "notes.txt");
    WriteFile(Local(chosen), "a\tb\r\n");
    SetMtime(Local(chosen), {1'702'203'337, 800'000'000});

    ChooseInDialog(chosen);
    Click(form_->OpenBtn);
    QVERIFY(form_->BlankfillBtn->isEnabled());
    QCOMPARE(form_->OpenDialog->FileName(), chosen);
    QCOMPARE(ReadFile(dir / "notes.bak"), std::string("a\tb\r\n"));
    QCOMPARE(form_->ProgressBar->maximum(), 100);  // the open command leaves the bar alone

    Click(form_->BlankfillBtn);
    QCOMPARE(ReadFile(Local(chosen)), std::string("a  b\r\n"));
    QCOMPARE(ReadFile(dir / "notes.bak"), std::string("a\tb\r\n"));
    QCOMPARE(Mtime(Local(chosen)), (platform::FileTime{1'702'203'336, 0}));
    QCOMPARE(form_->ProgressBar->maximum(), 5);
    QCOMPARE(form_->ProgressBar->value(), 5);
    QVERIFY(!form_->BlankfillBtn->isEnabled());
  }

  void cancellingTheFirstDialogWritesNothing() {
    TempDir dir;
    WriteFile(dir / "f.txt", "\t");
    AnswerDialog(QString::fromStdString(dir / "f.txt"), QDialogButtonBox::Cancel);
    Click(form_->OpenBtn);
    QVERIFY(!form_->BlankfillBtn->isEnabled());
    QVERIFY(form_->OpenDialog->FileName().isEmpty());
    QVERIFY(!Exists(dir / "f.bak"));
    QCOMPARE(ReadFile(dir / "f.txt"), std::string("\t"));
  }

  void cancellingASecondDialogKeepsTheFileAndItsBackup() {
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "f.txt");
    WriteFile(Local(chosen), "\t");
    ChooseInDialog(chosen);
    Click(form_->OpenBtn);
    QVERIFY(form_->BlankfillBtn->isEnabled());

    CancelDialog();
    Click(form_->OpenBtn);
    QVERIFY(!form_->BlankfillBtn->isEnabled());
    QCOMPARE(form_->OpenDialog->FileName(), chosen);
    QCOMPARE(ReadFile(dir / "f.bak"), std::string("\t"));
    QCOMPARE(ReadFile(Local(chosen)), std::string("\t"));
  }

  void eachRunStartsAtTheLastChosenPathEvenInAMissingFolder() {
    TempDir dir;
    const QString missing = QString::fromStdString(dir / "no such folder/x.txt");
    form_->OpenDialog->SetFileName(missing);
    QStringList startedWith;
    QString title;
    QStringList filters;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      startedWith = dialog->selectedFiles();
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
      QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
      QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
      ClickDialogButton(dialog, QDialogButtonBox::Open);
    });
    ErrorBox box;
    ReadErrorBox(box);
    Click(form_->OpenBtn);
    QCOMPARE(startedWith, QStringList{missing});
    QCOMPARE(title, QString("Open"));
    QVERIFY(filters.isEmpty() || filters == QStringList{"All Files (*)"});
    QCOMPARE(form_->OpenDialog->FileName(), missing);
    QVERIFY(box.shown);  // the backup of a missing file cannot be made
    QVERIFY(!form_->BlankfillBtn->isEnabled());
  }

  void aTypedNameOfAMissingFileIsAcceptedAndItsBackupFails() {
    TempDir dir;
    const QString missing = QString::fromStdString(dir / "missing.txt");
    ChooseInDialog(missing);
    ErrorBox box;
    ReadErrorBox(box);
    Click(form_->OpenBtn);
    QCOMPARE(form_->OpenDialog->FileName(), missing);
    QVERIFY(box.shown);
    QVERIFY2(box.text.contains(QString::fromStdString(dir / "missing.bak")), qPrintable(box.text));
    QVERIFY2(box.text.contains("No such file or directory"), qPrintable(box.text));
    QVERIFY(!form_->BlankfillBtn->isEnabled());
    QVERIFY(!Exists(dir / "missing.bak"));
    QVERIFY(!Exists(dir / "missing.txt"));
  }

  void aReadOnlyFileShowsTheRangeErrorOnEveryAttempt() {
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "ro.txt");
    WriteFile(Local(chosen), "a\tb", 0444);
    ChooseInDialog(chosen);
    Click(form_->OpenBtn);
    QVERIFY(form_->BlankfillBtn->isEnabled());

    for (int attempt = 0; attempt < 2; ++attempt) {
      ErrorBox box;
      ReadErrorBox(box);
      Click(form_->BlankfillBtn);
      QVERIFY(box.shown);
      QCOMPARE(box.caption, QString("ui_tests"));
      QCOMPARE(box.caption, Application->Title());
      QCOMPARE(box.text, QString("TProgressBar property out of range."));
      QCOMPARE(box.icon, QMessageBox::Critical);
      QCOMPARE(box.buttons, 1);
      QVERIFY(box.okButton);
      QVERIFY(form_->BlankfillBtn->isEnabled());
      QCOMPARE(ReadFile(Local(chosen)), std::string("a\tb"));
    }
  }

  // Another conversion of the file (another window, `--convert`) holds it:
  // the window's choice and its pass are refused at once in the error box,
  // and nothing changes; once the other is done, the pass goes through.
  void aFileThatAnotherConversionHoldsIsRefusedInTheErrorBox() {
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "f.txt");
    WriteFile(Local(chosen), "a\tb");
    const QString refusal = "Another conversion of \"" + chosen + "\" is under way";
    platform::FileLock other;
    QVERIFY(!other.Lock(platform::At(Local(chosen))));
    {
      ChooseInDialog(chosen);
      ErrorBox box;
      ReadErrorBox(box);
      Click(form_->OpenBtn);
      QVERIFY(box.shown);
      QVERIFY2(box.text.startsWith(refusal), qPrintable(box.text));
      QVERIFY(!form_->BlankfillBtn->isEnabled());
      QVERIFY(!Exists(dir / "f.bak"));
    }
    other.Unlock();
    ChooseInDialog(chosen);
    Click(form_->OpenBtn);
    QVERIFY(form_->BlankfillBtn->isEnabled());
    QVERIFY(!other.Lock(platform::At(Local(chosen))));  // taken while the window waits for the click
    {
      ErrorBox box;
      ReadErrorBox(box);
      Click(form_->BlankfillBtn);
      QVERIFY(box.shown);
      QVERIFY2(box.text.startsWith(refusal), qPrintable(box.text));
      QVERIFY(form_->BlankfillBtn->isEnabled());
      QCOMPARE(ReadFile(Local(chosen)), std::string("a\tb"));
    }
    other.Unlock();
    Click(form_->BlankfillBtn);
    QCOMPARE(ReadFile(Local(chosen)), std::string("a  b"));
  }

  // A file that looks binary: the convert command asks first, with the
  // title as caption, the file's name and Yes and No, No the default. Return
  // answers No and changes nothing; Yes converts it byte by byte.
  void aBinaryFileIsConvertedOnlyAfterYes() {
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "true.bin");
    const std::string binary("\x7f" "ELF\x02\x01\t\0\0\t", 10);
    WriteFile(Local(chosen), binary);
    ChooseInDialog(chosen);
    Click(form_->OpenBtn);
    QVERIFY(form_->BlankfillBtn->isEnabled());

    ErrorBox question;
    bool noIsDefault = false;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      question.shown = true;
      question.caption = box->windowTitle();
      question.text = box->text();
      question.icon = box->icon();
      question.buttons = box->buttons().size();
      noIsDefault = box->defaultButton() == box->button(QMessageBox::No) &&
                    box->button(QMessageBox::Yes) != nullptr;
      QTest::keyClick(box, Qt::Key_Return);
    });
    Click(form_->BlankfillBtn);
    QVERIFY(question.shown);
    QCOMPARE(question.caption, Application->Title());
    QVERIFY2(question.text.contains("\"" + chosen + "\""), qPrintable(question.text));
    QVERIFY2(question.text.contains("damage a binary file"), qPrintable(question.text));
    QVERIFY2(question.text.contains("Convert it anyway?"), qPrintable(question.text));
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, 2);
    QVERIFY(noIsDefault);
    QCOMPARE(ReadFile(Local(chosen)), binary);
    QVERIFY(form_->BlankfillBtn->isEnabled());
    QCOMPARE(form_->ProgressBar->maximum(), 100);  // no pass ran

    WhenShown<QMessageBox>([](QMessageBox* box) {
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    Click(form_->BlankfillBtn);
    QCOMPARE(ReadFile(Local(chosen)), std::string("\x7f" "ELF\x02\x01  \0\0  ", 12));
    QVERIFY(!form_->BlankfillBtn->isEnabled());
  }

  void theBarRefusesAMaximumBelowItsMinimum() {
    TProgressBar& bar = *form_->ProgressBar;
    try {
      bar.SetMax(-1);
      QFAIL("SetMax(-1) was taken");
    } catch (const std::exception& error) {
      QCOMPARE(QString(error.what()), QString("TProgressBar property out of range"));
    }
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 100);
  }

  // An empty file: nothing to do, so the bar is full at once, and not Qt's
  // busy indicator for a range of 0 to 0.
  void theBarShowsAnEmptyRangeFull() {
    TProgressBar& bar = *form_->ProgressBar;
    bar.SetMax(0);
    bar.SetPosition(0);
    QVERIFY(bar.maximum() > bar.minimum());
    QCOMPARE(bar.value(), bar.maximum());
    bar.SetMax(10);
    bar.SetPosition(3);
    QCOMPARE(bar.maximum(), 10);
    QCOMPARE(bar.value(), 3);
  }

  // The pass holds the event loop: the bar must draw without it, and only
  // when what it shows changes.
  void theBarDrawsAtOnceAndOnlyWhenItsFillChanges() {
    TProgressBar& bar = *form_->ProgressBar;
    QTest::qWait(50);  // let the first paints pass
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
      }
    } counter;
    bar.installEventFilter(&counter);
    bar.SetMax(100'000);
    bar.SetPosition(0);
    const int before = counter.paints;
    for (int position = 1; position <= 100'000; ++position) bar.SetPosition(position);
    const int drawn = counter.paints - before;
    bar.removeEventFilter(&counter);
    // About one paint per pixel of fill: the bar is some 20 pixels wide.
    QVERIFY2(drawn >= 10, qPrintable(QString::number(drawn)));
    QVERIFY2(drawn <= 40, qPrintable(QString::number(drawn)));
    QCOMPARE(bar.value(), 100'000);
  }

  // Qt's setValue costs the bar's geometry and text at each call: the bar
  // takes a value only when its fill moves, while its Position follows
  // every report, and what it shows never lags by a pixel.
  void theBarTakesAValueOnlyWhenItsFillMoves() {
    TProgressBar& bar = *form_->ProgressBar;
    QTest::qWait(50);
    constexpr int kMax = 100'000;
    bar.SetMax(kMax);
    bar.SetPosition(0);
    int taken = 0;
    const auto connection = connect(&bar, &QProgressBar::valueChanged, [&taken] { ++taken; });
    const int pixel = kMax / bar.width() + 1;  // more than one pixel of fill
    int strayed = 0;
    for (int position = 1; position <= kMax; ++position) {
      bar.SetPosition(position);
      if (bar.Position() != position || position - bar.value() >= pixel || bar.value() > position)
        ++strayed;
    }
    disconnect(connection);
    QCOMPARE(strayed, 0);
    QVERIFY2(taken >= 10 && taken <= 40, qPrintable(QString::number(taken)));
    QCOMPARE(bar.value(), kMax);
    bar.SetPosition(kMax / 2);  // a step back is shown at once
    QCOMPARE(bar.value(), kMax / 2);
    bar.SetPosition(0);
    QCOMPARE(bar.value(), 0);

    // A hidden bar paints nothing, and still takes what it would show.
    bar.SetPosition(kMax / 2);
    bar.hide();
    bar.SetPosition(0);
    bar.SetPosition(kMax / 2);
    bar.show();
    QCOMPARE(bar.value(), kMax / 2);
  }

  // The bar paints from looks it keeps: each must be what the style draws
  // for that fill, and a change of what the style shows must be drawn anew.
  void theBarLooksAsTheStyleDrawsIt() {
    TProgressBar& bar = *form_->ProgressBar;
    QProgressBar plain(form_.get());
    plain.setGeometry(bar.geometry().translated(0, 60));
    plain.setTextVisible(false);
    plain.show();
    const auto same = [&] {
      const QImage a = bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage b = plain.grab().toImage().convertToFormat(QImage::Format_ARGB32);
      if (a.size() != b.size()) return false;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
          const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
          if (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
              std::abs(p.blue() - q.blue()) > 2)
            return false;
        }
      return true;
    };
    bar.SetMax(1000);
    plain.setRange(0, 1000);
    for (int position : {0, 1, 250, 500, 999, 1000}) {
      bar.SetPosition(position);
      plain.setValue(bar.value());
      QVERIFY2(same(), qPrintable(QString::number(position)));
    }
    // Begun, with less than a pixel filled: some styles show that.
    bar.SetPosition(0);
    bar.setValue(1);
    plain.setValue(1);
    QVERIFY(same());
    QPalette red = bar.palette();
    red.setColor(QPalette::Highlight, Qt::red);
    bar.setPalette(red);
    plain.setPalette(red);
    bar.SetPosition(500);
    plain.setValue(bar.value());
    QVERIFY(same());
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A platform theme named by the desktop (GTK's, say) cannot start without
  // a display and ends the process; the offscreen platform needs none.
  qunsetenv("QT_QPA_PLATFORMTHEME");
  TApplication application(argc, argv);
  application.Initialize();
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
