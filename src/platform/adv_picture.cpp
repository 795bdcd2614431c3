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
  // The ratios rw = pw / cw and rh = ph / ch, compared and divided by in whole numbers:
  // in floating point a whole quotient such as 107 / (107 / 106) comes out just below 106.
  const qint64 pw = picture.width();
  const qint64 ph = picture.height();
  const qint64 cw = control.width();
  const qint64 ch = control.height();
  if (pw > cw || ph > ch) {
    if (pw * ch > ph * cw) return QSize(int(cw), int(ph * cw / pw));  // rw > rh
    return QSize(int(pw * ch / ph), int(ch));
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
