#pragma once

// The application object: start-up, the message loop, and the error box
// that shows an error which leaves an event handler.

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Sets the title from the program's file name (ApplicationTitle) and the
  // icon "MAINICON".
  void Initialize();
  const QString& Title() const { return title_; }

  // Makes the main form, of class T, whose closing ends the message loop.
  // The application owns it.
  template <typename T>
  void CreateForm(T*& form) {
    form = new T;
    mainForm_.reset(form);
  }

  // Shows the main form and handles events until it closes.
  int Run();

  // Runs an event handler. An error that leaves it is shown in the error
  // box, and then the program goes on. Every handler is called through
  // here, so that no exception ever crosses Qt's own frames.
  void Dispatch(const std::function<void()>& handler) noexcept;

  // The error box: a modal message box with the title as its caption, the
  // message (WithFullStop, ui/common/text_rules.h), one OK button and the
  // stop icon.
  void ShowException(const QString& message);

  // A box that tells the user of something that needs their attention but
  // is no error: the title as its caption, `message`, one OK button and the
  // warning icon.
  void ShowNotice(const QString& message);

  // The question box: QMessageBox::question over the main form with the
  // title as its caption, `question`, and the buttons Yes and No, No the
  // default. True only for Yes.
  bool AskQuestion(const QString& question);

 private:
  std::unique_ptr<QApplication> app_;
  QString title_;
  std::unique_ptr<QWidget> mainForm_;  // destroyed before app_
};

// The one application object, made by main().
extern TApplication* Application;
