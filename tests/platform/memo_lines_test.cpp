// The report box behaves as a list of lines, each ended by a line break: every Add is exactly
// one more line, below what was typed, whether or not the typed text ended with a break.

#include <gtest/gtest.h>

#include <QTest>
#include <ostream>

#include "memo_lines.h"
#include "qt_printers.h"

namespace {

struct TAdd_case {
  const char* name;
  QStringList added;
};

// The cases as the test log lists them, not as dumps of their bytes.
void PrintTo(const TAdd_case& test, std::ostream* out) {
  *out << test.name << " (adds ";
  PrintTo(test.added, out);
  *out << ')';
}

class TMemoLinesAdd : public ::testing::TestWithParam<TAdd_case> {};

TEST_P(TMemoLinesAdd, EveryAddIsOneLineInAnEmptyBox) {
  TMemo memo;
  for (const QString& text : GetParam().added) memo.Lines().Add(text);
  EXPECT_EQ(memo.Lines().Count(), GetParam().added.size());
  EXPECT_EQ(memo.Lines().To_list(), GetParam().added);
  QString text;
  for (const QString& line : GetParam().added) text += line + QLatin1Char('\n');
  EXPECT_EQ(memo.toPlainText(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TMemoLinesAdd,
    ::testing::Values(TAdd_case{"one_text", {"a"}}, TAdd_case{"one_empty", {""}},
                      TAdd_case{"empty_first", {"", "a"}}, TAdd_case{"empty_last", {"a", ""}},
                      TAdd_case{"two_empty", {"", ""}}, TAdd_case{"empty_between", {"a", "", "b"}},
                      TAdd_case{"spaces_kept", {"     Пропущено", "  x  "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TMemoLines, NewBoxHasNoLines) {
  TMemo memo;
  EXPECT_EQ(memo.Lines().Count(), 0);
}

TEST(TMemoLines, ClearEmptiesTheBoxAndForgetsAnEmptyLine) {
  TMemo memo;
  memo.setPlainText(QStringLiteral("ResultMemo"));
  memo.Lines().Clear();
  EXPECT_EQ(memo.Lines().Count(), 0);
  memo.Lines().Add(QString());
  memo.Lines().Clear();
  memo.Lines().Add(QStringLiteral("x"));
  EXPECT_EQ(memo.Lines().To_list(), QStringList{"x"});
}

TEST(TMemoLines, TypedTextStaysAboveAddedLines) {
  TMemo memo;
  memo.show();
  QTest::keyClicks(&memo, QStringLiteral("typed"));
  memo.Lines().Add(QStringLiteral("first"));
  memo.Lines().Add(QString());
  EXPECT_EQ(memo.Lines().To_list(), (QStringList{"typed", "first", ""}));
}

TEST(TMemoLines, UndoDoesNotTakeBackReportLines) {
  TMemo memo;
  memo.show();
  QTest::keyClicks(&memo, QStringLiteral("typed"));
  memo.Lines().Add(QStringLiteral("report"));
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo.Lines().To_list(), (QStringList{"typed", "report"}));
  EXPECT_FALSE(memo.document()->isUndoAvailable());
  // Typing after the report can be undone as usual.
  QTest::keyClicks(&memo, QStringLiteral("!"));
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo.Lines().To_list(), (QStringList{"typed", "report"}));
}

TEST(TMemoLines, TypingAfterAnEmptyLineAndErasingItLeavesTheLines) {
  TMemo memo;
  memo.show();
  memo.Lines().Add(QString());
  QTest::keyClicks(&memo, QStringLiteral("t"));
  EXPECT_EQ(memo.Lines().To_list(), (QStringList{"", "t"}));
  QTest::keyClick(&memo, Qt::Key_Backspace);
  memo.Lines().Add(QStringLiteral("x"));
  EXPECT_EQ(memo.Lines().To_list(), (QStringList{"", "x"}));
}

struct TTyped_case {
  const char* name;
  QString typed;      // "\n" is a press of Return
  QStringList lines;  // the box's lines after typing, then adding "added"
};

void PrintTo(const TTyped_case& test, std::ostream* out) {
  *out << test.name << " (types \"" << QString(test.typed).replace('\n', "\\n").toStdString()
       << "\", then has ";
  PrintTo(test.lines, out);
  *out << ')';
}

class TMemoLinesTyped : public ::testing::TestWithParam<TTyped_case> {};

// A break ends the line typed before it; only a second break starts an empty line.
TEST_P(TMemoLinesTyped, AddGoesBelowTheTypedLines) {
  TMemo memo;
  memo.show();
  const QStringList parts = GetParam().typed.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, parts[i]);
  }
  memo.Lines().Add(QStringLiteral("added"));
  EXPECT_EQ(memo.Lines().To_list(), GetParam().lines);
  EXPECT_EQ(memo.Lines().Count(), GetParam().lines.size());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, TMemoLinesTyped,
    ::testing::Values(TTyped_case{"no_break", "typed", {"typed", "added"}},
                      TTyped_case{"trailing_break", "typed\n", {"typed", "added"}},
                      TTyped_case{"two_breaks", "typed\n\n", {"typed", "", "added"}},
                      TTyped_case{"only_a_break", "\n", {"", "added"}},
                      TTyped_case{"two_lines", "a\nb", {"a", "b", "added"}},
                      TTyped_case{"two_lines_ended", "a\nb\n", {"a", "b", "added"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
