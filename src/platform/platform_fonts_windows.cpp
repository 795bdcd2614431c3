#include <QtGlobal>

#include "platform_fonts.h"

namespace {

// Wine's own data folder, which holds its fonts, as Wine gives it to every program it starts:
// an NT path ("\??\Z:\usr\share\wine", or "\??\unix\..." where no drive maps the folder). Empty
// on Windows itself, where Tahoma is a system font and nothing needs loading.
QString Wine_data_folder() {
  QString folder = qEnvironmentVariable("WINEDATADIR");
  const QString nt_prefix = QStringLiteral("\\??\\");
  if (!folder.startsWith(nt_prefix)) return QString();
  folder.remove(0, nt_prefix.size());
  // "Z:\..." is a plain absolute path; any other form keeps the Win32 form of an NT path.
  if (folder.size() >= 2 && folder.at(1) == QLatin1Char(':')) return folder;
  return QStringLiteral("\\\\?\\") + folder;
}

}  // namespace

QString Compatible_font_file(const QString& family) {
  if (family != QStringLiteral("Tahoma")) return QString();
  const QString folder = Wine_data_folder();
  if (folder.isEmpty()) return QString();
  return folder + QStringLiteral("\\fonts\\tahoma.ttf");
}
