// The point test as a user runs it: press Test with a picture library in the current folder
// (or none), then read the report, the message boxes and the picture control's pixels.

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <memory>

#include "TestUnit.h"
#include "message_box_answerer.h"
#include "picture_library_folder.h"
#include "qt_printers.h"
#include "report_lines.h"
#include "velm_errors.h"

namespace {

QByteArray File_bytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// The decoding error the picture kit reports for these bytes.
QString Decoding_error(const QByteArray& bytes) {
  try {
    TIPicture::Decode(bytes);
  } catch (const EInvalidGraphic& error) {
    return error.Message();
  }
  ADD_FAILURE() << "the bytes decoded";
  return QString();
}

enum class TLibrary { None, Not_a_library, With_picture, Without_picture, Undecodable };
enum class TControl { Shows_point_picture, Empty, Keeps_its_picture };

QString Library_file(TLibrary library) {
  switch (library) {
    case TLibrary::None:
      return QString();
    case TLibrary::Not_a_library:
      return Picture_data(QStringLiteral("not_a_picture.bin"));
    case TLibrary::With_picture:
      return Test_file(kWith_picture);
    case TLibrary::Without_picture:
      return Test_file(kWithout_picture);
    case TLibrary::Undecodable:
      return Test_file(kUndecodable);
  }
  return QString();
}

struct TRun_case {
  const char* name;
  TLibrary library;
  int presses;
  int block_lines;  // lines of the point block each press writes
  QString message;  // the one message box each press shows, empty for none
  TControl control;
};

// The case as the test log lists it: what is pressed and what the user should see.
void PrintTo(const TRun_case& run, std::ostream* out) {
  *out << run.name << " (" << run.presses << " press(es), " << run.block_lines
       << " point block lines, "
       << (run.message.isEmpty() ? std::string("no message")
                                 : "message \"" + run.message.toStdString() + '"')
       << ')';
}

class TPointRun : public ::testing::TestWithParam<TRun_case> {};

TEST_P(TPointRun, ReportMessagesAndPicture) {
  const TRun_case& c = GetParam();
  TPicture_library_folder folder(Library_file(c.library));
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QImage before = form.pict->Picture().Image();
  ASSERT_FALSE(before.isNull());
  TMessage_box_answerer answerer;

  for (int press = 0; press < c.presses; ++press) QTest::mouseClick(form.TestGoBtn, Qt::LeftButton);

  QStringList one_run = kHeader + kPoint_block.mid(0, c.block_lines);
  QStringList expected;
  for (int press = 0; press < c.presses; ++press) expected += one_run;
  EXPECT_EQ(form.ResultMemo->Lines().To_list(), expected);

  QStringList messages;
  if (!c.message.isEmpty()) {
    for (int press = 0; press < c.presses; ++press) messages.append(c.message);
  }
  EXPECT_EQ(answerer.Texts(), messages);

  const QImage painted = form.pict->grab().toImage();
  const QColor background = form.palette().color(QPalette::Button);
  switch (c.control) {
    case TControl::Shows_point_picture: {
      const QImage point =
          TIPicture::Decode(File_bytes(Picture_data(QStringLiteral("red_blue.jpg"))));
      EXPECT_EQ(form.pict->Picture().Image(), point);
      // The 64 x 48 picture, red left and blue right, drawn unscaled at the top-left corner.
      const QColor left = painted.pixelColor(16, 24);
      const QColor right = painted.pixelColor(48, 24);
      EXPECT_GT(left.red(), 200);
      EXPECT_LT(left.blue(), 60);
      EXPECT_GT(right.blue(), 200);
      EXPECT_LT(right.red(), 60);
      EXPECT_EQ(painted.pixelColor(90, 80), background);
      break;
    }
    case TControl::Empty:
      EXPECT_TRUE(form.pict->Picture().Empty());
      for (const QPoint at : {QPoint(16, 24), QPoint(48, 24), QPoint(60, 60)}) {
        EXPECT_EQ(painted.pixelColor(at), background) << at.x() << "," << at.y();
      }
      break;
    case TControl::Keeps_its_picture:
      EXPECT_EQ(form.pict->Picture().Image(), before);
      EXPECT_NE(painted.pixelColor(40, 40), background);
      break;
  }
}

const QString kEmpty_picture_error = Decoding_error(QByteArray());
const QString kUndecodable_error =
    Decoding_error(QByteArrayLiteral("These bytes are no picture of any kind.\n"));

INSTANTIATE_TEST_SUITE_P(
    PictureLibraryCases, TPointRun,
    ::testing::Values(
        TRun_case{"picture_shown", TLibrary::With_picture, 1, 19, QString(),
                  TControl::Shows_point_picture},
        TRun_case{"two_runs_in_a_row", TLibrary::With_picture, 2, 19, QString(),
                  TControl::Shows_point_picture},
        TRun_case{"library_missing", TLibrary::None, 1, 19, QString(), TControl::Empty},
        TRun_case{"file_not_a_library", TLibrary::Not_a_library, 1, 19, QString(), TControl::Empty},
        TRun_case{"resource_missing", TLibrary::Without_picture, 1, 17, kEmpty_picture_error,
                  TControl::Empty},
        TRun_case{"undecodable_bytes", TLibrary::Undecodable, 1, 17, kUndecodable_error,
                  TControl::Keeps_its_picture},
        // A failed run leaves the button usable: the next press is a new, complete run.
        TRun_case{"failed_run_pressed_again", TLibrary::Without_picture, 2, 17,
                  kEmpty_picture_error, TControl::Empty}),
    [](const ::testing::TestParamInfo<TRun_case>& info) { return std::string(info.param.name); });

TEST(TPointRunErrors, DecodingErrorsAreTheKitsMessages) {
  EXPECT_FALSE(kEmpty_picture_error.isEmpty());
  EXPECT_FALSE(kUndecodable_error.isEmpty());
}

}  // namespace
