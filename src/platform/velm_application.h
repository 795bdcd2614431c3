#pragma once
// The application object: owns the top-level objects it is given, shows Qt's own texts in
// Russian, and holds the default exception handler, which every event handler we connect runs
// inside.

#include <QApplication>
#include <QString>
#include <concepts>
#include <functional>
#include <memory>
#include <vector>

#include "qt_translation.h"

class TVelmApplication : public QApplication {
  Q_OBJECT
 public:
  TVelmApplication(int& argc, char** argv);
  ~TVelmApplication() override;

  // Takes ownership; owned objects are destroyed in reverse order of adoption at exit.
  template <std::derived_from<QObject> T>
  T* Adopt(std::unique_ptr<T> object) {
    T* raw = object.get();
    owned_.push_back(std::move(object));
    return raw;
  }
  void Destroy_owned();

  // Runs a handler; whatever escapes it is shown in a modal error box and swallowed,
  // so that no exception ever unwinds through Qt's frames.
  static void Run_guarded(const std::function<void()>& handler) noexcept;
  // The box the default handler shows: error icon, OK button, the message text.
  static void Show_error_message(const QString& text);
  // The platform's plain message box: the text and an OK button, no icon; returns when the
  // user closes it.
  static void Show_message(const QString& text);

 private:
  TQt_translation qt_translation_;
  std::vector<std::unique_ptr<QObject>> owned_;
};

// Wraps a handler for connect(): the result runs it inside the default exception handler.
template <class Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)](auto&&...) { TVelmApplication::Run_guarded(handler); };
}
