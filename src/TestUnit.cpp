/*
 * Builds a small test window and runs checks of the model classes, writing their progress to a
 * memo. Pressing the button runs the point routine; the other blocks get fixed lines in the
 * report. A routine passes Report_item a title, an action and a function that makes the closing
 * text. Its actions share one list and one element pointer through reference captures, so later
 * items depend on what earlier ones added or looked up.
 */
#include "TestUnit.h"

#include <QFile>
#include <QResizeEvent>
#include <memory>

#include "class_param.h"
#include "class_point.h"
#include "class_values.h"
#include "contract.h"
#include "float_text.h"
#include "platform_fonts.h"
#include "report_item.h"
#include "velm_application.h"
#include "velm_random.h"

TTestForm* TestForm = nullptr;

namespace {

constexpr int kClientWidth = 629;
constexpr int kClientHeight = 398;
// The button and the picture start at 287, which leaves 6 pixels below the memo. The picture ends
// at 287 + 106 = 393, inside the client height of 398.
constexpr int kMemoHeight = 281;

TIPicture Initial_picture() {
  QFile file(QStringLiteral(":/velm/initial_picture.jpg"));
  TIPicture picture;
  // If the resource cannot be opened the picture stays empty; the control then fails to decode it,
  // and the guard in the constructor reports that.
  if (file.open(QIODevice::ReadOnly)) picture.Load_from_data(file.readAll());
  return picture;
}

}  // namespace

TTestForm::TTestForm(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("TestForm"));
  setWindowIcon(QIcon(QStringLiteral(":/velm/velm-testbench.png")));
  setFont(Platform_font(QStringLiteral("Tahoma"), 8));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  // Qt holds back the resize event of a widget that is still hidden until it is shown. That
  // matters because resizeEvent uses ResultMemo, which does not exist yet at this point.
  resize(kClientWidth, kClientHeight);

  // The controls are children of the form, so Qt deletes them with it and the plain pointers need
  // no delete.
  ResultMemo = new TMemo(this);
  ResultMemo->setGeometry(0, 0, kClientWidth, kMemoHeight);
  ResultMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ResultMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ResultMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  ResultMemo->setTabChangesFocus(true);  // Tab moves on to the button, as in the other controls
  ResultMemo->setPlainText(QStringLiteral("ResultMemo"));

  TestGoBtn = new QPushButton(QStringLiteral("Тестировать"), this);
  TestGoBtn->setGeometry(464, 287, 145, 25);
  // Return and Enter press the focused button, as on the platform the form comes from.
  TestGoBtn->setAutoDefault(true);

  pict = new TAdvPicture(this);
  pict->setGeometry(0, 287, 113, 106);
  // A picture that cannot be shown is reported like any other error; the window still opens.
  TVelmApplication::Run_guarded([this] {
    const TIPicture initial = Initial_picture();
    // The picture is a local of this lambda, so the control has to work from its own copy
    // afterwards.
    pict->Set_picture(&initial);
  });

  setTabOrder(ResultMemo, TestGoBtn);
  // Exceptions must not pass from a slot into Qt's event loop, hence the wrapper around the
  // handler.
  connect(TestGoBtn, &QPushButton::clicked, this, Guarded([this] { TestGoBtnClick(TestGoBtn); }));

  // Called last because it clears the memo, which must exist by then; this also removes the
  // placeholder text set above.
  TVelmApplication::Run_guarded([this] { FormCreate(this); });
}

void TTestForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The memo follows the window's width but keeps its height, so it does not grow over the button
  // and the picture. At a width of 800 it measures 800 by 281.
  ResultMemo->setGeometry(0, 0, width(), kMemoHeight);
}

void TTestForm::FormCreate(QObject*) { ResultMemo->Lines().Clear(); }

void TTestForm::TestGoBtnClick(QObject*) {
  // The memo is not cleared here, so a second press appends its report below the first.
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
  TestVelmPointClass();
}

// ---- Values and param test routines ----------------------------------------

