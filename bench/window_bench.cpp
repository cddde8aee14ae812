// Measures the whole job of one file through the window against the core's
// job alone and against a plain durable copy, all in the same run and on
// the same file:
//   - the window: a click on OpenBtn, the file chosen in the real dialog, a
//     click on BlankfillBtn, with the bar drawn as the pass goes;
//   - the core: PrepareJob and RunPass with a display that draws nothing,
//     as job_bench measures them;
//   - the reference: cp --reflink=never of the file, then sync of the copy.
// Each job starts from the same state (bench::FreshFile): a fresh copy of
// the file that shares no blocks, in the page cache and on disk, with no
// backup and no record beside it; the copy reads the same bytes, as
// cached, from the file that the fresh copies are made from. The order of the three turns
// from run to run, so that a drift of the machine weighs on each alike.
//
//   window_bench [--size-mib N] [--runs N] [--dir DIR]
//
// Offscreen unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run, say).
// Prints medians and ratios.

#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support.h"
#include "core/conversion_job.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

namespace {

// Counts the bar's paints.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// Chooses `path` in the file dialog as soon as it shows.
void ChooseInDialog(const QString& path) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
    dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->click();
  });
  timer->start(0);
}

// A message box means that the job failed or was not fresh: said, and the
// benchmark ends, rather than waiting for a click that never comes.
void FailOnMessageBox() {
  auto* timer = new QTimer(QApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::fprintf(stderr, "window_bench: the window said: %s\n", qPrintable(box->text()));
      std::exit(1);
    }
  });
  timer->start(100);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  TApplication application(argc, argv);
  application.Initialize();
  try {
    const bench::Options options = bench::ParseOptions(argc, argv);
    const std::string dir = options.base + "/blankfill-window-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string master = dir + "/master.src";
    const std::string work = dir + "/work.src";
    const std::string copy = dir + "/copy.src";
    bench::MakeSource(master, options.sizeMiB << 20);
    const std::int64_t converted = bench::ConvertedSize(master);
    std::printf("file: %lld MiB, %.1f %% tabs, %d runs each, in %s, platform %s\n",
                static_cast<long long>(options.sizeMiB), bench::TabShare(master), options.runs,
                dir.c_str(), qPrintable(QGuiApplication::platformName()));

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) throw std::runtime_error("the window did not show");
    FailOnMessageBox();
    PaintCounter counter;
    form.ProgressBar->installEventFilter(&counter);

    std::vector<double> cp, job, window, prepare, pass, open, convert, jobRatio, windowRatio, paired;
    int paints = 0;
    const auto measureCp = [&] {
      cp.push_back(bench::CopyAndSyncSeconds(master, copy));
      std::filesystem::remove(copy);
    };
    const auto measureJob = [&] {
      bench::FreshFile(master, work);
      job.push_back(bench::Seconds([&] {
        blankfill::ConversionJob core;
        bench::NullProgress progress;
        prepare.push_back(bench::Seconds([&] { blankfill::PrepareJob(core, work); }));
        pass.push_back(bench::Seconds([&] { blankfill::RunPass(core, progress); }));
      }));
      bench::CheckConverted(work, converted, "the core");
    };
    const auto measureWindow = [&] {
      bench::FreshFile(master, work);
      counter.paints = 0;
      ChooseInDialog(QString::fromStdString(work));
      window.push_back(bench::Seconds([&] {
        open.push_back(bench::Seconds([&] { form.OpenBtn->click(); }));
        convert.push_back(bench::Seconds([&] { form.BlankfillBtn->click(); }));
      }));
      paints = counter.paints;
      if (form.ProgressBar->value() != form.ProgressBar->maximum() || form.BlankfillBtn->isEnabled())
        throw std::runtime_error("the bar did not end full, or the convert button is still enabled");
      bench::CheckConverted(work, converted, "the window");
      // What the window left to do once the pass returned (the bar's last
      // paint and the like) runs here, outside the time, as it would run
      // after the job for a user.
      QCoreApplication::processEvents();
    };
    const std::function<void()> roads[] = {measureJob, measureWindow, measureCp};
    for (int run = 0; run < options.runs; ++run) {
      for (int i = 0; i < 3; ++i) roads[(run + i) % 3]();
      jobRatio.push_back(job.back() / cp.back());
      windowRatio.push_back(window.back() / cp.back());
      paired.push_back(window.back() / job.back());
    }

    const double tCp = bench::Median(cp), tJob = bench::Median(job), tWindow = bench::Median(window);
    std::printf("median cp --reflink=never + sync:            %8.3f s\n", tCp);
    std::printf("median job (PrepareJob + RunPass):           %8.3f s   job / (cp + sync) = %.3f (each run's: median %.3f)\n",
                tJob, tJob / tCp, bench::Median(jobRatio));
    std::printf("median window's job (open, choose, convert): %8.3f s   window / (cp + sync) = %.3f (each run's: median %.3f)\n",
                tWindow, tWindow / tCp, bench::Median(windowRatio));
    std::printf("window / job = %.3f (each run's: median %.3f)  (target <= 1.05)\n", tWindow / tJob,
                bench::Median(paired));
    const auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("  fastest runs: cp + sync %.3f s, job %.3f s, window %.3f s; window / job = %.3f\n",
                fastest(cp), fastest(job), fastest(window), fastest(window) / fastest(job));
    std::printf("  the window's open command (dialog + PrepareJob) %.3f s, convert command %.3f s, %d paints of the bar;\n"
                "  the job's PrepareJob %.3f s, RunPass %.3f s\n",
                bench::Median(open), bench::Median(convert), paints, bench::Median(prepare),
                bench::Median(pass));
    std::filesystem::remove_all(dir);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window_bench: %s\n", error.what());
    return 1;
  }
}
