#pragma once
// The picture control: shows its own copy of a picture at the top-left corner, shrunk to
// fit when it is larger than the control.

#include <QSize>
#include <QWidget>

#include "ipicture.h"

class TAdvPicture : public QWidget {
  Q_OBJECT
 public:
  explicit TAdvPicture(QWidget* parent = nullptr);

  // Copies the picture and repaints; nullptr clears. A failed copy leaves no picture.
  void Set_picture(const TIPicture* picture);
  const TIPicture& Picture() const { return picture_; }

  // The size the display rule draws a picture of that size at in a control of that size;
  // empty when nothing is drawn.
  static QSize Drawn_size(QSize picture, QSize control);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TIPicture picture_;
};
