// The main form as a user meets it: start-up state, layout, resizing, and the report header
// that the Test button writes.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "TestUnit.h"
#include "message_box_answerer.h"
#include "qt_printers.h"
#include "report_lines.h"
#include "velm_application.h"
#include "velm_errors.h"

namespace {

// Each test gets its own form, shown on screen, because the clicks, keys, focus and painting
// tested here need a real window.
class TTestFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TTestForm>();
    form_->show();
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  QStringList Report() const { return form_->ResultMemo->Lines().To_list(); }
  // The click goes to the middle of the button as mouse events, and it is handled before the call
  // returns, so the report can be read straight afterwards.
  void Press_test() { QTest::mouseClick(form_->TestGoBtn, Qt::LeftButton); }

  std::unique_ptr<TTestForm> form_;
};

TEST_F(TTestFormTest, StartsWithAnEmptyReportBox) {
  // A Qt text document holds one block even when it is empty, so a count of 0 shows that Lines
  // does not take that block for a line.
  EXPECT_EQ(form_->ResultMemo->Lines().Count(), 0);
  EXPECT_TRUE(form_->ResultMemo->toPlainText().isEmpty());
}

// The numbers fit together: the report box fills the width of 629 and ends at 281, six pixels
// above the button and the picture. The picture ends at 287 + 106 = 393, five above the lower
// edge.
TEST_F(TTestFormTest, LayoutAsDesigned) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("TestForm"));
  EXPECT_EQ(form_->size(), QSize(629, 398));
  EXPECT_EQ(form_->ResultMemo->geometry(), QRect(0, 0, 629, 281));
  EXPECT_EQ(form_->TestGoBtn->geometry(), QRect(464, 287, 145, 25));
  EXPECT_EQ(form_->TestGoBtn->text(), QStringLiteral("Тестировать"));
  EXPECT_EQ(form_->pict->geometry(), QRect(0, 287, 113, 106));
  EXPECT_EQ(form_->ResultMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form_->ResultMemo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form_->ResultMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(form_->ResultMemo->isReadOnly());
  // The pixel checks take the palette's Button colour as the background, so they depend on this
  // role.
  EXPECT_EQ(form_->backgroundRole(), QPalette::Button);
}

TEST_F(TTestFormTest, TahomaEightPoint) {
  // QFontInfo tells which font was really matched, while QFont repeats the request. The family
  // check therefore needs Tahoma, or a font reporting that name, on the machine.
  const QFontInfo font(form_->font());
  EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(form_->font().pointSize(), 8);
}

// The window carries the program's icon, drawn with a transparent background, at the sizes a
// window manager asks for.
TEST_F(TTestFormTest, WindowHasTheProgramsIconWithTransparency) {
  const QIcon icon = form_->windowIcon();
  ASSERT_FALSE(icon.isNull());
  // QIcon may return a smaller pixmap than requested, so the size check fails if the icon has no
  // image large enough for 256.
  for (const int size : {16, 48, 256}) {
    const QImage image = icon.pixmap(size, size).toImage();
    EXPECT_EQ(image.size(), QSize(size, size)) << size;
    EXPECT_TRUE(image.hasAlphaChannel()) << size;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size << ": the corner is see-through";
  }
}

TEST_F(TTestFormTest, TabOrderReportBoxThenButton) {
  form_->ResultMemo->setFocus();
  EXPECT_TRUE(form_->ResultMemo->hasFocus());
  // By default a QPlainTextEdit takes Tab as text, so the box must be set to pass it on. The
  // second Tab returns to the box, which leaves the picture out of the cycle.
  QTest::keyClick(form_->ResultMemo, Qt::Key_Tab);
  EXPECT_TRUE(form_->TestGoBtn->hasFocus());
  QTest::keyClick(form_->TestGoBtn, Qt::Key_Tab);
  EXPECT_TRUE(form_->ResultMemo->hasFocus());
  EXPECT_EQ(form_->pict->focusPolicy(), Qt::NoFocus);
}

