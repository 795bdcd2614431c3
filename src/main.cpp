// Program entry: the application object, the main form, then the message loop.

#include <memory>

#include "DataUnit.h"
#include "TestUnit.h"
#include "velm_application.h"

int main(int argc, char** argv) {
  TVelmApplication application(argc, argv);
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
