#include "uni_connect_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "uni_connection.h"

TUniConnectDialog::TUniConnectDialog() { Set_label_set(TLabel_set::English); }

void TUniConnectDialog::Set_label_set(TLabel_set labels) {
  if (labels == TLabel_set::Russian) {
    Caption = QStringLiteral("Соединение");
    Username_label = QStringLiteral("Имя");
    Password_label = QStringLiteral("Пароль");
    Server_label = QStringLiteral("Сервер");
    Port_label = QStringLiteral("Порт");
    Database_label = QStringLiteral("База данных");
    Provider_label = QStringLiteral("Провайдер");
    Connect_button = QStringLiteral("Соединить");
    Cancel_button = QStringLiteral("Отмена");
    return;
  }
  Caption = QStringLiteral("Connect");
  Username_label = QStringLiteral("Username");
  Password_label = QStringLiteral("Password");
  Server_label = QStringLiteral("Server");
  Port_label = QStringLiteral("Port");
  Database_label = QStringLiteral("Database");
  Provider_label = QStringLiteral("Provider");
  Connect_button = QStringLiteral("Connect");
  Cancel_button = QStringLiteral("Cancel");
}

namespace {

QLineEdit* Editor(QDialog& dialog, const char* name, const QString& text) {
  auto* editor = new QLineEdit(text, &dialog);
  editor->setObjectName(QLatin1String(name));
  return editor;
}

}  // namespace

bool TUniConnectDialog::Execute(TUniConnection& connection) const {
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(Caption);
  dialog.setModal(true);

  QLineEdit* provider = Editor(dialog, Provider_editor, connection.Provider_name);
  QLineEdit* server = Editor(dialog, Server_editor, connection.Server);
  auto* port = new QSpinBox(&dialog);
  port->setObjectName(QLatin1String(Port_editor));
  port->setRange(0, 65535);
  port->setSpecialValueText(QString::number(TUniConnection::Default_port));  // 0: not set
  port->setValue(connection.Port);
  QLineEdit* database = Editor(dialog, Database_editor, connection.Database);
  QLineEdit* username = Editor(dialog, Username_editor, connection.Username);
  QLineEdit* password = Editor(dialog, Password_editor, connection.Password);
  password->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  form->addRow(Username_label, username);
  form->addRow(Password_label, password);
  form->addRow(Server_label, server);
  form->addRow(Port_label, port);
  form->addRow(Database_label, database);
  form->addRow(Provider_label, provider);

  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* connect_button = buttons->addButton(Connect_button, QDialogButtonBox::AcceptRole);
  QPushButton* cancel_button = buttons->addButton(Cancel_button, QDialogButtonBox::RejectRole);
  connect_button->setObjectName(QLatin1String(Connect_name));
  cancel_button->setObjectName(QLatin1String(Cancel_name));
  connect_button->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (!connection.Username.isEmpty()) password->setFocus();

  if (dialog.exec() != QDialog::Accepted) return false;
  connection.Provider_name = provider->text();
  connection.Server = server->text();
  connection.Port = port->value();
  connection.Database = database->text();
  connection.Username = username->text();
  connection.Password = password->text();
  return true;
}
