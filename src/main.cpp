// Program entry: the application object, the main form, then the message loop.

#include <memory>

#include "DataUnit.h"
#include "TestUnit.h"
#include "velm_application.h"

int main(int argc, char** argv) {
  // Qt reads its own options (-reverse, -qwindowtitle, -platform, ...) from the arguments it is
  // given; the program takes none, so Qt gets only the program's name. Qt's settings still come
  // from the environment (QT_QPA_PLATFORM and the rest).
  static char program_name[] = "velm-testbench";
  char* qt_argv[] = {argc > 0 ? argv[0] : program_name, nullptr};
  int qt_argc = 1;
  TVelmApplication application(qt_argc, qt_argv);
  TVelmApplication::setApplicationName(QStringLiteral("velm-testbench"));

  TestForm = application.Adopt(std::make_unique<TTestForm>());
  SQL_DM = application.Adopt(std::make_unique<TSQL_DM>());
  TestForm->show();
  const int result = TVelmApplication::exec();

  application.Destroy_owned();
  SQL_DM = nullptr;
  TestForm = nullptr;
  return result;
}
