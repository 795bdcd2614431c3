/*
 * Builds a modal login form from a connection's values, runs it, and stores the edited values back
 * only when the user accepts. The captions come from a table of member pointers that fills the
 * component's public text fields, which the form then reads each time it is shown. The text
 * editors are paired with the connection fields they edit, so that one loop can write them all
 * back.
 */
#include "uni_connect_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "uni_connection.h"

namespace {

// Every text of the dialog, in both label sets.
struct TLabel_text {
  QString TUniConnectDialog::*text;
  const char* english;
  const char* russian;
};
// A text field without a row here would stay empty, since the constructor fills the texts from
// this table alone.
const TLabel_text kLabel_texts[] = {
    {&TUniConnectDialog::Caption, "Connect", "Соединение"},
    {&TUniConnectDialog::Username_label, "Username", "Имя"},
    {&TUniConnectDialog::Password_label, "Password", "Пароль"},
    {&TUniConnectDialog::Server_label, "Server", "Сервер"},
    {&TUniConnectDialog::Port_label, "Port", "Порт"},
    {&TUniConnectDialog::Database_label, "Database", "База данных"},
    {&TUniConnectDialog::Provider_label, "Provider", "Провайдер"},
    {&TUniConnectDialog::Connect_button, "Connect", "Соединить"},
    {&TUniConnectDialog::Cancel_button, "Cancel", "Отмена"},
};

// One labelled row of the form; the editor's object name lets whoever drives the dialog find it.
template <typename TEditor>
TEditor* Add_field(QFormLayout& form, const QString& label, const char* name, TEditor* editor) {
  editor->setObjectName(QLatin1String(name));
  form.addRow(label, editor);
  return editor;
}

}  // namespace

TUniConnectDialog::TUniConnectDialog() { Set_label_set(TLabel_set::English); }

// Overwrites all the texts, so a caption of the caller's own has to be set after this call.
void TUniConnectDialog::Set_label_set(TLabel_set labels) {
  for (const TLabel_text& label : kLabel_texts) {
    this->*label.text =
        QString::fromUtf8(labels == TLabel_set::Russian ? label.russian : label.english);
  }
}

bool TUniConnectDialog::Execute(TUniConnection& connection) const {
  // Lives on the stack and owns its editors, so their values must be read before this method
  // returns. Without an active window the parent is null and the dialog stands alone.
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(Caption);
  dialog.setModal(true);

  // Rows in the order the user reads them, which is also the tab order.
  auto* form = new QFormLayout;
  // Remembers which connection field each text editor fills; the port is handled apart, being a
  // number.
  std::vector<std::pair<QLineEdit*, QString TUniConnection::*>> texts;
  const auto text_field = [&](const QString& label, const char* name,
                              QString TUniConnection::*value) {
    texts.emplace_back(Add_field(*form, label, name, new QLineEdit(connection.*value, &dialog)),
                       value);
    return texts.back().first;
  };
  text_field(Username_label, Username_editor, &TUniConnection::Username);
  QLineEdit* password = text_field(Password_label, Password_editor, &TUniConnection::Password);
  password->setEchoMode(QLineEdit::Password);
  text_field(Server_label, Server_editor, &TUniConnection::Server);
  QSpinBox* port = Add_field(*form, Port_label, Port_editor, new QSpinBox(&dialog));
  port->setRange(0, 65535);
  // The spin box shows this text at its minimum, 0, while value() still gives 0, so an untouched
  // port stays unset instead of becoming the default number.
  port->setSpecialValueText(QString::number(TUniConnection::Default_port));  // 0: not set
  port->setValue(connection.Port);
  text_field(Database_label, Database_editor, &TUniConnection::Database);
  text_field(Provider_label, Provider_editor, &TUniConnection::Provider_name);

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
  // With the user name already filled in, the password is the next thing to type.
  if (!connection.Username.isEmpty()) password->setFocus();

  // Closing the window or pressing Escape counts as a rejection too, and leaves the connection as
  // it was.
  if (dialog.exec() != QDialog::Accepted) return false;
  // text() gives the password as typed; the echo mode masks only its display.
  for (const auto& [editor, value] : texts) connection.*value = editor->text();
  connection.Port = port->value();
  return true;
}
