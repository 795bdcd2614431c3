// The default exception handler: what escapes a handler is shown, nothing unwinds further.

#include <gtest/gtest.h>

#include <QPushButton>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "message_box_answerer.h"
#include "velm_application.h"
#include "velm_errors.h"

namespace {

// One throwing handler and the text its box must show. The name becomes part of the gtest test
// name, so it has to be unique and made of letters, digits and underscores.
struct TEscape_case {
  const char* name;
  std::function<void()> handler;
  QString shown;
};

// The case as the test log lists it, not as a dump of its bytes.
void PrintTo(const TEscape_case& test, std::ostream* out) {
  *out << test.name << " (shows \"" << test.shown.toStdString() << "\")";
}

class TDefaultHandler : public ::testing::TestWithParam<TEscape_case> {};

TEST_P(TDefaultHandler, ShowsWhatEscapesInAnErrorBox) {
  TMessage_box_answerer answerer;
  TVelmApplication::Run_guarded(GetParam().handler);
  // ASSERT, not EXPECT: front() on the next line needs the list to hold an entry.
  ASSERT_EQ(answerer.Texts(), QStringList{GetParam().shown});
  EXPECT_EQ(answerer.Icons().front(), QMessageBox::Critical);
}

// The cases cover three kinds of thrown object: the program's own error, a standard exception and
// a plain int, which carries no text, so a general message is expected.
INSTANTIATE_TEST_SUITE_P(
    Errors, TDefaultHandler,
    ::testing::Values(
        TEscape_case{"own_error",
                     [] { throw EAssertionFailed(QStringLiteral("Проверка (x.cpp, line 1)")); },
                     QStringLiteral("Проверка (x.cpp, line 1)")},
        TEscape_case{"standard_error", [] { throw std::runtime_error("disk full"); },
                     QStringLiteral("disk full")},
        TEscape_case{"anything_else", [] { throw 42; }, QStringLiteral("Неизвестная ошибка")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TDefaultHandler, NoBoxWhenNothingEscapes) {
  TMessage_box_answerer answerer;
  bool ran = false;
  TVelmApplication::Run_guarded([&] { ran = true; });
  // Lets anything queued run first, so that a box shown late would be noticed as well.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(answerer.Texts().isEmpty());
}

TEST(TDefaultHandler, ConnectedHandlerFailsAndButtonStaysUsable) {
  TMessage_box_answerer answerer;
  QPushButton button;
  int presses = 0;
  // Only the first press throws. The second click brings presses to 2 without an error, so exactly
  // one text is expected.
  QObject::connect(&button, &QPushButton::clicked, &button, Guarded([&] {
    if (++presses == 1) throw EVelmError(QStringLiteral("первое нажатие"));
  }));
  button.click();
  button.click();
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(answerer.Texts(), QStringList{QStringLiteral("первое нажатие")});
}

TEST(TVelmApplicationOwnership, DestroysWhatItAdoptedInReverseOrder) {
  auto* application = qobject_cast<TVelmApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  QStringList destroyed;
  for (const QString& name : {QStringLiteral("form"), QStringLiteral("module")}) {
    auto object = std::make_unique<QObject>();
    // Taken before the move, which leaves object null.
    QObject* raw = object.get();
    QObject::connect(raw, &QObject::destroyed, [&destroyed, name] { destroyed.append(name); });
    EXPECT_EQ(application->Adopt(std::move(object)), raw);
  }
  EXPECT_TRUE(destroyed.isEmpty());
  application->Destroy_owned();
  // form was adopted first and module second, so module goes first.
  EXPECT_EQ(destroyed, (QStringList{"module", "form"}));
}

}  // namespace
