// The program's own start-up, as main.cpp runs it (application object, form, data module),
// ending after the form's first paint. Links what velm-testbench links.

#include <memory>

#include "DataUnit.h"
#include "TestUnit.h"
#include "first_paint_watch.h"
#include "velm_application.h"

int main(int argc, char** argv) {
  TVelmApplication application(argc, argv);
  TVelmApplication::setApplicationName(QStringLiteral("velm-testbench"));

  TestForm = application.Adopt(std::make_unique<TTestForm>());
  SQL_DM = application.Adopt(std::make_unique<TSQL_DM>());
  TFirst_paint_watch watch;
  TestForm->installEventFilter(&watch);
  TestForm->show();
  const int result = TVelmApplication::exec();

  application.Destroy_owned();
  SQL_DM = nullptr;
  TestForm = nullptr;
  return result == 0 && watch.Painted() ? 0 : 1;
}
