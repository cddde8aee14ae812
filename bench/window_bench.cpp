// Measures the whole road of one file through the window, offscreen: a
// click on OpenBtn, the file chosen in the real dialog, a click on
// BlankfillBtn, with the bar drawn as the pass goes. Against it, in the same
// run and on the same file, the core's job alone (PrepareJob and RunPass
// with a progress display that draws nothing).
//
//   window_bench [--size-mib N] [--runs N] [--dir DIR]
//
// Prints medians and their ratio.

#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"
#include "core/conversion_job.h"
#include "platform/file_copy.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

namespace {

// Passes progress on to the window's bar and adds up the time spent there.
class TimedBar : public blankfill::ProgressDisplay {
 public:
  explicit TimedBar(TProgressBar& bar) : bar_(bar) {}
  void SetMax(int max) override {
    seconds += bench::Seconds([&] { bar_.SetMax(max); });
  }
  void SetPosition(int position) override {
    ++reports;
    seconds += bench::Seconds([&] { bar_.SetPosition(position); });
  }
  double seconds = 0;
  int reports = 0;

 private:
  TProgressBar& bar_;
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  TApplication application(argc, argv);
  application.Initialize();

  long long sizeMiB = 256;
  int runs = 5;
  std::string base = std::filesystem::temp_directory_path().string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--size-mib") sizeMiB = std::stoll(argv[i + 1]);
    else if (flag == "--runs") runs = std::stoi(argv[i + 1]);
    else if (flag == "--dir") base = argv[i + 1];
  }

  const std::string dir = base + "/blankfill-window-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string master = dir + "/master.src";
  const std::string work = dir + "/work.src";
  bench::MakeSource(master, sizeMiB << 20);
  std::printf("file: %lld MiB, %.1f %% tabs, %d runs each, offscreen\n", sizeMiB,
              bench::TabShare(master), runs);

  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  int reports = 0;
  std::vector<double> barPass, barOwn, job, window, prepare, pass, open, convert;
  for (int run = 0; run < runs; ++run) {
    (void)platform::CopyFile(master, work);
    job.push_back(bench::Seconds([&] {
      blankfill::ConversionJob core;
      bench::NullProgress progress;
      prepare.push_back(bench::Seconds([&] { blankfill::PrepareJob(core, work); }));
      pass.push_back(bench::Seconds([&] { blankfill::RunPass(core, work, progress); }));
    }));

    (void)platform::CopyFile(master, work);
    window.push_back(bench::Seconds([&] {
      ChooseInDialog(QString::fromStdString(work));
      open.push_back(bench::Seconds([&] { form.OpenBtn->click(); }));
      convert.push_back(bench::Seconds([&] { form.BlankfillBtn->click(); }));
    }));
    (void)platform::CopyFile(master, work);
    {
      blankfill::ConversionJob core;
      blankfill::PrepareJob(core, work);
      TimedBar timed(*form.ProgressBar);
      barPass.push_back(bench::Seconds([&] { blankfill::RunPass(core, work, timed); }));
      barOwn.push_back(timed.seconds);
      reports = timed.reports;
    }
    if (form.ProgressBar->value() != form.ProgressBar->maximum() || form.BlankfillBtn->isEnabled()) {
      std::fprintf(stderr, "window_bench: the road through the window did not complete\n");
      return 1;
    }
  }
  const double tJob = bench::Median(job), tWindow = bench::Median(window);
  std::printf("median core job (PrepareJob + RunPass):          %8.3f s\n", tJob);
  std::printf("median road through the window (open, convert):  %8.3f s   window / job = %.3f  (target <= 1.10)\n",
              tWindow, tWindow / tJob);
  std::printf("  of which: PrepareJob %.3f s, RunPass %.3f s; open command %.3f s, convert command %.3f s\n",
              bench::Median(prepare), bench::Median(pass), bench::Median(open), bench::Median(convert));
  std::printf("  RunPass with the bar %.3f s, of which in the bar %.4f s over %d reports (%.1f %%)\n",
              bench::Median(barPass), bench::Median(barOwn), reports,
              100 * bench::Median(barOwn) / bench::Median(barPass));
  std::filesystem::remove_all(dir);
  return 0;
}