namespace {

// The digit in the name is the number of leading spaces, which is the one difference between the
// two prefixes.
const QString kResult_7 = QStringLiteral("       Результат: ");
const QString kResult_8 = QStringLiteral("        Результат: ");
const QString kDone = QStringLiteral("        Успешно ");

// The routines expect their param reference to hold a param; say so when it does not.
const TVelmParam& Held_param(const TVelmParam* param) {
  // A null gets here when Add met a name already in the list or Get_by_name found no match.
  VELM_ASSERT(param != nullptr,
              QStringLiteral("Параметр не найден!{16A34909-CD17-4921-9C67-680451E65D18}"));
  return *param;
}

// Likewise for the point test's point reference.
TVelmPoint& Held_point(TVelmPoint* point) {
  // The reference is changeable, unlike the one for params, because the picture and sample items
  // need the point's non-const accessors.
  VELM_ASSERT(point != nullptr,
              QStringLiteral("Точка не найдена!{F94320CA-0128-4356-BCC0-1D80FC291786}"));
  return *point;
}

}  // namespace

QString TTestForm::print_array_to_string(TRepeat_values values) {
  QString text;
  for (int position = 1; position <= Repeat_count; ++position) {
    // The gap also precedes the first value, so callers can append the text straight to a prefix.
    text += QStringLiteral("  ");
    text += FloatToStr(values[position]);
  }
  return text;
}

// Runs the statistics on one small series with mixed signs, a fraction and a zero. Results are
// printed for the reader to compare, not checked by the code.
void TTestForm::TestVelmValuesClass() {
  TMemo_lines& report = ResultMemo->Lines();
  auto values = std::make_unique<TVelmValues>();
  TRepeat_values source;
  source[1] = -6.0L;
  source[2] = 5.0L;
  source[3] = -6.3L;
  source[4] = 7.0L;
  source[5] = 0.0L;
  values->Set_all_values(source);
  report.Add(QStringLiteral("Исходный массив") + print_array_to_string(source));

  report.Add(QStringLiteral("   1.1 Функция Get_Avg:"));
  report.Add(kResult_7 + FloatToStr(values->Get_Avg()));

  report.Add(QStringLiteral("   1.2 Функция Set_one_value:"));
  // The replacements add up: after position 2 the series reads 54567, 54567, -6.3, 7, 0, and after
  // the loop all five values are 54567. The items below therefore need the original series put
  // back first.
  for (int32_t position = 1; position <= Repeat_count; ++position) {
    values->Set_one_value(position, 54567.0L);
    const TRepeat_values all = values->Get_all_values();
    report.Add((position <= 2 ? kResult_7 : kResult_8) + print_array_to_string(all));
  }

  report.Add(QStringLiteral("   1.3 Функция Set_all_values:"));
  values->Set_all_values(source);
  report.Add(kResult_8 + print_array_to_string(values->Get_all_values()));

  report.Add(QStringLiteral("   1.4 Функция Sort_asc:"));
  // Expected order is -6.3, -6, 0, 5, 7. The next line prints the stored series again, to show
  // that sorting worked on a copy.
  report.Add(kResult_8 + print_array_to_string(values->Sort_asc()));
  report.Add(kResult_8 + print_array_to_string(values->Get_all_values()));

  report.Add(QStringLiteral("   1.5 Функция Sort_desc:"));
  // Expected order is 7, 5, 0, -6, -6.3, again with the stored series unchanged after it.
  report.Add(kResult_8 + print_array_to_string(values->Sort_desc()));
  report.Add(kResult_8 + print_array_to_string(values->Get_all_values()));

  int32_t position = 0;
  report.Add(QStringLiteral("   1.6 Функция Get_max:"));
  // Kept as a statement of its own so that position is set before it is printed. The greatest
  // value is 7, at position 4.
  const long double greatest = values->Get_max(position);
  report.Add(kResult_8 + FloatToStr(greatest));
  report.Add(kResult_8 + IntToStr(position));
  report.Add(kResult_8 + print_array_to_string(values->Get_all_values()));

  report.Add(QStringLiteral("   1.7 Функция Get_min:"));
  // Overwrites position from the item above; the least value is -6.3, at position 3.
  const long double least = values->Get_min(position);
  report.Add(kResult_8 + FloatToStr(least));
  report.Add(kResult_8 + IntToStr(position));
  report.Add(kResult_8 + print_array_to_string(values->Get_all_values()));
}

