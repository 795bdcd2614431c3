// The report box behaves as a list of lines: every Add is exactly one more line.

#include <gtest/gtest.h>

#include <QTest>

#include "memo_lines.h"
#include "qt_printers.h"

namespace {

struct TAdd_case {
  const char* name;
  QStringList added;
};

class TMemoLinesAdd : public ::testing::TestWithParam<TAdd_case> {};

TEST_P(TMemoLinesAdd, EveryAddIsOneLineInAnEmptyBox) {
  TMemo memo;
  for (const QString& text : GetParam().added) memo.Lines().Add(text);
  EXPECT_EQ(memo.Lines().Count(), GetParam().added.size());
  EXPECT_EQ(memo.Lines().To_list(), GetParam().added);
  EXPECT_EQ(memo.toPlainText(), GetParam().added.join(QLatin1Char('\n')));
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

TEST(TMemoLines, TypingIntoTheEmptyLineMakesItTheFirstLine) {
  TMemo memo;
  memo.show();
  memo.Lines().Add(QString());
  QTest::keyClicks(&memo, QStringLiteral("t"));
  QTest::keyClick(&memo, Qt::Key_Backspace);
  memo.Lines().Add(QStringLiteral("x"));
  // The user emptied the box again, so no empty line remains in front of "x".
  EXPECT_EQ(memo.Lines().To_list(), QStringList{"x"});
}

}  // namespace
