// An interrupted conversion as a user meets it in the window: the disk
// fills during the pass, or the program is killed during it; choosing the
// file again tells the user, keeps the backup, and one click finishes the
// job. Runs offscreen, with the real dialog and boxes, on real files.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QApplication>
#include <QTest>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt/window_helpers.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

extern char** environ;

using namespace blankfill::testing;
using namespace blankfill::testing::window;

namespace {

const std::string kRecord = ".f.bak.blankfill-unfinished";
constexpr platform::FileTime kTime{1'702'203'337, 800'000'000};
constexpr platform::FileTime kTimeCut{1'702'203'336, 0};

// 2 MiB with tabs throughout: sixteen blocks of the pass.
std::string Original() {
  std::string text;
  while (text.size() < (std::size_t{2} << 20)) text += "\tvalue\t= count;\t// note\n";
  return text;
}

std::string Converted(const std::string& in) {
  std::string out;
  for (char c : in) out += c == '\t' ? std::string("  ") : std::string(1, c);
  return out;
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The child: a window that chooses `path`, starts the pass, and is killed
// (SIGKILL, as by the system) right after its `writes`-th write.
int RunAndGetKilled(const std::string& path, long writes) {
  TForm1 form;
  form.show();
  form.ChooseFile(QString::fromStdString(path));
  long seen = 0;
  platform::SetOperationObserver([&](const platform::Operation& operation) {
    if (operation.kind == platform::Operation::Kind::Write && ++seen == writes) ::raise(SIGKILL);
  });
  QTest::mouseClick(form.BlankfillBtn, Qt::LeftButton);
  return 3;  // not killed: the test fails on this status
}

class InterruptionWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;

  // Chooses `path` again after an interruption: the box tells of it and
  // names the backup, which is kept; the convert command is enabled; one
  // click finishes the job as an uninterrupted one would have.
  void ChooseAgainAndFinish(const TempDir& dir, const std::string& original) {
    const std::string chosen = dir / "f.txt";
    const ino_t backup = Inode(dir / "f.bak");
    ErrorBox box;
    ReadErrorBox(box);
    ChooseInDialog(QString::fromStdString(chosen));
    Click(form_->OpenBtn);
    QVERIFY(box.shown);
    QVERIFY2(box.text.contains("did not finish"), qPrintable(box.text));
    QVERIFY2(box.text.contains(QString::fromStdString(dir / "f.bak")), qPrintable(box.text));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.caption, Application->Title());
    QVERIFY(form_->BlankfillBtn->isEnabled());
    QCOMPARE(Inode(dir / "f.bak"), backup);
    QVERIFY(ReadFile(dir / "f.bak") == original);

    Click(form_->BlankfillBtn);
    QVERIFY(ReadFile(chosen) == Converted(original));
    QCOMPARE(Mtime(chosen), kTimeCut);
    QVERIFY(ReadFile(dir / "f.bak") == original);
    QVERIFY(!Exists(dir / kRecord));
    QCOMPARE(form_->ProgressBar->value(), form_->ProgressBar->maximum());
    QVERIFY(!form_->BlankfillBtn->isEnabled());
  }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    platform::FailAt(0);
    form_.reset();
  }

  // The disk fills during the pass: the error box names the backup, the
  // convert command stays enabled; the user makes room and chooses the
  // file again.
  void aFullDiskDuringThePassCostsNothing() {
    TempDir dir;
    const std::string original = Original();
    WriteFile(dir / "f.txt", original);
    SetMtime(dir / "f.txt", kTime);
    ChooseInDialog(QString::fromStdString(dir / "f.txt"));
    Click(form_->OpenBtn);
    QVERIFY(form_->BlankfillBtn->isEnabled());

    // The record, two blocks, and then no room for the third.
    platform::FailAt(4, "write", std::make_error_code(std::errc::no_space_on_device));
    ErrorBox box;
    ReadErrorBox(box);
    Click(form_->BlankfillBtn);
    platform::FailAt(0);
    QVERIFY(box.shown);
    QVERIFY2(box.text.contains("No space left on device"), qPrintable(box.text));
    QVERIFY2(box.text.contains(QString::fromStdString("kept in the backup \"" + dir / "f.bak" + "\"")),
             qPrintable(box.text));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(form_->BlankfillBtn->isEnabled());
    QVERIFY(ReadFile(dir / "f.txt") != original);
    QVERIFY(ReadFile(dir / "f.bak") == original);
    QVERIFY(Exists(dir / kRecord));

    ChooseAgainAndFinish(dir, original);
  }

  // The program is killed during the pass, at its first block, in the
  // middle and at its last; a new run of it chooses the file again.
  void aProgramKilledDuringThePassCostsNothing_data() {
    QTest::addColumn<long>("writes");  // the record's write comes first
    QTest::newRow("after the first block") << 2L;
    QTest::newRow("in the middle") << 9L;
    QTest::newRow("after the last block") << 18L;
  }
  void aProgramKilledDuringThePassCostsNothing() {
    QFETCH(long, writes);
    TempDir dir;
    const std::string original = Original();
    WriteFile(dir / "f.txt", original);
    SetMtime(dir / "f.txt", kTime);

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string count = std::to_string(writes);
    const std::string path = dir / "f.txt";
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>("--killed-after"),
                            const_cast<char*>(count.c_str()), const_cast<char*>(path.c_str()),
                            nullptr};
    pid_t pid = 0;
    QCOMPARE(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the child was not killed");
    QVERIFY(ReadFile(path) != original);
    QVERIFY(ReadFile(dir / "f.bak") == original);
    QVERIFY(Exists(dir / kRecord));

    ChooseAgainAndFinish(dir, original);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qunsetenv("QT_QPA_PLATFORMTHEME");
  TApplication application(argc, argv);
  application.Initialize();
  if (argc == 4 && std::string(argv[1]) == "--killed-after")
    return RunAndGetKilled(argv[3], std::stol(argv[2]));
  InterruptionWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "interruption_window_test.moc"
