// Qt's own texts, as the user meets them in the report box's context menu and in a message box,
// are Russian whatever the system's language; without a translation Qt's English stays.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <memory>

#include "qt_printers.h"
#include "qt_translation.h"

namespace {

// The menu's entries as shown, without the mnemonic marks and the shortcuts.
QStringList Entries(const QMenu& menu) {
  QStringList entries;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    entries.append(action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
  }
  return entries;
}

TEST(TQtTranslation, ContextMenuOfATextBoxIsRussian) {
  QPlainTextEdit box;
  const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  EXPECT_EQ(Entries(*menu), (QStringList{"Отменить действие", "Повторить действие", "Вырезать",
                                         "Копировать", "Вставить", "Удалить", "Выделить всё"}));
}

TEST(TQtTranslation, MessageBoxButtonsAreRussian) {
  QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("текст"),
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Close);
  // Qt's Russian translation keeps "OK" as it is.
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
  EXPECT_EQ(box.button(QMessageBox::Close)->text(), QStringLiteral("Закрыть"));
}

// Another translation beside the application's own, from a folder made here.
class TQtTranslationFolder : public ::testing::Test {
 protected:
  void Write_file(const QByteArray& bytes) {
    QFile file(folder_.filePath(QStringLiteral("qtbase_ru.qm")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  QTemporaryDir folder_;
};

TEST_F(TQtTranslationFolder, WithoutTheFileNothingIsInstalled) {
  const TQt_translation translation(folder_.path());
  EXPECT_FALSE(translation.Installed());
}

TEST_F(TQtTranslationFolder, AFileThatIsNoTranslationIsNotInstalled) {
  Write_file(QByteArrayLiteral("These bytes are no translation.\n"));
  const TQt_translation translation(folder_.path());
  EXPECT_FALSE(translation.Installed());
}

TEST_F(TQtTranslationFolder, TheSystemsTranslationIsInstalledFromItsCopy) {
  QFile system(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
               QStringLiteral("/qtbase_ru.qm"));
  ASSERT_TRUE(system.open(QIODevice::ReadOnly)) << "qt6-translations-l10n is not installed";
  Write_file(system.readAll());
  const TQt_translation translation(folder_.path());
  EXPECT_TRUE(translation.Installed());
}

}  // namespace
