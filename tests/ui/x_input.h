#pragma once

// Keyboard and mouse input given to a real X server through its XTest
// extension, as a user's devices give it: it reaches windows through the
// server, with its pointer grabs and input focus, not by Qt's own delivery.

#include <QPoint>
#include <QString>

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
  // Types printable ASCII text key by key, with Shift where a character
  // needs it.
  void Type(const QString& text);
  void PressReturn();

 private:
  void Key(unsigned keysym);

  _XDisplay* display_;
};