TEST_F(TTestFormTest, InitialPictureShownScaledAtTopLeft) {
  EXPECT_EQ(form_->pict->Picture().Size(), QSize(137, 141));
  // The height limits the scale: 106/141 is smaller than 113/137. The width is 137 * 106 / 141 =
  // 102.99, cut to 102 and not rounded, which leaves 11 columns free at the right.
  EXPECT_EQ(TAdvPicture::Drawn_size(form_->pict->Picture().Size(), form_->pict->size()),
            QSize(102, 106));
  const QImage painted = form_->pict->grab().toImage();
  // The red point GL1 of the 137 x 141 picture, scaled by 102/137 and 106/141.
  const QColor point = painted.pixelColor(58 * 102 / 137, 92 * 106 / 141);
  // The sample lies at 58 * 102 / 137 = 43 and 92 * 106 / 141 = 69; multiplying first keeps the
  // integer division from giving 0. The limits are loose because scaling mixes neighbouring
  // pixels.
  EXPECT_GT(point.red(), 180);
  EXPECT_LT(point.green(), 90);
  // Right of the drawn 102 columns the form's background shows.
  EXPECT_EQ(painted.pixelColor(108, 50), form_->palette().color(QPalette::Button));
}

TEST_F(TTestFormTest, ResizeWidensOnlyTheReportBox) {
  form_->resize(900, 500);
  // The box follows the width but keeps its height of 281, and the button stays at 464 instead of
  // moving with the right edge.
  EXPECT_EQ(form_->ResultMemo->geometry(), QRect(0, 0, 900, 281));
  EXPECT_EQ(form_->TestGoBtn->geometry(), QRect(464, 287, 145, 25));
  EXPECT_EQ(form_->pict->geometry(), QRect(0, 287, 113, 106));
}

TEST_F(TTestFormTest, FirstPressWritesTheHeaderFromTheFirstLine) {
  Press_test();
  const QStringList report = Report();
  // This stops the test on a short report, for which mid would quietly return fewer lines.
  ASSERT_GE(report.size(), kHeader.size());
  EXPECT_EQ(report.mid(0, kHeader.size()), kHeader);
}

TEST_F(TTestFormTest, SecondPressAppendsTheSameReportBelowTheFirst) {
  Press_test();
  const QStringList first = Report();
  Press_test();
  const QStringList both = Report();
  ASSERT_EQ(both.size(), 2 * first.size());
  EXPECT_EQ(both.mid(0, first.size()), first);
  // The second report must start at index first.size(), with no blank line between the two.
  EXPECT_EQ(both.mid(first.size(), kHeader.size()), kHeader);
}

TEST_F(TTestFormTest, TypedTextStaysAboveTheReport) {
  // The note has no line break, so the report has to start a new line itself instead of continuing
  // the typed one.
  QTest::keyClicks(form_->ResultMemo, QStringLiteral("my note"));
  Press_test();
  const QStringList report = Report();
  ASSERT_GE(report.size(), kHeader.size() + 1);
  EXPECT_EQ(report.front(), QStringLiteral("my note"));
  EXPECT_EQ(report.mid(1, kHeader.size()), kHeader);
}

TEST_F(TTestFormTest, TypedLineBreakEndsTheTypedLine) {
  QTest::keyClicks(form_->ResultMemo, QStringLiteral("my note"));
  // Return leaves an empty last line. The report must take that line over, so the header starts at
  // index 1 here as well, with no gap.
  QTest::keyClick(form_->ResultMemo, Qt::Key_Return);
  Press_test();
  const QStringList report = Report();
  ASSERT_GE(report.size(), kHeader.size() + 1);
  EXPECT_EQ(report.front(), QStringLiteral("my note"));
  EXPECT_EQ(report.mid(1, kHeader.size()), kHeader);
}

