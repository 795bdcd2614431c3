/*
 * A 5 ms timer looks for the box; it still fires inside a modal box's own event loop.
 */
#include "message_box_answerer.h"

#include <QAbstractButton>
#include <QApplication>

TMessage_box_answerer::TMessage_box_answerer() {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &TMessage_box_answerer::Answer);
  timer_.start();
}

void TMessage_box_answerer::Answer() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  if (ok == nullptr) return;
  // Read before the click, which closes the box.
  texts_.append(box->text());
  icons_.push_back(box->icon());
  ok->click();
}
