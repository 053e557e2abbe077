#include "shared/ui/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "shared/Settings.h"
#include "support/TestEnv.h"

namespace wptest {

// A form that takes part in main-window ownership through a declared member.
class frmOwned : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QObject* parentWindow MEMBER parentWindow)

 public:
  QObject* parentWindow = nullptr;
};

}  // namespace wptest

namespace {

using tl::PixelsToTwips;

QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

QString Stored(const QString& key) {
  return tl::ReadSetting(QStringLiteral("WindowPos"), key, tl::Variant(QStringLiteral("<none>")), false).ToString();
}

// A hidden top-level window of the given name, size and position: hidden windows have no frame
// yet, so their outer and inner geometry agree and the expected numbers stay exact.
std::unique_ptr<QWidget> Form(const QString& name, int w, int h, int x = 0, int y = 0) {
  auto form = std::make_unique<QWidget>();
  form->setObjectName(name);
  form->resize(w, h);
  form->move(x, y);
  return form;
}

// Each test starts with an empty settings store.
class WindowPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tltest::FreshDir(QStringLiteral("config"))));
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    tl::oMainForm = nullptr;
  }
  QByteArray oldConfig_;
};

TEST_F(WindowPlacement, TwipsAreFifteenPerPixelRoundedToTheNearestPixel) {
  EXPECT_EQ(PixelsToTwips(120), 1800);
  EXPECT_EQ(tl::TwipsToPixels(1800), 120);
  EXPECT_EQ(tl::TwipsToPixels(1000), 67);  // 66.67
  EXPECT_EQ(tl::TwipsToPixels(-1000), -67);
  EXPECT_EQ(tl::TwipsToPixels(7), 0);
}

TEST_F(WindowPlacement, FirstOpeningIsCentredOnTheScreen) {
  auto form = Form(QStringLiteral("frmFirst"), 200, 100, 5, 7);
  tl::RestoreFormPosition(form.get());
  EXPECT_EQ(form->pos(), QPoint(Screen().x() + (Screen().width() - 200) / 2, Screen().y() + (Screen().height() - 100) / 2));
  EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
}

TEST_F(WindowPlacement, PositionRoundTripsInTwips) {
  auto form = Form(QStringLiteral("frmRound"), 200, 100, 120, 45);
  tl::SaveFormPosition(form.get());
  EXPECT_EQ(Stored(QStringLiteral("frmRoundLeft")), QStringLiteral("1800"));
  EXPECT_EQ(Stored(QStringLiteral("frmRoundTop")), QStringLiteral("675"));
  EXPECT_EQ(Stored(QStringLiteral("frmRoundState")), QStringLiteral("0"));

  auto again = Form(QStringLiteral("frmRound"), 200, 100);
  tl::RestoreFormPosition(again.get());
  EXPECT_EQ(again->pos(), QPoint(120, 45));
}

TEST_F(WindowPlacement, PositionFromTwipsWrittenByHandIsRoundedToPixels) {
  tl::WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("frmHandTop"), QStringLiteral("1000"));
  tl::WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("frmHandLeft"), QStringLiteral("0"));
  auto form = Form(QStringLiteral("frmHand"), 200, 100);
  tl::RestoreFormPosition(form.get());
  // Only one of the two is 0, so the form is not centred.
  EXPECT_EQ(form->pos(), QPoint(0, 67));
}

