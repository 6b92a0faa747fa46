#include "console/widgets/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace vasorel {

namespace {

QString RegisterFontFile(const QString& path) {
  const int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) return {};
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? QString() : families.front();
}

}  // namespace

QString TahomaFamily() {
  static const QString family = RegisterFontFile(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
  return family;
}

QString TahomaBoldFamily() {
  static const QString family = RegisterFontFile(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
  return family;
}

}  // namespace vasorel
