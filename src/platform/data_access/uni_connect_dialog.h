#pragma once
// The login dialog of a connection: a modal QDialog with the connection's provider, server,
// port, database, user name and a masked password. The texts are the component's settings;
// the dialog keeps no value of its own after it closes.

#include <QObject>
#include <QString>

class QDialog;
class TUniConnection;

enum class TLabel_set { English, Russian };

class TUniConnectDialog : public QObject {
  Q_OBJECT
 public:
  TUniConnectDialog();

  void Set_label_set(TLabel_set labels);

  QString Caption;
  QString Username_label;
  QString Password_label;
  QString Server_label;
  QString Port_label;
  QString Database_label;
  QString Provider_label;
  QString Connect_button;
  QString Cancel_button;

  // Shows the dialog filled from the connection; on Connect writes the values back and returns
  // true, on Cancel changes nothing and returns false.
  bool Execute(TUniConnection& connection) const;

  // Object names of the dialog's editors and buttons, for whoever drives the dialog.
  static constexpr const char* Username_editor = "username";
  static constexpr const char* Password_editor = "password";
  static constexpr const char* Server_editor = "server";
  static constexpr const char* Port_editor = "port";
  static constexpr const char* Database_editor = "database";
  static constexpr const char* Provider_editor = "provider";
  static constexpr const char* Connect_name = "connect";
  static constexpr const char* Cancel_name = "cancel";
};
