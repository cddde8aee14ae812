#pragma once

// The window's components: thin layers over Qt Widgets that give the
// window's code the behaviour it relies on.

#include <QFileDialog>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <vector>

#include "core/progress.h"

// A push button, as Qt has it.
using TButton = QPushButton;

// A horizontal bar from a minimum of 0 that shows the pass's progress.
//
// The pass holds the event loop while it runs, so the bar draws itself at
// once, without the loop, by a direct repaint; and only when the filled part
// grows or shrinks by a pixel, so that a pass that reports often does not
// pay for drawing what cannot be seen. (QProgressBar::setValue alone
// repaints only every few pixels, in steps of its style's chunk width.)
//
// A pass reports thousands of times, and QProgressBar::setValue asks the
// style for the bar's geometry and formats the bar's text at each call: a
// few per cent of the whole pass, for nothing to see. So a position that
// leaves the fill where it is painted is only noted (Position); value(),
// what the bar shows, takes it with the next one that moves the fill, and
// is the position itself at both ends of the range.
//
// Drawing the bar through the style costs about half a millisecond (its
// rounded, smoothed outlines), some 12 ms for the 20-odd pixels of a pass.
// So the bar keeps its look at each extent of the fill, drawn once by the
// style while the window is idle, and a paint during the pass only copies
// one. The looks are drawn anew when anything they show changes (size,
// style, palette, state); a bar that shows its text is drawn as Qt does.
class TProgressBar : public QProgressBar, public blankfill::ProgressDisplay {
  Q_OBJECT

 public:
  explicit TProgressBar(QWidget* parent = nullptr);

  // Throws EInvalidOperation "TProgressBar property out of range" for a
  // maximum below the minimum, and leaves the range as it was. An empty
  // range (maximum = minimum) has nothing left to do and shows as a full
  // bar; Qt would show it as a busy indicator that never stops.
  void SetMax(int max) override;
  void SetPosition(int position) override;
  // The last position set, which value() may not have taken yet.
  int Position() const { return position_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The width or height in pixels that the fill has at `value`.
  int FillExtent(int value) const;
  // Measures the room the fill has; the style is asked only when the bar's
  // size or style changes, not at every step of a pass.
  void MeasureContents();

  // What the bar's look depends on, but for its value.
  struct LookKey {
    QStyle* style = nullptr;
    QStyle::State state;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QSize size;
    qreal pixelRatio = 0;
    qint64 palette = 0;
    bool inverted = false;
    bool bottomToTop = false;
    qint64 contentsLength = 0;
    friend bool operator==(const LookKey&, const LookKey&) = default;
  };
  // The kept look of the bar at the value `at` (drawn now if it was not
  // kept), or nullptr where the bar is drawn as Qt does.
  const QPixmap* Look(int at);
  // Draws every look not yet kept; run from the event loop.
  void DrawLooks();

  std::vector<QPixmap> looks_;
  LookKey lookKey_;
  bool drawLooksPending_ = false;

  qint64 contentsLength_ = 0;
  int paintedFill_ = -1;  // the fill's extent at the last paint; -1 before it
  int position_ = 0;
  bool emptyRange_ = false;
};

// The file-open dialog: Qt's own, not the desktop's native one, which in
// open mode takes neither a typed name of a missing file nor a start at a
// path that does not exist.
//
// It takes one file; it accepts a typed name whether or not the file or its
// folder exists; it has no list of file types and no title of its own. Each
// run starts at the last chosen path, and a cancelled run keeps it.
class TOpenDialog : public QObject {
 public:
  // `owner` is the window the dialog runs over.
  explicit TOpenDialog(QWidget* owner);

  // Runs the dialog modally: true when the user confirmed a file name.
  bool Execute();

  // The full path last chosen, or an empty string.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& fileName) { fileName_ = fileName; }

 private:
  // Closes what the dialog's name box left open when the dialog closed.
  void CloseCompletions();

  QWidget* owner_;
  QString fileName_;
  // Made at the first run and kept, hidden, for the next ones (making it
  // and reading its first folder is what a run costs most); a child of the
  // owner, which deletes it.
  QFileDialog* dialog_ = nullptr;
};