// Whether the report box's view shows the whole of its last line.
bool Shows_last_line(const TMemo& memo) {
  // Blocks are numbered from zero, so the last of n lines is block n - 1. The box must hold at
  // least one line, since block -1 does not exist.
  const QTextBlock last = memo.document()->findBlockByNumber(memo.Lines().Count() - 1);
  QTextCursor start(last);
  QTextCursor end(last);
  // A long line may wrap over several rows but is still one block, so both its first and its last
  // caret position are tested.
  end.movePosition(QTextCursor::EndOfBlock);
  // cursorRect answers in viewport coordinates, so the viewport's rectangle is the one to compare
  // with, not the widget's.
  const QRect view = memo.viewport()->rect();
  return view.contains(memo.cursorRect(start)) && view.contains(memo.cursorRect(end));
}

TEST_F(TTestFormTest, ReportBoxShowsTheLastLineAfterEachPress) {
  QTest::keyClicks(form_->ResultMemo, QStringLiteral("my note"));
  QTest::keyClick(form_->ResultMemo, Qt::Key_Return);
  // Repeated presses make the text grow, so the view has to follow the end again after each
  // report.
  for (int press = 1; press <= 3; ++press) {
    Press_test();
    EXPECT_EQ(form_->ResultMemo->Lines()[form_->ResultMemo->Lines().Count() - 1],
              QStringLiteral("        Успешно"));
    EXPECT_TRUE(Shows_last_line(*form_->ResultMemo)) << "press " << press;
  }
  // Also when the user scrolled back to the top in between.
  form_->ResultMemo->verticalScrollBar()->setValue(0);
  Press_test();
  EXPECT_TRUE(Shows_last_line(*form_->ResultMemo));
}

struct TKey_case {
  const char* name;
  Qt::Key key;
};

TEST_F(TTestFormTest, ReturnEnterAndSpacePressTheFocusedButton) {
  // Qt has separate codes for the main Return key and the keypad's Enter, so both are tried.
  const TKey_case keys[] = {
      {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
  // Holds the report's length before the next key, so the header is looked for just in the lines
  // that key added.
  qsizetype lines = 0;
  for (const TKey_case& c : keys) {
    form_->TestGoBtn->setFocus();
    ASSERT_TRUE(form_->TestGoBtn->hasFocus());
    QTest::keyClick(form_->TestGoBtn, c.key);
    const QStringList report = Report();
    // Stops at the first key that adds nothing; the later keys are then not tried.
    ASSERT_GT(report.size(), lines) << c.name << " did not press Test";
    EXPECT_EQ(report.mid(lines, kHeader.size()), kHeader) << c.name;
    lines = report.size();
  }
}

TEST_F(TTestFormTest, ReturnInTheReportBoxBreaksTheLineAndPressesNothing) {
  form_->ResultMemo->setFocus();
  QTest::keyClicks(form_->ResultMemo, QStringLiteral("a"));
  QTest::keyClick(form_->ResultMemo, Qt::Key_Return);
  QTest::keyClicks(form_->ResultMemo, QStringLiteral("b"));
  // The whole content is compared, so a press of the button would show up as extra report lines.
  EXPECT_EQ(Report(), (QStringList{"a", "b"}));
}

TEST_F(TTestFormTest, ErrorInAHandlerIsShownAndTheWindowStaysUsable) {
  // It has to exist before the press, so that it is there when the message box appears.
  TMessage_box_answerer answerer;
  // This handler is added to the form's own, which still writes its report on the same click.
  // Guarded turns the exception into a message box, since an exception must not escape from a slot
  // into Qt's event handling.
  QObject::connect(form_->TestGoBtn, &QPushButton::clicked, form_.get(), Guarded([] {
                     throw EAssertionFailed(QStringLiteral("Сбой (TestUnit.cpp, line 1)"));
                   }));
  Press_test();
  // Exactly one text is expected, so the ordinary run may not add a message of its own.
  EXPECT_EQ(answerer.Texts(), QStringList{QStringLiteral("Сбой (TestUnit.cpp, line 1)")});
  const qsizetype after_first = Report().size();
  Press_test();
  EXPECT_TRUE(form_->isVisible());
  // Twice the length shows that the second press wrote a full report despite the earlier error.
  // The failing handler is still connected, hence the second message.
  EXPECT_EQ(Report().size(), 2 * after_first);
  EXPECT_EQ(answerer.Texts().size(), 2);
}

}  // namespace
