#pragma once
// The main form: the report box, the Test button and the picture control, with the Test
// button's handler and the test routines that write the report.

#include <QPushButton>
#include <QWidget>

#include "adv_picture.h"
#include "memo_lines.h"
#include "user_types.h"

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

  // The values routine and the model and param routine; the Test button runs neither.
  void TestVelmValuesClass();
  QString print_array_to_string(TRepeat_values values);
  void TestVelmModelParamClass();
  // The point test: the block the Test button runs.
  void TestVelmPointClass();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// The one main form, from its creation until the program ends.
extern TTestForm* TestForm;