void TTestForm::TestVelmModelParamClass() {
  TMemo_lines& report = ResultMemo->Lines();
  // Destroyed when the routine ends, also when an item fails.
  std::unique_ptr<TVelmparam_List> list;
  // Carried from item to item: set by 3.2, read by 3.3 and replaced by the look-up in 3.5. It does
  // not own the param.
  TVelmParam* p = nullptr;
  const QString count_prefix = QStringLiteral("        Успешно. Количество параметров: ");

  // The later items dereference the list without a check, so its creation has to come first.
  Report_item(
      report, QStringLiteral("    3.1 Создание "),
      [&] { list = std::make_unique<TVelmparam_List>(); }, [&] { return kDone; });

  Report_item(
      report, QStringLiteral("    3.2 Добавление параметра "),
      [&] {
        p = list->Add(QStringLiteral("param_bane"), QStringLiteral("descpr"));
        if (p == nullptr) TVelmApplication::Show_message(QStringLiteral("фигня"));
      },
      [&] { return kDone; });

  Report_item(
      report, QStringLiteral("    3.3 Получение имени и описания параметра"),
      [&] {
        const TVelmParam& param = Held_param(p);
        // The name first: the operands of a + are evaluated in no fixed order.
        QString line = param.Get_name();
        line += QStringLiteral("     ");
        line += param.Get_description();
        report.Add(line);
      },
      [&] { return kDone; });

  Report_item(
      report, QStringLiteral("    3.4 Получение Количества параметров"),
      [&] {
        // Four more names bring the count to five. The list stores pointers to its elements, so
        // growing its array does not move the param that p refers to.
        list->Add(QStringLiteral("param_bane2"), QStringLiteral("descpr2"));
        list->Add(QStringLiteral("param_bane3"), QStringLiteral("descpr3"));
        list->Add(QStringLiteral("param_bane4"), QStringLiteral("descpr4"));
        list->Add(QStringLiteral("param_bane5"), QString());
      },
      [&] { return count_prefix + IntToStr(list->Count()); });

  Report_item(
      report, QStringLiteral("    3.5 Получение по имени"),
      [&] { p = list->Get_by_name(QStringLiteral("param_bane3")); },
      [&] {
        // Each part through its operation, in the order the line shows them.
        QString line = QStringLiteral("        Успешно. Имя и описание параметра: ");
        // This param was the third one added, so its stored index is 2, while the total shown is
        // 5.
        line += Held_param(p).Get_name();
        line += QStringLiteral(",   ");
        line += Held_param(p).Get_description();
        line += QStringLiteral(";  Индекс: ");
        line += IntToStr(Held_param(p).Get_index());
        line += QStringLiteral("; Всего параметров: ");
        line += IntToStr(list->Count());
        return line;
      });

  Report_item(
      report, QStringLiteral("    3.6 Удаление параметра"),
      [&] {
        report.Add(QStringLiteral("        Количество параметров: ") + IntToStr(list->Count()));
        // Delete refuses a null pointer, so a failed look-up fails the item instead of passing
        // unnoticed. On success the count goes from 5 to 4.
        list->Delete(list->Get_by_name(QStringLiteral("param_bane5")));
      },
      [&] { return count_prefix + IntToStr(list->Count()); });

  // From here p dangles, because the list destroyed the param it pointed to.
  list.reset();
}

// ---- Point test ------------------------------------------------------------

