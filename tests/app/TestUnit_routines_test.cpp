// The values routine and the model and param routine of the main form: their reports
// letter for letter, with the regional decimal separator, and the report item mechanism.

#include "TestUnit.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <vector>

#include "float_text.h"
#include "report_item.h"

namespace {

// toStdString gives UTF-8, the same form the Russian literals below are compared in, and a plain
// vector of strings lets a failed comparison print the differing lines.
std::vector<std::string> Lines(const TTestForm& form) {
  std::vector<std::string> lines;
  for (const QString& line : form.ResultMemo->Lines().To_list())
    lines.push_back(line.toStdString());
  return lines;
}

// Expected lines write the regional decimal separator as '#'.
std::vector<std::string> Expected(const std::vector<const char*>& lines) {
  // The separator is kept as a UTF-8 string rather than one char, because a regional separator may
  // take more than one byte.
  const std::string separator = QString(Regional_decimal_separator()).toStdString();
  std::vector<std::string> result;
  // With a comma as separator, "-6#3" becomes "-6,3". The search resumes behind the inserted text,
  // so several marks in one line are handled and inserted text is not searched again. A line
  // without '#' passes through unchanged.
  for (const char* line : lines) {
    std::string text = line;
    for (std::size_t at = text.find('#'); at != std::string::npos;
         at = text.find('#', at + separator.size()))
      text.replace(at, 1, separator);
    result.push_back(text);
  }
  return result;
}

std::vector<std::string> Twice(std::vector<std::string> lines) {
  // The copy is needed because a vector may not insert a range of its own elements into itself.
  std::vector<std::string> twice = lines;
  twice.insert(twice.end(), lines.begin(), lines.end());
  return twice;
}

// The figures follow from the first line: (-6 + 5 - 6.3 + 7 + 0) / 5 = -0.06. The second result
// under 1.6 and 1.7 is a position counted from one: 7 stands fourth and -6.3 third. A closing line
// with the starting values shows that sorting and searching left the record as it was. Indents
// differ between lines (seven or eight spaces before the result) and are compared as written.
const std::vector<const char*> kValues_report = {
    "Исходный массив  -6  5  -6#3  7  0",
    "   1.1 Функция Get_Avg:",
    "       Результат: -0#06",
    "   1.2 Функция Set_one_value:",
    "       Результат:   54567  5  -6#3  7  0",
    "       Результат:   54567  54567  -6#3  7  0",
    "        Результат:   54567  54567  54567  7  0",
    "        Результат:   54567  54567  54567  54567  0",
    "        Результат:   54567  54567  54567  54567  54567",
    "   1.3 Функция Set_all_values:",
    "        Результат:   -6  5  -6#3  7  0",
    "   1.4 Функция Sort_asc:",
    "        Результат:   -6#3  -6  0  5  7",
    "        Результат:   -6  5  -6#3  7  0",
    "   1.5 Функция Sort_desc:",
    "        Результат:   7  5  0  -6  -6#3",
    "        Результат:   -6  5  -6#3  7  0",
    "   1.6 Функция Get_max:",
    "        Результат: 7",
    "        Результат: 4",
    "        Результат:   -6  5  -6#3  7  0",
    "   1.7 Функция Get_min:",
    "        Результат: -6#3",
    "        Результат: 3",
    "        Результат:   -6  5  -6#3  7  0",
};

// The trailing spaces after some texts are part of the comparison. The two adjacent literals under
// 3.5 join into one report line. No line holds '#', so Expected just converts this list to
// strings. The count is 5 before the removal and 4 after it.
const std::vector<const char*> kModel_param_report = {
    "    3.1 Создание ",
    "        Успешно ",
    "    3.2 Добавление параметра ",
    "        Успешно ",
    "    3.3 Получение имени и описания параметра",
    "param_bane     descpr",
    "        Успешно ",
    "    3.4 Получение Количества параметров",
    "        Успешно. Количество параметров: 5",
    "    3.5 Получение по имени",
    "        Успешно. Имя и описание параметра: param_bane3,   descpr3;  Индекс: 2; Всего "
    "параметров: 5",
    "    3.6 Удаление параметра",
    "        Количество параметров: 5",
    "        Успешно. Количество параметров: 4",
};

// googletest builds a new fixture for each test, so no report text carries over from one to the
// next. The form is not shown, and the routines are called directly instead of through a click.
class TTestFormRoutines : public ::testing::Test {
 protected:
  TTestForm form;  // its creation handler empties the report box
};

TEST(RegionalSeparator, IsTheOneThisRunExpects) {
  // The suite runs once with the default settings and once with Russian ones.
  const QByteArray expected = qgetenv("VELM_EXPECTED_DECIMAL_SEPARATOR");
  // qgetenv gives an empty array both for an unset variable and for an empty one; either way the
  // point is expected.
  const QString wanted = expected.isEmpty() ? QStringLiteral(".") : QString::fromUtf8(expected);
  // The program's own separator and Qt's system locale are checked apart, so a failure tells which
  // of the two disagrees with the environment.
  EXPECT_EQ(QString(Regional_decimal_separator()).toStdString(), wanted.toStdString());
  EXPECT_EQ(QLocale::system().decimalPoint().toStdString(), wanted.toStdString());
}

TEST_F(TTestFormRoutines, ValuesRoutineWritesItsReport) {
  form.TestVelmValuesClass();
  EXPECT_EQ(Lines(form), Expected(kValues_report));
}

TEST_F(TTestFormRoutines, ValuesRoutineAppendsBelowWhatTheBoxHolds) {
  // The line stands in for earlier content. The routine must not clear the box, so its first line
  // lands at index 1.
  form.ResultMemo->Lines().Add(QStringLiteral("typed by the user"));
  form.TestVelmValuesClass();
  std::vector<std::string> expected = {"typed by the user"};
  for (const std::string& line : Expected(kValues_report)) expected.push_back(line);
  EXPECT_EQ(Lines(form), expected);
}

// The second report begins with the starting values again, so the 54567 entries written during the
// first run must not survive into the second.
TEST_F(TTestFormRoutines, ValuesRoutineRunTwiceAppendsItsReportTwice) {
  form.TestVelmValuesClass();
  form.TestVelmValuesClass();
  EXPECT_EQ(Lines(form), Twice(Expected(kValues_report)));
}

TEST_F(TTestFormRoutines, RecordTextHasTwoSpacesBeforeEachNumber) {
  // An empty record prints as five zeros, and the first number gets its two spaces too.
  EXPECT_EQ(form.print_array_to_string(TRepeat_values{}).toStdString(), "  0  0  0  0  0");
  TRepeat_values record;
  // Indexes run from 1 to 5: element 1 prints first and element 5 last. Elements 2 to 4 are not
  // assigned and must still print as 0. The large value takes the exponent form -1E20, with no
  // plus sign or padding.
  record[1] = 0.5L;
  record[5] = -1e20L;
  EXPECT_EQ(form.print_array_to_string(record).toStdString(),
            Expected({"  0#5  0  0  0  -1E20"})[0]);
}

TEST_F(TTestFormRoutines, ModelParamRoutineWritesItsReport) {
  form.TestVelmModelParamClass();
  EXPECT_EQ(Lines(form), Expected(kModel_param_report));
}

// A list kept from the first run would start with its 4 remaining parameters, and the second
// report would count 9 instead of 5.
TEST_F(TTestFormRoutines, ModelParamRoutineRunTwiceBuildsAFreshListEachTime) {
  form.TestVelmModelParamClass();
  form.TestVelmModelParamClass();
  EXPECT_EQ(Lines(form), Twice(Expected(kModel_param_report)));
}

TEST_F(TTestFormRoutines, ReportItemWritesHeadingActionsAndClosingLine) {
  Report_item(
      form.ResultMemo->Lines(), QStringLiteral("heading"),
      [&] { form.ResultMemo->Lines().Add(QStringLiteral("action")); },
      [] { return QStringLiteral("closing"); });
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"heading", "action", "closing"}));
}

