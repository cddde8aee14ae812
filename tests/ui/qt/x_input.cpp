/*
 * Sends fake pointer and key events over its own X connection and runs scripted steps from a
 * timer. Input methods end with a flush, since Xlib may otherwise hold the requests in its buffer.
 * A script checks one step per tick, so the event loop can handle one step's input before the next
 * is tried.
 */
#include "tests/ui/qt/x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

XInput::XInput() : display_(XOpenDisplay(nullptr)) {}

XInput::~XInput() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void XInput::MoveTo(QPoint global) {
  // Screen -1 means the screen the pointer is on.
  XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
  XFlush(display_);
}

void XInput::Click(QPoint global) {
  MoveTo(global);
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XFlush(display_);
}

void XInput::Press() {
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XFlush(display_);
}

void XInput::Release() {
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XFlush(display_);
}

void XInput::Key(unsigned keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  // A character on the second level of its key (an upper-case letter, "_")
  // needs Shift held.
  const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
  // On a US layout 'A' finds the key whose first level is 'a', so Shift goes down before it and up
  // after.
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  XFlush(display_);
}

void XInput::Type(const QString& text) {
  // The keysym of a printable ASCII character is its code.
  for (const QChar c : text) Key(c.unicode());
}

void XInput::PressReturn() { Key(XK_Return); }

void Script::Start(std::vector<Step> steps, std::function<void()> onTimeout) {
  steps_ = std::move(steps);
  onTimeout_ = std::move(onTimeout);
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start();
}

void Script::Tick() {
  if (Done()) return timer_.stop();
  const Step& step = steps_[next_];
  if (step.ready()) {
    waited_ = 0;
    ++next_;
    step.act();
  } else if (++waited_ > 500) {
    // The 501st failed check, at 20 ms each, comes after about 10 s. With failure_ set first,
    // Done() already holds inside onTimeout_, and the next tick stops the timer.
    failure_ = QString("timed out waiting for ") + step.waitsFor;
    onTimeout_();
  }
}
