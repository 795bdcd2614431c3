// A Qt plugin that drives the installed program as a user would, for the installation test
// (QT_QPA_GENERIC_PLUGINS=velmpress loads it): once the main window shows, it presses the Test
// button with the mouse, answers any message box with OK, writes what the window then shows
// into the folder VELM_PRESS_OUTPUT names, and closes the window.
//   report.txt    the report box's text        messages.txt  the message boxes' texts
//   picture.png   the picture control as drawn
//   window.txt    the window's caption as the platform shows it, its layout direction and the
//                 platform's name

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

class TPress_driver : public QObject {
 public:
  explicit TPress_driver(const QString& output) : output_(output) {
    connect(&poll_, &QTimer::timeout, this, &TPress_driver::Poll);
    poll_.start(20);
  }

 private:
  static QWidget* Shown_main_window() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->windowTitle() == QStringLiteral("TestForm") && window->isVisible() &&
          window->windowHandle() != nullptr && window->windowHandle()->isExposed())
        return window;
    }
    return nullptr;
  }

  // Before the press: waits for the window. During it: answers the message boxes.
  void Poll() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      messages_ += box->text() + QLatin1Char('\n');
      box->done(QMessageBox::Ok);
      return;
    }
    QWidget* window = pressed_ ? nullptr : Shown_main_window();
    if (window == nullptr) return;
    pressed_ = true;
    QTest::mouseClick(window->findChild<QPushButton*>(), Qt::LeftButton);
    QCoreApplication::processEvents();
    Write(QStringLiteral("report.txt"), window->findChild<QPlainTextEdit*>()->toPlainText());
    Write(QStringLiteral("messages.txt"), messages_);
    Write(QStringLiteral("window.txt"),
          window->windowHandle()->title() + QLatin1Char('\n') +
              (window->layoutDirection() == Qt::RightToLeft ? QStringLiteral("right to left")
                                                            : QStringLiteral("left to right")) +
              QLatin1Char('\n') + QGuiApplication::platformName());
    for (QWidget* child : window->findChildren<QWidget*>()) {
      if (QLatin1String(child->metaObject()->className()) == QLatin1String("TAdvPicture"))
        child->grab().save(QDir(output_).filePath(QStringLiteral("picture.png")));
    }
    window->close();
  }

  void Write(const QString& name, const QString& text) const {
    QFile file(QDir(output_).filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }

  QString output_;
  QTimer poll_;
  QString messages_;
  bool pressed_ = false;
};

}  // namespace

class TPress_plugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "press_plugin.json")
 public:
  // Qt keeps the driver with the plugins it created and deletes it with the application.
  QObject* create(const QString&, const QString&) override {
    return new TPress_driver(qEnvironmentVariable("VELM_PRESS_OUTPUT"));
  }
};

#include "press_plugin.moc"
