#pragma once
// Fonts of the platform the forms were designed on. Where such a family is not installed, a
// metric-compatible copy is loaded once (Wine's Tahoma), so that texts keep their designed sizes.

#include <QFont>
#include <QString>

QFont Platform_font(const QString& family, int point_size);

// The file of a family's metric-compatible copy on this platform, by an absolute path that does
// not depend on the current folder or drive; empty when the platform has none.
QString Compatible_font_file(const QString& family);
