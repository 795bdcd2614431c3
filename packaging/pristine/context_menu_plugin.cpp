// A Qt plugin for scripts/verify_pristine.sh (QT_QPA_GENERIC_PLUGINS=velmcontextmenu): once the
// main window is up, it prints the entries of the report box's context menu, one a line, and
// ends the program. The installed program shows them as a user would see them.

#include <QApplication>
#include <QGenericPlugin>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

class TContext_menu_printer : public QObject {
 public:
  TContext_menu_printer() {
    connect(&poll_, &QTimer::timeout, this, &TContext_menu_printer::Poll);
    poll_.start(50);
  }

 private:
  void Poll() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* report = window->isVisible() ? window->findChild<QPlainTextEdit*>() : nullptr;
      if (report == nullptr) continue;
      poll_.stop();
      const std::unique_ptr<QMenu> menu(report->createStandardContextMenu());
      for (const QAction* action : menu->actions())
        if (!action->isSeparator()) std::printf("%s\n", action->text().toUtf8().constData());
      std::fflush(stdout);
      QApplication::quit();
      return;
    }
  }

  QTimer poll_;
};

}  // namespace

class TContext_menu_plugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "context_menu_plugin.json")

 public:
  QObject* create(const QString&, const QString&) override { return new TContext_menu_printer; }
};

#include "context_menu_plugin.moc"
