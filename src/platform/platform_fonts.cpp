#include "platform_fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QSet>

namespace {

Q_LOGGING_CATEGORY(velm_fonts, "velm.fonts")

// The font database reads a font file whole; Wine's Tahoma is 145 kB, and a file far beyond that
// (or no regular file at all, which could block the read) is not the copy we look for.
constexpr qint64 kFont_file_bytes = 16 * 1024 * 1024;

// Loads a family's compatible copy when the font database does not know the family; once per
// family, since an application font stays loaded. Without either, Qt's substitute is used.
void Provide_family(const QString& family) {
  static QSet<QString> tried;
  if (tried.contains(family)) return;
  tried.insert(family);
  if (QFontDatabase::families().contains(family)) return;
  const QString file = Compatible_font_file(family);
  if (file.isEmpty()) return;
  const QFileInfo info(file);
  // A missing copy changes every text's width, so it is worth a line in the log.
  if (!info.isFile() || info.size() > kFont_file_bytes ||
      QFontDatabase::addApplicationFont(file) < 0)
    qCWarning(velm_fonts) << "Cannot load" << family << "from" << file;
}

}  // namespace

QFont Platform_font(const QString& family, int point_size) {
  Provide_family(family);
  QFont font(family);
  font.setPointSize(point_size);
  // The forms were laid out where glyph advances are hinted to whole pixels (Windows' GDI, and
  // so Wine's); FreeType's default keeps them fractional, which draws texts some 6 % narrower.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}
