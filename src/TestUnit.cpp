#include "TestUnit.h"

#include <QFile>
#include <QFontDatabase>
#include <QResizeEvent>

#include "velm_application.h"

TTestForm* TestForm = nullptr;

namespace {

constexpr int kClientWidth = 629;
constexpr int kClientHeight = 398;
constexpr int kMemoHeight = 281;

// Tahoma 8 pt; Wine's compatible Tahoma is loaded when fontconfig does not know the family.
QFont Form_font() {
  static const bool loaded = [] {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return true;
    return QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")) >= 0;
  }();
  Q_UNUSED(loaded);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  return font;
}

TIPicture Initial_picture() {
  QFile file(QStringLiteral(":/velm/initial_picture.jpg"));
  TIPicture picture;
  if (file.open(QIODevice::ReadOnly)) picture.Load_from_data(file.readAll());
  return picture;
}

}  // namespace

TTestForm::TTestForm(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("TestForm"));
  setWindowIcon(QIcon(QStringLiteral(":/velm/velm-testbench.png")));
  setFont(Form_font());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  resize(kClientWidth, kClientHeight);

  ResultMemo = new TMemo(this);
  ResultMemo->setGeometry(0, 0, kClientWidth, kMemoHeight);
  ResultMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ResultMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ResultMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  ResultMemo->setTabChangesFocus(true);  // Tab moves on to the button, as in the other controls
  ResultMemo->setPlainText(QStringLiteral("ResultMemo"));

  TestGoBtn = new QPushButton(QStringLiteral("Тестировать"), this);
  TestGoBtn->setGeometry(464, 287, 145, 25);

  pict = new TAdvPicture(this);
  pict->setGeometry(0, 287, 113, 106);
  const TIPicture initial = Initial_picture();
  pict->Set_picture(&initial);

  setTabOrder(ResultMemo, TestGoBtn);
  connect(TestGoBtn, &QPushButton::clicked, this, Guarded([this] { TestGoBtnClick(TestGoBtn); }));

  TVelmApplication::Run_guarded([this] { FormCreate(this); });
}

void TTestForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ResultMemo->setGeometry(0, 0, width(), kMemoHeight);
}

void TTestForm::FormCreate(QObject*) { ResultMemo->Lines().Clear(); }

void TTestForm::TestGoBtnClick(QObject*) {
  TMemo_lines& report = ResultMemo->Lines();
  report.Add(QStringLiteral("Тестиование начато."));
  report.Add(QStringLiteral("1. Блок №1. Тестирование класса @class_values@"));
  report.Add(QStringLiteral("     Пропущено"));
  report.Add(QString());
  report.Add(QStringLiteral("2. Блок №2. Тестирование класса @class_source@"));
  report.Add(QStringLiteral("  Нечего там тестировать! :)"));
  report.Add(QStringLiteral("3. Блок №3. Тестирование класса @class_model, class_param@"));
  report.Add(QStringLiteral("     Пропущено"));
  report.Add(QStringLiteral("4. Блок №4. Тестирование класса @class_point@"));
  report.Add(QStringLiteral("     Пропущено"));
}