TEST_F(WindowPlacement, AWindowRememberedOffTheScreenComesBackOntoIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    QRect remembered;  // in pixels
    QRect expected;
  };
  const Case cases[] = {
      // Saved by a run on a screen left of this one (or by an offscreen run).
      {"left of the screen", QRect(-1680, 40, 300, 200), QRect(area.x(), 40, 300, 200)},
      {"below and right", QRect(area.right() + 500, area.bottom() + 500, 300, 200),
       QRect(area.right() + 1 - 300, area.bottom() + 1 - 200, 300, 200)},
      {"half over the right edge", QRect(area.right() - 100, 30, 300, 200), QRect(area.right() + 1 - 300, 30, 300, 200)},
      // Larger than the screen: made to fit.
      {"too large", QRect(-50, -50, area.width() + 400, area.height() + 300), area},
      // Already on the screen: left where it is.
      {"on the screen", QRect(area.x() + 10, area.y() + 20, 300, 200), QRect(area.x() + 10, area.y() + 20, 300, 200)},
  };
  for (const Case& c : cases) {
    const QString name = QStringLiteral("frmMainOff");
    tl::WriteSetting(QStringLiteral("WindowPos"), name + QStringLiteral("Left"), PixelsToTwips(c.remembered.x()));
    tl::WriteSetting(QStringLiteral("WindowPos"), name + QStringLiteral("Top"), PixelsToTwips(c.remembered.y()));
    tl::WriteSetting(QStringLiteral("WindowPos"), name + QStringLiteral("Width"), PixelsToTwips(c.remembered.width()));
    tl::WriteSetting(QStringLiteral("WindowPos"), name + QStringLiteral("Height"), PixelsToTwips(c.remembered.height()));
    auto form = Form(name, 100, 100);
    tl::RestoreFormPosition(form.get());
    tl::RestoreFormSize(form.get());
    tl::KeepFormOnScreen(form.get());
    EXPECT_EQ(form->frameGeometry(), c.expected) << c.name;
  }
}

TEST_F(WindowPlacement, FormSavedAtTheScreenCornerOpensCentred) {
  auto form = Form(QStringLiteral("frmCorner"), 300, 200, 0, 0);
  tl::SaveFormPosition(form.get());
  EXPECT_EQ(Stored(QStringLiteral("frmCornerTop")), QStringLiteral("0"));
  auto again = Form(QStringLiteral("frmCorner"), 300, 200, 0, 0);
  tl::RestoreFormPosition(again.get());
  EXPECT_EQ(again->pos(), QPoint(Screen().x() + (Screen().width() - 300) / 2, Screen().y() + (Screen().height() - 200) / 2));
}

TEST_F(WindowPlacement, MaximizedFormKeepsItsNormalPositionAndReopensMaximized) {
  auto form = Form(QStringLiteral("frmMax"), 200, 100, 120, 45);
  tl::SaveFormPosition(form.get());
  form->show();
  form->setWindowState(Qt::WindowMaximized);
  QCoreApplication::processEvents();
  ASSERT_TRUE(form->windowState() & Qt::WindowMaximized);
  tl::SaveFormPosition(form.get());
  tl::SaveFormSize(form.get());
  EXPECT_EQ(Stored(QStringLiteral("frmMaxState")), QStringLiteral("2"));
  EXPECT_EQ(Stored(QStringLiteral("frmMaxTop")), QStringLiteral("675"));
  EXPECT_EQ(Stored(QStringLiteral("frmMaxLeft")), QStringLiteral("1800"));
  EXPECT_EQ(Stored(QStringLiteral("frmMaxWidth")), QStringLiteral("<none>"));

  auto again = Form(QStringLiteral("frmMax"), 200, 100);
  tl::RestoreFormPosition(again.get());
  EXPECT_EQ(again->pos(), QPoint(120, 45));
  EXPECT_TRUE(again->windowState() & Qt::WindowMaximized);
}

TEST_F(WindowPlacement, MinimizedStateIsStoredButNotRestored) {
  auto form = Form(QStringLiteral("frmMin"), 200, 100, 120, 45);
  form->setWindowState(Qt::WindowMinimized);
  tl::SaveFormPosition(form.get());
  EXPECT_EQ(Stored(QStringLiteral("frmMinState")), QStringLiteral("1"));
  EXPECT_EQ(Stored(QStringLiteral("frmMinTop")), QStringLiteral("<none>"));

  tl::WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMinTop"), QStringLiteral("675"));
  auto again = Form(QStringLiteral("frmMin"), 200, 100);
  tl::RestoreFormPosition(again.get());
  EXPECT_EQ(again->windowState(), Qt::WindowNoState);
  EXPECT_EQ(again->y(), 45);
}

