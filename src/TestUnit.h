#pragma once
// The main form: the report box, the Test button and the picture control, with the Test
// button's handler and the test routines that write the report.

#include <QPushButton>
#include <QWidget>

#include "adv_picture.h"
#include "memo_lines.h"

class TTestForm : public QWidget {
  Q_OBJECT
 public:
  explicit TTestForm(QWidget* parent = nullptr);

  // Components; the form owns them (Qt parent-child).
  TMemo* ResultMemo;
  QPushButton* TestGoBtn;
  TAdvPicture* pict;

  void FormCreate(QObject* Sender);
  void TestGoBtnClick(QObject* Sender);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// The one main form, from its creation until the program ends.
extern TTestForm* TestForm;
