#include "shared/ui/IconCache.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace {

// A theme folder with one icon theme that has "tl-probe" and one that has "tl-other" instead.
QString MakeThemes() {
  const QString root = tltest::FreshDir(QStringLiteral("icons"));
  for (const char* theme : {"WithProbe", "WithoutProbe"}) {
    const QString dir = root + QLatin1Char('/') + QLatin1String(theme);
    QDir().mkpath(dir + QStringLiteral("/16x16/actions"));
    tltest::WriteFile(dir + QStringLiteral("/index.theme"),
                      QByteArray("[Icon Theme]\nName=") + theme +
                          "\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
  }
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  image.save(root + QStringLiteral("/WithProbe/16x16/actions/tl-probe.png"));
  image.save(root + QStringLiteral("/WithoutProbe/16x16/actions/tl-other.png"));
  return root;
}

// An icon found once is given again without a search; a changed theme is searched afresh, and
// so is a changed style's standard icon.
TEST(IconCache, ThemeAndStyleChangesAreLookedUpAfresh) {
  const QStringList oldPaths = QIcon::themeSearchPaths();
  const QString oldTheme = QIcon::themeName();
  QIcon::setThemeSearchPaths({MakeThemes()});
  QIcon::setThemeName(QStringLiteral("WithProbe"));
  const QStringList names = {QStringLiteral("tl-other"), QStringLiteral("tl-probe")};
  const QIcon first = tl::ThemeIcon(names);
  EXPECT_FALSE(first.isNull());
  EXPECT_EQ(tl::ThemeIcon(names).cacheKey(), first.cacheKey());
  EXPECT_TRUE(tl::ThemeIcon({QStringLiteral("tl-no-such-icon")}).isNull());
  // The other theme's first name now wins: the icon found before is not given again.
  QIcon::setThemeName(QStringLiteral("WithoutProbe"));
  EXPECT_FALSE(tl::ThemeIcon(names).isNull());
  EXPECT_NE(tl::ThemeIcon(names).cacheKey(), first.cacheKey());
  EXPECT_TRUE(tl::ThemeIcon({QStringLiteral("tl-probe")}).isNull());
  QIcon::setThemeName(QStringLiteral("WithProbe"));
  EXPECT_FALSE(tl::ThemeIcon(names).isNull());
  QIcon::setThemeName(oldTheme);
  QIcon::setThemeSearchPaths(oldPaths);

  const QIcon standard = tl::StandardIcon(QStyle::SP_DirIcon);
  EXPECT_FALSE(standard.isNull());
  EXPECT_EQ(tl::StandardIcon(QStyle::SP_DirIcon).cacheKey(), standard.cacheKey());
  const QString oldStyle = QApplication::style()->name();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  EXPECT_NE(tl::StandardIcon(QStyle::SP_DirIcon).cacheKey(), standard.cacheKey());
  QApplication::setStyle(QStyleFactory::create(oldStyle));
}

}  // namespace