TEST_F(WindowPlacement, SizeRoundTripsInTwipsAndDefaultsToTheDesignedSize) {
  auto fresh = Form(QStringLiteral("frmSize"), 250, 150);
  tl::RestoreFormSize(fresh.get());
  EXPECT_EQ(fresh->size(), QSize(250, 150));

  auto form = Form(QStringLiteral("frmSize"), 333, 222);
  tl::SaveFormSize(form.get());
  EXPECT_EQ(Stored(QStringLiteral("frmSizeWidth")), QStringLiteral("4995"));
  EXPECT_EQ(Stored(QStringLiteral("frmSizeHeight")), QStringLiteral("3330"));

  auto again = Form(QStringLiteral("frmSize"), 100, 100);
  tl::RestoreFormSize(again.get());
  EXPECT_EQ(again->size(), QSize(333, 222));

  auto minimized = Form(QStringLiteral("frmSize"), 100, 100);
  minimized->setWindowState(Qt::WindowMinimized);
  tl::RestoreFormSize(minimized.get());
  EXPECT_EQ(minimized->size(), QSize(100, 100));
}

TEST_F(WindowPlacement, ShownWindowNeitherGrowsNorDriftsAcrossRuns) {
  QString firstTop, firstLeft;
  for (int run = 0; run < 3; ++run) {
    auto window = Form(QStringLiteral("frmFramed"), 300, 200);
    tl::RestoreFormPosition(window.get());
    tl::RestoreFormSize(window.get());
    window->show();
    QCoreApplication::processEvents();
    tl::SaveFormPosition(window.get());
    tl::SaveFormSize(window.get());
    if (run == 0) {
      firstTop = Stored(QStringLiteral("frmFramedTop"));
      firstLeft = Stored(QStringLiteral("frmFramedLeft"));
    }
  }
  EXPECT_EQ(Stored(QStringLiteral("frmFramedTop")), firstTop);
  EXPECT_EQ(Stored(QStringLiteral("frmFramedLeft")), firstLeft);
  EXPECT_EQ(Stored(QStringLiteral("frmFramedWidth")), QStringLiteral("4500"));
  EXPECT_EQ(Stored(QStringLiteral("frmFramedHeight")), QStringLiteral("3000"));
}

TEST_F(WindowPlacement, ResetForgetsEveryFormSoTheyOpenCentredAtTheirDesignedSize) {
  auto a = Form(QStringLiteral("frmA"), 333, 222, 120, 45);
  auto b = Form(QStringLiteral("frmB"), 200, 100, 60, 30);
  tl::SaveFormPosition(a.get());
  tl::SaveFormSize(a.get());
  tl::SaveFormPosition(b.get());
  tl::WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainSplitter"), 3000);
  tl::WriteSetting(QStringLiteral("Other"), QStringLiteral("Kept"), 1);

  tl::ResetWindowPositions();

  for (const char* key : {"frmATop", "frmALeft", "frmAState", "frmAWidth", "frmBTop", "frmMainSplitter"}) {
    EXPECT_EQ(Stored(QString::fromLatin1(key)), QStringLiteral("<none>")) << key;
  }
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Other"), QStringLiteral("Kept"), 0, false).ToString(), QStringLiteral("1"));

  auto again = Form(QStringLiteral("frmA"), 250, 150);
  tl::RestoreFormPosition(again.get());
  tl::RestoreFormSize(again.get());
  EXPECT_EQ(again->size(), QSize(250, 150));
  EXPECT_EQ(again->pos(), QPoint(Screen().x() + (Screen().width() - 250) / 2, Screen().y() + (Screen().height() - 150) / 2));

  tl::ResetWindowPositions();  // nothing left to delete: still fine
}

// ---- PositionForm ----

struct PlacementCase {
  const char* what;
  int16_t mode;
  bool hasOwner;
  std::function<QRect(const QRect& screen)> owner;  // owner's outer rectangle
  std::function<QSize(const QRect& screen)> form;
  std::function<QPoint(const QRect& screen)> expected;
};

