#include "shared/ui/IconCache.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace tl {

namespace {

// What the icons looked up depend on: the theme's name, its fallback and the folders searched.
QString IconThemeState() {
  return QIcon::themeName() + QLatin1Char('\n') + QIcon::fallbackThemeName() + QLatin1Char('\n') +
         QIcon::themeSearchPaths().join(QLatin1Char('\n'));
}

struct IconStore {
  QString theme;
  QPointer<QStyle> style;
  QHash<QString, QIcon> themed;
  QHash<int, QIcon> standard;

  // Forgets everything when the theme or the style is no longer the one the icons came from.
  void Check(QStyle* current) {
    const QString state = IconThemeState();
    if (state == theme && style == current && !style.isNull()) return;
    theme = state;
    style = current;
    themed.clear();
    standard.clear();
  }
};

IconStore& TheIconCache() {
  static IconStore* cache = [] {
    auto* c = new IconStore;
    // The icons go with the application object, before the toolkit's own statics.
    qAddPostRoutine([] {
      IconStore& c = TheIconCache();
      c.themed.clear();
      c.standard.clear();
      c.theme.clear();
    });
    return c;
  }();
  return *cache;
}

}  // namespace

QIcon ThemeIcon(const QStringList& names) {
  if (names.isEmpty()) return QIcon();
  IconStore& cache = TheIconCache();
  cache.Check(QApplication::style());
  const QString key = names.join(QLatin1Char(' '));
  const auto it = cache.themed.constFind(key);
  if (it != cache.themed.constEnd()) return *it;
  QIcon found;
  for (const QString& name : names) {
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) {
      found = icon;
      break;
    }
  }
  cache.themed.insert(key, found);
  return found;
}

QIcon StandardIcon(QStyle::StandardPixmap pixmap) {
  QStyle* style = QApplication::style();
  if (!style) return QIcon();
  IconStore& cache = TheIconCache();
  cache.Check(style);
  const auto it = cache.standard.constFind(static_cast<int>(pixmap));
  if (it != cache.standard.constEnd()) return *it;
  const QIcon icon = style->standardIcon(pixmap);
  cache.standard.insert(static_cast<int>(pixmap), icon);
  return icon;
}

}  // namespace tl