// Report_item must write the closing line first and then let the exception out to its caller.
TEST_F(TTestFormRoutines, FailingItemStillAppendsItsClosingLineThenFails) {
  int state = 1;
  EXPECT_THROW(Report_item(
                   form.ResultMemo->Lines(), QStringLiteral("heading"),
                   [&] {
                     // The change from 1 to 2 dates the closing text: "closing 1" would mean it
                     // had been built before the actions ran.
                     state = 2;
                     throw std::runtime_error("action failed");
                   },
                   [&] { return QStringLiteral("closing ") + QString::number(state); }),
               std::runtime_error);
  // The closing line is built after the actions, so it shows the state they left.
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"heading", "closing 2"}));
}

// The two exception types are unrelated, so the handler below catches the failure of the actions
// and not that of the closing line.
TEST_F(TTestFormRoutines, FailingClosingLineAfterFailedActionsKeepsTheFirstFailure) {
  try {
    Report_item(
        form.ResultMemo->Lines(), QStringLiteral("heading"),
        [] { throw std::runtime_error("action failed"); },
        []() -> QString { throw std::logic_error("closing failed"); });
    FAIL() << "the item did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "action failed");
  }
  // The closing text was never produced, so nothing may follow the heading, not even an empty
  // line.
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"heading"}));
}

}  // namespace
