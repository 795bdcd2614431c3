#include "adv_picture.h"

#include <QPainter>

TAdvPicture::TAdvPicture(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void TAdvPicture::Set_picture(const TIPicture* picture) {
  update();
  if (picture == nullptr) {
    picture_.Clear();
    return;
  }
  picture_.Assign(*picture);
}

QSize TAdvPicture::Drawn_size(QSize picture, QSize control) {
  if (picture.isEmpty() || control.width() <= 0 || control.height() <= 0) return QSize();
  const double rw = double(picture.width()) / double(control.width());
  const double rh = double(picture.height()) / double(control.height());
  if (rw > 1.0 || rh > 1.0) {
    if (rw > rh) return QSize(control.width(), int(double(picture.height()) / rw));
    return QSize(int(double(picture.width()) / rh), control.height());
  }
  return picture;
}

void TAdvPicture::paintEvent(QPaintEvent*) {
  const QSize drawn = Drawn_size(picture_.Size(), size());
  if (drawn.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), drawn), picture_.Image());
}
