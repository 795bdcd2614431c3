#include "platform_fonts.h"

// Debian's fonts-wine installs Wine's metric-compatible copies here.
QString Compatible_font_file(const QString& family) {
  if (family == QStringLiteral("Tahoma")) return QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
  return QString();
}
