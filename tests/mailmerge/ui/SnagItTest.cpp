// Window capture: the picture of a window written as a PNG of the window's size, the main window
// taken when no window is named, and nothing written (and nothing raised) without a window.
#include "mailmerge/ui/clsSnagIt.h"
#include "shared/ui/WindowPlacement.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

TEST(SnagIt, WritesThePictureOfTheWindowAsPngUnderTheBaseName) {
  QLabel window(QStringLiteral("Captured"));
  window.resize(320, 200);
  window.show();
  QApplication::processEvents();
  const QString dir = tltest::FreshDir(QStringLiteral("snag"));
  tl::mm::clsSnagIt snag;
  snag.Capture(window.winId(), dir + QStringLiteral("/shot.jpg"), false);
  ASSERT_EQ(snag.CapturedFile(), dir + QStringLiteral("/shot.png"));
  QImage image(snag.CapturedFile());
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(320, 200));
  EXPECT_EQ(snag.PreviewWindow(), nullptr);

  // No window named: the main window, with a preview that does not wait.
  tl::oMainForm = &window;
  snag.Capture(0, dir + QStringLiteral("/main"), true);
  EXPECT_EQ(snag.CapturedFile(), dir + QStringLiteral("/main.png"));
  ASSERT_NE(snag.PreviewWindow(), nullptr);
  EXPECT_TRUE(snag.PreviewWindow()->isVisible());
  snag.PreviewWindow()->close();
  tl::oMainForm = nullptr;

  tl::mm::clsSnagIt none;
  none.Capture(0, dir + QStringLiteral("/nothing.png"), true);
  EXPECT_TRUE(none.CapturedFile().isEmpty());
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/nothing.png")));
}
