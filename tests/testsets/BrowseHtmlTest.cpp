// The HTML preview window driven offscreen: the page it loads, Copy with and without an earlier
// clipboard content, program links that must not run, its size and place kept between uses (but
// not from a maximised window), and the modal preview the editors open.

#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "testsets/ui/frmBrowseHtml.h"
#include "TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tl;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

QString PageFile() {
  const QString path = JoinPath(tltest::FreshDir(QStringLiteral("browse")), QStringLiteral("svTempPreview.html"));
  tltest::WriteFile(path, QByteArrayLiteral("<html><body><h1>Duplicate invoice numbers</h1>"
                                            "<p>Rows &amp; totals</p><a id=\"run\" href=\"tl.RunTestSet.1\">Run</a>"
                                            "</body></html>"));
  return path;
}

// A preview on page path, shown and loaded.
struct Shown {
  std::unique_ptr<frmBrowseHtml> form = std::make_unique<frmBrowseHtml>();
  bool loaded = false;
  explicit Shown(const QString& path) {
    QObject::connect(form->WebBrowser1, &tl::WebView::loadFinished, form.get(), [this](bool ok) { loaded = ok; });
    EXPECT_TRUE(form->Initialize({Variant(path)}));
    form->show();
    EXPECT_TRUE(WaitFor([this] { return loaded; }, 30000));
  }
};

Variant Pos(const char* key) { return ReadSetting(QString::fromLatin1(kWindowPosSection), QStringLiteral("frmBrowseHtml") + QString::fromLatin1(key), Variant(), true); }

struct BrowseHtml : ::testing::Test {
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  }
  void SetUp() override { ResetWindowPositions(); }
};

TEST(BrowseHtmlAddress, PathsBecomeFilesAndAddressesStay) {
  struct Case {
    const char *in, *out;
  };
  for (const Case& c : {Case{"/tmp/x/svTempPreview.html", "file:///tmp/x/svTempPreview.html"},
                        Case{"/tmp/a b/page#1.html", "file:///tmp/a%20b/page%231.html"},
                        Case{"file:///tmp/x/p.html", "file:///tmp/x/p.html"}, Case{"https://example.org/a?b=c", "https://example.org/a?b=c"},
                        Case{"about:blank", "about:blank"}}) {
    EXPECT_EQ(BrowseHtmlAddress(QString::fromUtf8(c.in)).toString(QUrl::FullyEncoded), QString::fromUtf8(c.out)) << c.in;
  }
}

TEST_F(BrowseHtml, CopyPutsTheWholePageOnTheClipboardAndLinksRunNothing) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  const QString path = PageFile();
  Shown s(path);
  frmBrowseHtml& f = *s.form;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Browse"));
  EXPECT_EQ(f.cmdCopy->toolTip(), QStringLiteral("Copy to clipboard"));
  EXPECT_EQ(f.cmdCancel->text(), QStringLiteral("C&lose"));

  // Whatever the clipboard held before is gone: what is there afterwards is the page.
  QGuiApplication::clipboard()->setText(QStringLiteral("older text"));
  f.cmdCopy->click();
  ASSERT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->text().contains(QLatin1String("Duplicate invoice numbers")); }, 10000))
      << QGuiApplication::clipboard()->text().toStdString();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  EXPECT_TRUE(data->text().contains(QLatin1String("Rows & totals")));
  EXPECT_FALSE(data->text().contains(QLatin1String("older text")));
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->html().contains(QLatin1String("Duplicate invoice numbers")));

  // A program link of the previewed page is refused and runs nothing; the page stays. The view
  // hands the refused command on once the refusal is done: that is waited for, however long the
  // engine takes to follow the click.
  QStringList refused;
  QObject::connect(f.WebBrowser1, &tl::WebView::CommandRequested, &f,
                   [&refused](const QString& address, const tl::FormFields&) { refused << address; });
  f.WebBrowser1->runJavaScript(QStringLiteral("document.getElementById('run').click();"));
  ASSERT_TRUE(WaitFor([&refused] { return !refused.isEmpty(); }, 30000)) << "the link was never followed";
  EXPECT_TRUE(refused.first().endsWith(QStringLiteral("tl.RunTestSet.1"))) << refused.first().toStdString();
  EXPECT_EQ(f.WebBrowser1->url(), QUrl::fromLocalFile(path));
}

TEST_F(BrowseHtml, SizeAndPlaceAreKeptFromANormalWindowOnly) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  const QString path = PageFile();
  {
    Shown s(path);
    s.form->resize(500, 380);
    s.form->move(40, 30);
    s.form->cmdCancel->click();
    EXPECT_FALSE(s.form->isVisible());
  }
  EXPECT_EQ(Pos("Width").ToLong(), 500 * kTwipsPerPixel);
  EXPECT_EQ(Pos("Height").ToLong(), 380 * kTwipsPerPixel);
  EXPECT_EQ(Pos("Left").ToLong(), 40 * kTwipsPerPixel);
  EXPECT_EQ(Pos("Top").ToLong(), 30 * kTwipsPerPixel);
  {
    // The next use opens as the last one was left, and closing it maximised stores nothing.
    Shown s(path);
    EXPECT_EQ(s.form->size(), QSize(500, 380));
    EXPECT_EQ(s.form->pos(), QPoint(40, 30));
    s.form->showMaximized();
    ASSERT_TRUE(WaitFor([&s] { return s.form->isMaximized(); }, 2000));
    s.form->close();
  }
  EXPECT_EQ(Pos("Width").ToLong(), 500 * kTwipsPerPixel);
  EXPECT_EQ(Pos("Height").ToLong(), 380 * kTwipsPerPixel);
  EXPECT_EQ(Pos("Left").ToLong(), 40 * kTwipsPerPixel);
  EXPECT_NE(Pos("State").ToLong(), 2);
}

TEST_F(BrowseHtml, PreviewIsModalOverItsOwnerWithTheCaller_sCaption) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  RegisterBrowseHtmlForm();
  const QString path = PageFile();
  QWidget owner;
  owner.show();
  QString title, url;
  QWidget* ownerSeen = nullptr;
  bool modal = false;
  QPointer<frmBrowseHtml> seen;
  // Closes the preview once its page is there; the preview's exec returns then.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* f = qobject_cast<frmBrowseHtml*>(QApplication::activeModalWidget());
    if (!f || f->WebBrowser1->url().isEmpty()) return;
    seen = f;
    title = f->windowTitle();
    url = f->WebBrowser1->url().toLocalFile();
    ownerSeen = f->parentWidget();
    modal = f->isModal();
    f->cmdCancel->click();
  });
  poll.start(100);
  PreviewHtmlPage(&owner, path, QStringLiteral("Duplicate invoice numbers"));
  poll.stop();
  EXPECT_EQ(title, QStringLiteral("Duplicate invoice numbers"));
  EXPECT_EQ(url, path);
  EXPECT_EQ(ownerSeen, &owner);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(seen.isNull());  // the window is gone once the preview returns
}

}  // namespace