TEST_F(WindowPlacement, PositionFormPlacesOverTheOwnerAndKeepsOnTheScreen) {
  const std::vector<PlacementCase> cases = {
      {"no owner, centred on the screen", 0, false, nullptr, [](const QRect&) { return QSize(200, 100); },
       [](const QRect& s) { return QPoint(s.x() + (s.width() - 200) / 2, s.y() + (s.height() - 100) / 2); }},
      {"centred over the owner", 0, true, [](const QRect&) { return QRect(100, 100, 400, 300); },
       [](const QRect&) { return QSize(200, 100); }, [](const QRect&) { return QPoint(200, 200); }},
      {"cascaded 30 pixels from the owner's corner", 1, true, [](const QRect&) { return QRect(100, 80, 400, 300); },
       [](const QRect&) { return QSize(200, 100); }, [](const QRect&) { return QPoint(130, 110); }},
      {"other modes start at the corner", 7, true, [](const QRect&) { return QRect(100, 80, 400, 300); },
       [](const QRect&) { return QSize(200, 100); }, [](const QRect&) { return QPoint(0, 0); }},
      {"negative positions become 0", 0, true, [](const QRect&) { return QRect(0, 0, 100, 60); },
       [](const QRect&) { return QSize(300, 200); }, [](const QRect&) { return QPoint(0, 0); }},
      {"pulled back from the right and bottom edges", 1, true,
       [](const QRect& s) { return QRect(s.width() - 150, s.height() - 150, 100, 100); },
       [](const QRect&) { return QSize(200, 150); },
       [](const QRect& s) { return QPoint(s.width() - 200, s.height() - 150); }},
      {"ending exactly at the edge stays", 1, true,
       [](const QRect& s) { return QRect(s.width() - 230, 0, 100, 100); }, [](const QRect&) { return QSize(200, 100); },
       [](const QRect& s) { return QPoint(s.width() - 200, 30); }},
      {"wider and taller than the screen ends negative, flush with the far edges", 0, false, nullptr,
       [](const QRect& s) { return QSize(s.width() + 100, s.height() + 40); },
       [](const QRect&) { return QPoint(-100, -40); }},
  };
  const QRect screen = Screen();
  ASSERT_EQ(screen.topLeft(), QPoint(0, 0));
  for (const PlacementCase& c : cases) {
    std::unique_ptr<QWidget> owner;
    if (c.hasOwner) {
      const QRect r = c.owner(screen);
      owner = Form(QStringLiteral("frmOwner"), r.width(), r.height(), r.x(), r.y());
    }
    const QSize size = c.form(screen);
    auto form = Form(QStringLiteral("frmPlaced"), size.width(), size.height(), 11, 13);
    tl::PositionForm(form.get(), c.mode, owner.get());
    EXPECT_EQ(form->pos(), c.expected(screen)) << c.what;
    EXPECT_FALSE(form->isVisible()) << c.what;
  }
}

TEST_F(WindowPlacement, PositionFormOverAControlUsesTheControlsWindow) {
  auto owner = Form(QStringLiteral("frmOwner"), 400, 300, 100, 100);
  auto* control = new QWidget(owner.get());
  control->setGeometry(5, 5, 20, 20);
  auto form = Form(QStringLiteral("frmPlaced"), 200, 100);
  tl::PositionForm(form.get(), 0, control);
  EXPECT_EQ(form->pos(), QPoint(200, 200));
}

// ---- Ownership ----

QWindow* OwnerOf(QWidget* form) { return form->windowHandle() ? form->windowHandle()->transientParent() : nullptr; }
QWindow* Native(QWidget* w) {
  w->winId();
  return w->windowHandle();
}

