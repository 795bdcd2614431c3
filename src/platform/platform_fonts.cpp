#include "platform_fonts.h"

#include <QFontDatabase>
#include <QSet>

namespace {

// Metric-compatible copies of the platform's fonts, as Debian's fonts-wine installs them.
QString Compatible_font_file(const QString& family) {
  if (family == QStringLiteral("Tahoma")) return QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
  return QString();
}

// Loads a family's compatible copy when the font database does not know the family; once per
// family, since an application font stays loaded. Without either, Qt's substitute is used.
void Provide_family(const QString& family) {
  static QSet<QString> tried;
  if (tried.contains(family)) return;
  tried.insert(family);
  const QString file = Compatible_font_file(family);
  if (!file.isEmpty() && !QFontDatabase::families().contains(family)) {
    QFontDatabase::addApplicationFont(file);
  }
}

}  // namespace

QFont Platform_font(const QString& family, int point_size) {
  Provide_family(family);
  QFont font(family);
  font.setPointSize(point_size);
  return font;
}
