#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace vasorel {

// The application's title: task bar, main window caption and every message box.
QString ApplicationTitle();

// Keeps the console's places and sizes in device pixels whatever the screen's dots per inch: the
// desktop's scaling (Xft.dpi and the like) is switched off, unless the user asked for a scale with
// QT_SCALE_FACTOR or set Qt's own switches. Before the application object exists.
void KeepDevicePixels();

// The plain Unix event loop instead of GLib's: a wake-up from the control step costs it fewer
// system calls, which is most of what a live run costs. The user's own QT_NO_GLIB wins. Before
// the application object exists.
void UseLeanEventLoop();

// Qt's own dialogs and standard buttons in the console's language (Spanish), from Qt's installed
// translations; false when they are not there, and the console goes on with Qt's English.
bool UseSpanishQtTexts(QCoreApplication& app);

// The standard error box for a message, not yet shown: critical icon, the application's title,
// OK, the console's font.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& message);

// Shows an error to the operator. The default is a critical message box titled with the
// application title and an OK button; tests swap in a recorder. UI thread only.
using TErrorBox = std::function<void(const QString& message)>;
// An empty function brings the default box back.
void SetErrorBox(TErrorBox box);
void ShowErrorBox(const QString& message);
// The box for an exception that escaped a handler: its what() is the message, in UTF-8.
void ShowException(const std::exception& error);
void ShowUnknownException();

// Runs an event handler so that no exception unwinds through Qt's frames: an escaping error
// ends the handler and is shown in the error box, and the window stays usable.
template <class Handler>
void RunHandler(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowUnknownException();
  }
}

// Connects a Qt signal to a handler method through RunHandler. The signal's arguments are
// not passed: a handler reads what it needs from the controls.
template <class Receiver, class Sender, class Signal, class Owner>
QMetaObject::Connection BindHandler(Sender* sender, Signal signal, Receiver* receiver, void (Owner::*handler)()) {
  return QObject::connect(sender, signal, receiver,
                          [receiver, handler] { RunHandler([receiver, handler] { (receiver->*handler)(); }); });
}

// The same for any handler without arguments.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection BindHandler(Sender* sender, Signal signal, QObject* context, Handler handler) {
  return QObject::connect(sender, signal, context, [handler] { RunHandler(handler); });
}

// The application object. Its notify is the safety net for an exception that still escapes
// an event handler: it is shown in the same error box and the event counts as not handled.
// Creating it ignores SIGXFSZ, so a write past the file-size limit fails instead of killing us.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vasorel
