#include "shared/ui/WebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "TestText.h"

namespace {

TEST(WebViewCommands, AddressesHoldingTheMarkerAnywhereAreCommands) {
  struct Case {
    const char* url;
    bool command;
  };
  const Case cases[] = {
      {"file:///tmp/tallomir-0/tl.MapTestSetTable.Orders.Sales", true},
      {"file:///tmp/tallomir-0/TL.Run", true},  // any letter case
      {"file:///home/a/atl.x/page.html", true},  // inside a folder name too
      {"about:blank", false},
      {"file:///tmp/tallomir-0/svTempTestSetWizard1.html", false},
      {"https://example.org/tl", false},
      {"https://example.org/t%6C.x", true},  // escapes are decoded first
      {"data:text/html,<a href=\"tl.Run\">run</a>", false},  // an inline page, not an address
  };
  for (const Case& c : cases) EXPECT_EQ(tl::IsCommandUrl(QUrl(Q(c.url))), c.command) << c.url;
}

TEST(WebViewCommands, AddressAndFieldsAreDecoded) {
  const QUrl url(Q("file:///tmp/x/tl.Map.My%20Table.Caf%C3%A9"
                   "?x=tl.Run.a%2Bb&name=two+words&flag&&empty=&v=%C3%A9%26%3D"));
  EXPECT_EQ(tl::CommandAddress(url), Q("file:///tmp/x/tl.Map.My Table.Caf\u00e9"));
  const tl::FormFields expected = {
      {Q("x"), Q("tl.Run.a+b")}, {Q("name"), Q("two words")}, {Q("flag"), QString()},
      {Q("empty"), QString()},   {Q("v"), Q("\u00e9&=")},
  };
  EXPECT_EQ(tl::CommandFields(url), expected);
  EXPECT_TRUE(tl::CommandFields(QUrl(Q("file:///tmp/tl.Run"))).isEmpty());
}

struct Command {
  QString address;
  tl::FormFields fields;
};

// Runs the event loop until list has an entry; false on time-out.
template <class T>
bool WaitFor(const QList<T>& list, int ms) {
  QElapsedTimer t;
  t.start();
  while (list.isEmpty() && t.elapsed() < ms) {
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return !list.isEmpty();
}

// A module that cannot be loaded (none there, or a file that is no library) leaves a view that
// says why in its place, and every load through it fails at once instead of being waited for.
TEST(WebView, WithoutItsEngineSaysWhyAndFailsLoadsAtOnce) {
  const QString dir = tltest::FreshDir(QStringLiteral("noengine"));
  const QString notLibrary = tltest::WriteFile(dir + QStringLiteral("/libtl_web_engine.so"), "not a library");
  const QString missing = dir + QStringLiteral("/missing/libtl_web_engine.so");
  const QByteArray before = qgetenv("TL_WEB_ENGINE_MODULE");
  for (const QString& module : {missing, notLibrary}) {
    SCOPED_TRACE(module.toStdString());
    qputenv("TL_WEB_ENGINE_MODULE", module.toUtf8());
    tl::WebView view;
    if (before.isEmpty())
      qunsetenv("TL_WEB_ENGINE_MODULE");
    else
      qputenv("TL_WEB_ENGINE_MODULE", before);
    auto* line = view.findChild<QLabel*>(Q("WebViewUnavailable"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->text().startsWith(Q("The web view cannot be shown: "))) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(module)) << line->text().toStdString();
    EXPECT_FALSE(view.EngineError().isEmpty());

    QList<bool> loaded;
    QObject::connect(&view, &tl::WebView::loadFinished, [&loaded](bool ok) { loaded.append(ok); });
    const QUrl page = QUrl::fromLocalFile(dir + QStringLiteral("/page.html"));
    view.Tag = Q("svBusy");
    view.load(page);
    EXPECT_EQ(view.Tag, Q("svError: ") + page.toString());
    EXPECT_EQ(view.requestedUrl(), page);
    ASSERT_TRUE(WaitFor(loaded, 5000));
    EXPECT_EQ(loaded, QList<bool>{false});
    EXPECT_EQ(view.Tag, Q("svError: ") + page.toString());

    // A script's caller hears back (with no value) rather than waiting for ever.
    QList<QVariant> results;
    view.runJavaScript(Q("1 + 1"), [&results](const QVariant& v) { results.append(v); });
    ASSERT_TRUE(WaitFor(results, 5000));
    EXPECT_FALSE(results.first().isValid());
  }
}

void RunLivePage();

TEST(WebView, CommandLinksComeBackAndOtherLinksLoad) {
  if (tltest::RunWebTestHereOrIsolated()) RunLivePage();
}

// Loads a local page, follows a command link, submits a form to a command and follows an
// ordinary link.
void RunLivePage() {
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  const QString dir = tltest::FreshDir(QStringLiteral("web"));
  const QString first = tltest::WriteFile(
      dir + QStringLiteral("/first.html"),
      "<html><body>"
      "<a id=\"cmd\" href=\"tl.MapTestSetTable.My%20Table.Sales\">map</a>"
      "<form action=\"tl.Submit\" method=\"get\"><input name=\"who\" value=\"Ann &amp; Bob\">"
      "<input name=\"x\" value=\"caf\xc3\xa9\"></form>"
      "<a id=\"next\" href=\"second.html\">next</a>"
      "</body></html>");
  tltest::WriteFile(dir + QStringLiteral("/second.html"), "<html><body>second</body></html>");

  tl::WebView view;
  view.resize(400, 300);
  view.show();
  QList<bool> loaded;
  QList<Command> commands;
  QObject::connect(&view, &tl::WebView::loadFinished, [&loaded](bool ok) { loaded.append(ok); });
  QObject::connect(&view, &tl::WebView::CommandRequested,
                   [&commands](const QString& address, const tl::FormFields& fields) {
                     commands.append({address, fields});
                   });
  view.load(QUrl::fromLocalFile(first));
  if (!WaitFor(loaded, 60000)) GTEST_SKIP() << "the web engine did not start here (no page load within 60 s)";
  ASSERT_TRUE(loaded.takeFirst());

  view.runJavaScript(QStringLiteral("document.getElementById('cmd').click();"));
  ASSERT_TRUE(WaitFor(commands, 20000));
  Command c = commands.takeFirst();
  EXPECT_EQ(c.address, QUrl::fromLocalFile(dir).toString() + QStringLiteral("/tl.MapTestSetTable.My Table.Sales"));
  EXPECT_TRUE(c.fields.isEmpty());
  EXPECT_EQ(view.url(), QUrl::fromLocalFile(first));  // the command was not loaded

  view.runJavaScript(QStringLiteral("document.forms[0].submit();"));
  ASSERT_TRUE(WaitFor(commands, 20000));
  c = commands.takeFirst();
  EXPECT_TRUE(c.address.endsWith(QStringLiteral("/tl.Submit"))) << c.address.toStdString();
  const tl::FormFields expected = {{Q("who"), Q("Ann & Bob")}, {Q("x"), Q("caf\u00e9")}};
  EXPECT_EQ(c.fields, expected);

  // The navigations the commands turned away may still report their (failed) ends: wait for
  // the ordinary link's page itself.
  loaded.clear();
  view.runJavaScript(QStringLiteral("document.getElementById('next').click();"));
  const QUrl second = QUrl::fromLocalFile(dir + QStringLiteral("/second.html"));
  QElapsedTimer waited;
  waited.start();
  while (!(loaded.contains(true) && view.url() == second) && waited.elapsed() < 20000) {
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  EXPECT_TRUE(loaded.contains(true));
  EXPECT_EQ(view.url(), second);
  EXPECT_TRUE(commands.isEmpty());
}

}  // namespace
