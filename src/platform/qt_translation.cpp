#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

TQt_translation::TQt_translation()
    : TQt_translation(QLibraryInfo::path(QLibraryInfo::TranslationsPath)) {}

TQt_translation::TQt_translation(const QString& folder) {
  // Debian's qt6-translations-l10n installs it; the program runs in English texts without.
  if (translator_.load(QStringLiteral("qtbase_ru"), folder)) {
    installed_ = QCoreApplication::installTranslator(&translator_);
  }
}

TQt_translation::~TQt_translation() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}