TEST_F(WindowPlacement, MainWindowBecomesTheOwnerAndTheFormGetsItsOldOwnerBack) {
  QWidget main;
  tl::oMainForm = &main;

  wptest::frmOwned unowned;
  tl::SetMainWindowOwner(&unowned, true);
  EXPECT_EQ(OwnerOf(&unowned), Native(&main));
  EXPECT_NE(unowned.parentWindow, nullptr);
  tl::SetMainWindowOwner(&unowned, false);
  EXPECT_EQ(OwnerOf(&unowned), nullptr);

  QWidget other;
  wptest::frmOwned owned;
  tl::SetWindowOwner(&owned, &other, true);  // no parentWindowL: nothing happens
  EXPECT_EQ(OwnerOf(&owned), nullptr);
  owned.winId();
  owned.windowHandle()->setTransientParent(Native(&other));
  tl::SetMainWindowOwner(&owned, true);
  EXPECT_EQ(OwnerOf(&owned), Native(&main));
  EXPECT_EQ(owned.parentWindow, &other);
  owned.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(OwnerOf(&owned), Native(&main)) << "showing keeps the owner";
  tl::SetMainWindowOwner(&owned, false);
  EXPECT_EQ(OwnerOf(&owned), Native(&other));
  EXPECT_TRUE(owned.isVisible()) << "changing the owner does not hide the window";
}

TEST_F(WindowPlacement, OwnershipNeedsAMainWindowAndTheMember) {
  wptest::frmOwned form;
  tl::SetMainWindowOwner(&form, true);  // no main window yet
  EXPECT_EQ(OwnerOf(&form), nullptr);
  EXPECT_EQ(form.parentWindow, nullptr);

  QWidget main;
  tl::oMainForm = &main;
  QWidget plain;  // no parentWindow member
  tl::SetMainWindowOwner(&plain, true);
  EXPECT_EQ(OwnerOf(&plain), nullptr);
  tl::SetMainWindowOwner(nullptr, true);

  // Release with nothing kept changes nothing.
  QWidget other;
  form.winId();
  form.windowHandle()->setTransientParent(Native(&other));
  tl::SetMainWindowOwner(&form, false);
  EXPECT_EQ(OwnerOf(&form), Native(&other));
}

TEST_F(WindowPlacement, SetWindowOwnerWithNoOwnerWindowChangesNothingEitherWay) {
  QWidget first;
  QWidget form;
  form.setProperty("parentWindowL", QVariant::fromValue<QObject*>(nullptr));
  tl::SetWindowOwner(&form, &first, true);
  ASSERT_EQ(OwnerOf(&form), Native(&first));
  tl::SetWindowOwner(&form, nullptr, false);
  EXPECT_EQ(OwnerOf(&form), Native(&first));
  tl::SetWindowOwner(&form, nullptr, true);
  EXPECT_EQ(OwnerOf(&form), Native(&first));
  tl::SetWindowOwner(&form, &first, false);
  EXPECT_EQ(OwnerOf(&form), nullptr);
}

TEST_F(WindowPlacement, AnOwnedWindowOutlivesItsOwnerAndAGoneOwnerIsNotRestored) {
  auto first = std::make_unique<QWidget>();
  QWidget second;
  QPointer<QWidget> form = new QWidget;
  form->setProperty("parentWindowL", QVariant::fromValue<QObject*>(nullptr));
  tl::SetWindowOwner(form, first.get(), true);
  tl::SetWindowOwner(form, &second, true);  // keeps first as the previous owner
  first.reset();
  ASSERT_FALSE(form.isNull());
  tl::SetWindowOwner(form, &second, false);  // the kept owner is gone: left as it is
  EXPECT_EQ(OwnerOf(form), Native(&second));

  auto owner = std::make_unique<QWidget>();
  tl::SetWindowOwner(form, owner.get(), true);
  owner.reset();
  EXPECT_FALSE(form.isNull()) << "the owner link is not the object tree";
  delete form.data();
}

TEST_F(WindowPlacement, NoLoopOfOwners) {
  QWidget a;
  QWidget b;
  a.setProperty("parentWindowL", QVariant::fromValue<QObject*>(nullptr));
  b.setProperty("parentWindowL", QVariant::fromValue<QObject*>(nullptr));
  tl::SetWindowOwner(&a, &b, true);
  ASSERT_EQ(OwnerOf(&a), Native(&b));
  tl::SetWindowOwner(&b, &a, true);
  EXPECT_EQ(OwnerOf(&b), nullptr);
  tl::SetWindowOwner(&a, &a, true);
  EXPECT_EQ(OwnerOf(&a), Native(&b));
}

}  // namespace

#include "WindowPlacementTest.moc"
