// The floor of the program's start-up: a bare Qt window that shows what the main form shows (a
// text box with its vertical scroll bar, a button, the same JPEG in a label, the same window
// icon, the same Tahoma loaded from the same file the same way) with Qt's Russian translation
// installed. It links only Qt, so that its start shows what Qt alone costs for that window.

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTranslator>

#include "first_paint_watch.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QTranslator translator;
  if (translator.load(QStringLiteral("qtbase_ru"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&translator);

  QWidget window;
  window.setWindowTitle(QStringLiteral("TestForm"));
  window.setWindowIcon(QIcon(QStringLiteral(":/velm/velm-testbench.png")));
  // Wine's Tahoma, added as the program adds it: only when fontconfig does not know the family.
  if (!QFontDatabase::families().contains(QStringLiteral("Tahoma")))
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  font.setHintingPreference(QFont::PreferFullHinting);  // as the program draws it
  window.setFont(font);
  window.resize(629, 398);
  auto* memo = new QPlainTextEdit(&window);
  memo->setGeometry(0, 0, 629, 281);
  // The form shows a vertical scroll bar from the start; its first paint alone starts Qt's
  // image thread pool, so a floor without it would leave out work the form must do.
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* button = new QPushButton(QStringLiteral("Тестировать"), &window);
  button->setGeometry(464, 287, 145, 25);
  auto* picture = new QLabel(&window);
  picture->setGeometry(0, 287, 113, 106);
  QFile file(QStringLiteral(":/velm/initial_picture.jpg"));
  QPixmap pixmap;
  if (file.open(QIODevice::ReadOnly)) pixmap.loadFromData(file.readAll());
  picture->setPixmap(pixmap.scaled(102, 106));

  TFirst_paint_watch watch;
  window.installEventFilter(&watch);
  window.show();
  const int result = QApplication::exec();
  return result == 0 && watch.Painted() ? 0 : 1;
}
