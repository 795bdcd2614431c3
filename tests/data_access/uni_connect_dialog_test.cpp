/*
 * Drives the login dialog without a user and checks its texts, its order of fields and what it
 * writes back to the connection. Showing the dialog blocks the test, so each test first hands
 * When_dialog_shows a callback, which a timer runs from the dialog's own event loop. The callback
 * copies what it sees into the test's locals and closes the dialog; the checks on those locals
 * follow once the blocking call has returned.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "qt_printers.h"
#include "uni_connect_dialog.h"
#include "uni_connection.h"

namespace {

// Acts on the login dialog once it is up, the way a user would.
void When_dialog_shows(std::function<void(QDialog&)> act) {
  // Has no parent and lives on the heap, because this function returns before the dialog opens;
  // the timer disposes of itself after its one use.
  auto* timer = new QTimer;
  timer->setInterval(5);
  // The callback is captured by value since the parameter is gone when the timer fires. Locals
  // that the callback itself holds by reference must last until the dialog closes.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Until a visible modal dialog is up, each tick does nothing and the next one looks again 5 ms
    // later.
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before acting, so that the callback runs once. The deletion is deferred because this
    // lambda is still running inside the timer's own signal.
    timer->stop();
    timer->deleteLater();
    act(*dialog);
  });
  timer->start();
}

// Gathers labels at any depth, in the order of the object tree, which need not be the order on
// screen; the caller therefore tests for membership and not for position.
QStringList Labels(QDialog& dialog) {
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.append(label->text());
  return texts;
}

}  // namespace

TEST(UniConnectDialog, RussianLabelsAndAMaskedPassword) {
  TUniConnectDialog component;
  component.Set_label_set(TLabel_set::Russian);
  TUniConnection connection;
  connection.Provider_name = QStringLiteral("MySQL");
  connection.Username = QStringLiteral("root");
  connection.Password = QStringLiteral("before");

  QString caption;
  QStringList labels;
  QStringList buttons;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  When_dialog_shows([&](QDialog& dialog) {
    caption = dialog.windowTitle();
    labels = Labels(dialog);
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
      buttons.append(button->text());
    // Widgets are found by the object names the component publishes, so the lookup does not depend
    // on the label set.
    echo =
        dialog.findChild<QLineEdit*>(QLatin1String(TUniConnectDialog::Password_editor))->echoMode();
    // The callback has to close the dialog, or Execute would not return and the test would hang.
    dialog.findChild<QPushButton*>(QLatin1String(TUniConnectDialog::Cancel_name))->click();
  });
  EXPECT_FALSE(component.Execute(connection));

  EXPECT_EQ(caption, QStringLiteral("Соединение"));
  for (const QString& text :
       {QStringLiteral("Имя"), QStringLiteral("Пароль"), QStringLiteral("Сервер"),
        QStringLiteral("Порт"), QStringLiteral("База данных"), QStringLiteral("Провайдер")}) {
    EXPECT_TRUE(labels.contains(text)) << text.toStdString();
  }
  EXPECT_TRUE(buttons.contains(QStringLiteral("Соединить")));
  EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена")));
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_EQ(connection.Password, QStringLiteral("before")) << "Cancel changes nothing";
}

TEST(UniConnectDialog, ConnectWritesTheEnteredValuesBack) {
  TUniConnectDialog component;
  TUniConnection connection;
  When_dialog_shows([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QLatin1String(TUniConnectDialog::Server_editor))
        ->setText(QStringLiteral("db.local"));
    // A QSpinBox clamps to its range, 0 to 99 unless changed, so 3307 arrives intact only if the
    // dialog has widened it.
    dialog.findChild<QSpinBox*>(QLatin1String(TUniConnectDialog::Port_editor))->setValue(3307);
    dialog.findChild<QLineEdit*>(QLatin1String(TUniConnectDialog::Username_editor))
        ->setText(QStringLiteral("nurse"));
    dialog.findChild<QLineEdit*>(QLatin1String(TUniConnectDialog::Password_editor))
        ->setText(QStringLiteral("s3cret"));
    dialog.findChild<QLineEdit*>(QLatin1String(TUniConnectDialog::Database_editor))
        ->setText(QStringLiteral("velm"));
    dialog.findChild<QPushButton*>(QLatin1String(TUniConnectDialog::Connect_name))->click();
  });
  // An assertion that ends the test here, as the values below mean nothing if the dialog was not
  // accepted.
  ASSERT_TRUE(component.Execute(connection));
  EXPECT_EQ(connection.Server, QStringLiteral("db.local"));
  EXPECT_EQ(connection.Port, 3307);
  EXPECT_EQ(connection.Username, QStringLiteral("nurse"));
  EXPECT_EQ(connection.Password, QStringLiteral("s3cret"));
  EXPECT_EQ(connection.Database, QStringLiteral("velm"));
}

TEST(UniConnectDialog, LoginPromptShowsTheAttachedDialogAndCancelLeavesTheConnectionClosed) {
  TUniConnectDialog component;
  component.Set_label_set(TLabel_set::Russian);
  TUniConnection connection;
  connection.Provider_name = QStringLiteral("MySQL");
  connection.Login_prompt = true;
  connection.Connect_dialog = &component;
  QString caption;
  When_dialog_shows([&](QDialog& dialog) {
    caption = dialog.windowTitle();
    dialog.reject();
  });
  // Blocks while the dialog is up. Cancelling must make it return normally: an exception leaving
  // the test body would count as a failure.
  connection.Connect();
  EXPECT_EQ(caption, QStringLiteral("Соединение"));
  EXPECT_FALSE(connection.Connected());
}

// Each label set names every row, the rows stand in reading order, and Tab follows them.
TEST(UniConnectDialog, EachLabelSetNamesTheRowsInReadingOrderAndTabFollowsThem) {
  // The expected order for both the rows of the form and the Tab chain; the labels of each case
  // below are listed in this same order.
  const QStringList editors = {QLatin1String(TUniConnectDialog::Username_editor),
                               QLatin1String(TUniConnectDialog::Password_editor),
                               QLatin1String(TUniConnectDialog::Server_editor),
                               QLatin1String(TUniConnectDialog::Port_editor),
                               QLatin1String(TUniConnectDialog::Database_editor),
                               QLatin1String(TUniConnectDialog::Provider_editor)};
  struct TCase {
    TLabel_set set;
    QString caption;
    QStringList labels;
    QStringList buttons;
  };
  const TCase cases[] = {
      {TLabel_set::English,
       QStringLiteral("Connect"),
       {QStringLiteral("Username"), QStringLiteral("Password"), QStringLiteral("Server"),
        QStringLiteral("Port"), QStringLiteral("Database"), QStringLiteral("Provider")},
       {QStringLiteral("Connect"), QStringLiteral("Cancel")}},
      {TLabel_set::Russian,
       QStringLiteral("Соединение"),
       {QStringLiteral("Имя"), QStringLiteral("Пароль"), QStringLiteral("Сервер"),
        QStringLiteral("Порт"), QStringLiteral("База данных"), QStringLiteral("Провайдер")},
       {QStringLiteral("Соединить"), QStringLiteral("Отмена")}},
  };
  for (const TCase& test : cases) {
    const std::string name = test.caption.toStdString();
    TUniConnectDialog component;
    component.Set_label_set(test.set);
    TUniConnection connection;
    QString caption;
    QStringList labels, fields, tab_order, buttons;
    When_dialog_shows([&](QDialog& dialog) {
      caption = dialog.windowTitle();
      const auto* form = dialog.findChild<QFormLayout*>();
      // Without a form layout the loop is skipped and the lists stay empty, so the comparisons
      // after Execute fail instead of a null pointer being used here.
      for (int row = 0; form != nullptr && row < form->rowCount(); ++row) {
        labels.append(
            qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text());
        fields.append(form->itemAt(row, QFormLayout::FieldRole)->widget()->objectName());
      }
      QWidget* first = dialog.findChild<QWidget*>(editors.first());
      QWidget* widget = first;
      // The focus chain is a ring that also passes through labels, buttons and inner widgets, so
      // just the names in the editors list are kept. The walk ends when it is back at its start or
      // has all six names. The body runs before the test because the walk begins at the very
      // widget that would end it.
      do {
        if (editors.contains(widget->objectName())) tab_order.append(widget->objectName());
        widget = widget->nextInFocusChain();
      } while (widget != first && tab_order.size() < editors.size());
      // Looked up by name, which fixes the order as connect, then cancel, wherever the platform's
      // style places the buttons.
      buttons = {
          dialog.findChild<QPushButton*>(QLatin1String(TUniConnectDialog::Connect_name))->text(),
          dialog.findChild<QPushButton*>(QLatin1String(TUniConnectDialog::Cancel_name))->text()};
      dialog.reject();
    });
    EXPECT_FALSE(component.Execute(connection)) << name;
    EXPECT_EQ(caption, test.caption) << name;
    // Whole lists are compared, so a missing, extra or swapped row fails as well as a wrong text.
    EXPECT_EQ(labels, test.labels) << name;
    EXPECT_EQ(fields, editors) << name;
    EXPECT_EQ(tab_order, editors) << name;
    EXPECT_EQ(buttons, test.buttons) << name;
  }
}
