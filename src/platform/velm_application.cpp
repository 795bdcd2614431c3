#include "velm_application.h"

#include <QMessageBox>
#include <exception>

#include "velm_errors.h"

TVelmApplication::TVelmApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TVelmApplication::~TVelmApplication() { Destroy_owned(); }

// Popping from the back fixes the order as last adopted, first destroyed, which vector's clear()
// does not promise. A second call finds the list empty.
void TVelmApplication::Destroy_owned() {
  while (!owned_.empty()) owned_.pop_back();
}

namespace {
void Show_box(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}
}  // namespace

void TVelmApplication::Show_error_message(const QString& text) {
  Show_box(QMessageBox::Critical, text);
}

void TVelmApplication::Show_message(const QString& text) { Show_box(QMessageBox::NoIcon, text); }

void TVelmApplication::Run_guarded(const std::function<void()>& handler) noexcept {
  QString text;
  try {
    handler();
    return;
  } catch (const EAbort&) {
    return;  // the operation was given up on purpose; there is nothing to tell
  } catch (const EVelmError& error) {
    text = error.Message();
  } catch (const std::exception& error) {
    text = QString::fromUtf8(error.what());
  } catch (...) {
    text = QStringLiteral("Неизвестная ошибка");
  }
  try {
    Show_error_message(text);
  } catch (...) {
    // Nothing sensible is left to report to; the event loop must go on.
  }
}
