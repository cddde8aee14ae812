#pragma once

// Keyboard and mouse input given to a real X server through its XTest
// extension, as a user's devices give it: it reaches windows through the
// server, with its pointer grabs and input focus, not by Qt's own delivery.

#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

struct _XDisplay;

class XInput {
 public:
  // Connects to the server named by DISPLAY; Ok() tells whether it could.
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool Ok() const { return display_ != nullptr; }

  // Moves the pointer to `global` (screen coordinates).
  void MoveTo(QPoint global);
  // Moves the pointer to `global` and clicks the left button.
  void Click(QPoint global);
  // Presses or releases the left button where the pointer is.
  void Press();
  void Release();
  // Types printable ASCII text key by key, with Shift where a character
  // needs it.
  void Type(const QString& text);
  void PressReturn();

 private:
  void Key(unsigned keysym);

  _XDisplay* display_;
};

// Steps run from the event loop, which may be a modal window's or a drag's
// own: each waits until its condition holds and then acts. A step that
// waits too long ends the script with its name as the failure, and
// `onTimeout` is called to end what runs (a dialog, a drag).
class Script {
 public:
  struct Step {
    const char* waitsFor;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  void Start(std::vector<Step> steps, std::function<void()> onTimeout);
  bool Done() const { return next_ == steps_.size() || !failure_.isEmpty(); }
  const QString& Failure() const { return failure_; }

 private:
  void Tick();

  std::vector<Step> steps_;
  std::function<void()> onTimeout_;
  std::size_t next_ = 0;
  int waited_ = 0;
  QString failure_;
  QTimer timer_;
};
