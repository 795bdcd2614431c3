// The program's start-up, one press of Test as a user would make it, then closing the window:
// run under valgrind's memcheck by the test suite.

#include <QFile>
#include <QTimer>
#include <memory>

#include "DataUnit.h"
#include "TestUnit.h"
#include "velm_application.h"

namespace {
QByteArray Initial_picture_bytes() {
  QFile file(QStringLiteral(":/velm/initial_picture.jpg"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

int main(int argc, char** argv) {
  TVelmApplication application(argc, argv);
  TestForm = application.Adopt(std::make_unique<TTestForm>());
  SQL_DM = application.Adopt(std::make_unique<TSQL_DM>());
  TestForm->show();
  QTimer::singleShot(0, TestForm, [] {
    TestForm->TestGoBtn->click();
    TestForm->close();
  });
  const int result = TVelmApplication::exec();
  // The whole report was written and the point's picture replaced the initial one.
  const bool reported = TestForm->ResultMemo->Lines().Count() == 29 &&
                        !TestForm->pict->Picture().Empty() &&
                        TestForm->pict->Picture().Data() != Initial_picture_bytes();
  application.Destroy_owned();
  SQL_DM = nullptr;
  TestForm = nullptr;
  return result == 0 && reported ? 0 : 1;
}