void TTestForm::TestVelmPointClass() {
  TMemo_lines& report = ResultMemo->Lines();
  // Destroyed when the routine ends, also when an item fails, with all the points own.
  std::unique_ptr<TVelmPoint_List> list;
  // Set by 4.2 and replaced by the look-ups in 4.5 and 4.7; item 4.8 uses the point that was found
  // last.
  TVelmPoint* p = nullptr;
  const QString count_prefix = QStringLiteral("        Успешно. Количество точек: ");
  const QString done_plain = QStringLiteral("        Успешно");

  Report_item(
      report, QStringLiteral("    4.1 Создание "),
      [&] { list = std::make_unique<TVelmPoint_List>(); }, [&] { return kDone; });

  Report_item(
      report, QStringLiteral("    4.2 Добавление точки "),
      [&] {
        // The first point gets index 0, the number of points held before it. Null would mean a
        // duplicate name, which a new list cannot contain.
        p = list->Add(QStringLiteral("point_bane"), QStringLiteral("descpr"));
        if (p == nullptr) TVelmApplication::Show_message(QStringLiteral("фигня"));
      },
      [&] { return kDone; });

  Report_item(
      report, QStringLiteral("    4.3 Получение имени и описания параметра"),
      [&] {
        const TVelmPoint& point = Held_point(p);
        // The name first: the operands of a + are evaluated in no fixed order.
        QString line = point.Get_name();
        line += QStringLiteral("     ");
        line += point.Get_description();
        report.Add(line);
      },
      [&] { return kDone; });

  Report_item(
      report, QStringLiteral("    4.4 Получение Количества точек"),
      [&] {
        list->Add(QStringLiteral("point_bane2"), QStringLiteral("descpr2"));
        list->Add(QStringLiteral("point_bane3"), QStringLiteral("descpr3"));
        // The picture holder uses a point's name as the resource name in the picture library, so
        // this name also decides which picture item 4.7 asks for.
        list->Add(QStringLiteral("PL1_r"), QStringLiteral("descpr4"));
        // An empty description is accepted; the checks on a point cover its name and index.
        list->Add(QStringLiteral("point_bane5"), QString());
      },
      [&] { return count_prefix + IntToStr(list->Count()); });

  Report_item(
      report, QStringLiteral("    4.5 Получение по имени"),
      [&] { p = list->Get_by_name(QStringLiteral("PL1_r")); },
      [&] {
        // Each part through its operation, in the order the line shows them.
        QString line = QStringLiteral("        Успешно. Имя и описание точки: ");
        line += Held_point(p).Get_name();
        line += QStringLiteral(",   ");
        line += Held_point(p).Get_description();
        line += QStringLiteral(";  Индекс: ");
        // Three points were added before this one, so the index shown is 3 and the total 5.
        line += IntToStr(Held_point(p).Get_index());
        line += QStringLiteral("; Всего точек: ");
        line += IntToStr(list->Count());
        return line;
      });

  Report_item(
      report, QStringLiteral("    4.6 Удаление точки"),
      [&] {
        report.Add(QStringLiteral("        Количество точек: ") + IntToStr(list->Count()));
        // The last point added goes, so no other point changes its slot and p stays valid. The
        // count drops from 5 to 4.
        list->Delete(list->Get_by_name(QStringLiteral("point_bane5")));
      },
      [&] { return count_prefix + IntToStr(list->Count()); });

  Report_item(
      report, QStringLiteral("    4.7 Получение изображения точки"),
      [&] {
        // Looked up again, so this item does not rely on the pointer left by 4.5.
        p = list->Get_by_name(QStringLiteral("PL1_r"));
        report.Add(QString());
        TVelmPointImage& image = Held_point(p).Image();
        // None clears the control; an empty picture fails to decode in the control's copy.
        pict->Set_picture(image.Get_picture());
        // Must follow Set_picture, because the holder owns the picture the control copies from. If
        // showing it fails, this line is skipped and the picture is released with the point.
        image.Free_picture();
      },
      [&] { return done_plain; });

  Report_item(
      report, QStringLiteral("    4.8 Раббота с током и напряжением"),
      [&] {
        TVelmValue_UI& samples = Held_point(p).Value_UI_1();
        // Seeds the generator before the block is filled.
        Randomize();
        TUI_samples block;
        // Starts at 1 because the block refuses position 0, and runs to 2400. Sample values below
        // 2400 fit easily in int16_t, which reaches 32767.
        for (int position = 1; position <= TUI_samples::Positions(); ++position)
          block[position] = static_cast<int16_t>(Random(2400));
        samples.Set_values(block);
        // The block read back is not compared with the one stored; the item passes when neither
        // call fails.
        block = samples.Get_values();
      },
      [&] { return done_plain; });

  // Destroys the points in slot order, with the picture holder, buffers and param list of each; p
  // must not be used after this.
  list.reset();
}
