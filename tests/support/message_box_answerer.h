#pragma once
// Answers message boxes as a user would: waits for the active modal box, reads its text
// and icon, presses OK. Boxes are answered for as long as the answerer lives.

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <vector>

class TMessage_box_answerer : public QObject {
 public:
  TMessage_box_answerer();

  const QStringList& Texts() const { return texts_; }
  const std::vector<QMessageBox::Icon>& Icons() const { return icons_; }

 private:
  void Answer();

  QTimer timer_;
  QStringList texts_;
  std::vector<QMessageBox::Icon> icons_;
};
