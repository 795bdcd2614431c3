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

  // One report item: its heading line, its actions, its closing line. The closing line is
  // appended also when the actions fail; the failure then goes on to the caller.
  template <class TActions, class TClosing_line>
  void Report_item(const QString& heading, TActions actions, TClosing_line closing_line);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

template <class TActions, class TClosing_line>
void TTestForm::Report_item(const QString& heading, TActions actions, TClosing_line closing_line) {
  TMemo_lines& report = ResultMemo->Lines();
  report.Add(heading);
  try {
    actions();
  } catch (...) {
    try {
      report.Add(closing_line());
    } catch (...) {
      // The actions' failure is the one to report; a closing line that cannot be built is dropped.
    }
    throw;
  }
  report.Add(closing_line());
}

// The one main form, from its creation until the program ends.
extern TTestForm* TestForm;
