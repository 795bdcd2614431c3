// Long use of one window: a thousand presses of Test, each writing the same complete report
// below the last; under the sanitizer build LeakSanitizer checks that nothing leaks.

#include <gtest/gtest.h>

#include <memory>

#include "TestUnit.h"
#include "message_box_answerer.h"
#include "qt_printers.h"

namespace {

TEST(LongUse, ThousandPressesWriteThousandIdenticalReports) {
  constexpr int kPresses = 1000;
  constexpr int kLines_per_run = 29;
  TMessage_box_answerer answerer;
  auto form = std::make_unique<TTestForm>();
  form->show();
  for (int i = 0; i < kPresses; ++i) form->TestGoBtn->click();

  const QStringList report = form->ResultMemo->Lines().To_list();
  ASSERT_EQ(report.size(), kPresses * kLines_per_run);
  const QStringList first = report.mid(0, kLines_per_run);
  for (int run = 1; run < kPresses; ++run) {
    ASSERT_EQ(report.mid(run * kLines_per_run, kLines_per_run), first) << "run " << run + 1;
  }
  EXPECT_TRUE(answerer.Texts().isEmpty()) << "no run may fail";
  EXPECT_FALSE(form->pict->Picture().Empty()) << "the point's picture is shown";
}

}  // namespace
