// The start page and the test-set wizard driven offscreen on copies of the stock test-set
// database and the sample database: lists and their states, each page's link commands, category
// rows, batch runs between "Begin" and "End", the data-source checks.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/frmTestSetMain.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace tl;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Pages load in a web engine whose own code trips the address sanitizer on closing; such a test
// runs alone in a child process with those checks off. True when the caller should go on here.
bool RunIsolated() {
  if (!kAddressSanitizer || !qEnvironmentVariableIsEmpty("TL_WEBVIEW_ISOLATED")) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString filter = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TL_WEBVIEW_ISOLATED"), QStringLiteral("1"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":new_delete_type_mismatch=0:detect_leaks=0"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
  const bool finished = child.waitForFinished(240000);
  if (!finished) child.kill();
  const QString out = QString::fromLocal8Bit(child.readAll());
  EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
  return false;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

TEST(TestSetPageLinks, CommandOnlyAtTheStartOfTheLastSegment) {
  struct Case {
    const char *address, *prefix, *parts;
  };
  for (const Case& c : {Case{"file:///tmp/sv.Close", "sv.", "Close"}, Case{"file:///tmp/SV.Close", "sv.", "Close"},
                        Case{"file:///tmp/sv.ConfigureTestSet.17.more", "sv.", "ConfigureTestSet|17|more"},
                        Case{"file:///tmp/svTempTestSetMain.html", "sv.", ""},
                        Case{"file:///home/sv.x/svTempTestSetMain.html", "sv.", ""},
                        Case{"file:///tmp/tl.RunCategory.Sales%20Tax", "tl.", "RunCategory|Sales Tax"},
                        Case{"file:///tmp/tl.Next?x=tl.Next", "tl.", "Next"}, Case{"https://example.org/a.html", "tl.", ""}}) {
    EXPECT_EQ(PageLinkCommand(QString::fromUtf8(c.address), QString::fromUtf8(c.prefix)).join(u'|'), QString::fromUtf8(c.parts))
        << c.address;
  }
}

struct Wizard : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  QString dir, stock;
  std::shared_ptr<ado::Connection> oConn;

  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  }
  static void TearDownTestSuite() {
    SetAutomationObject(nullptr);
    oTallomirO.reset();
  }
  void SetUp() override {
    oldSink = SetMessageSink(&sink);
    dir = tltest::FreshDir(QStringLiteral("tswiz"));
    stock = JoinPath(dir, kStockTestSetsFile);
    const QString sample = JoinPath(dir, QStringLiteral("Tallomir.db"));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("TestSets/") + kStockTestSetsFile), stock));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("Tallomir.db")), sample));
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    oConn = svOpenDB(sample);
    ASSERT_TRUE(oConn);
  }
  void TearDown() override {
    if (oConn) svCloseDB(oConn);
    SetMessageSink(oldSink);
  }
  QStringList Prompts() const {
    QStringList l;
    for (const auto& c : sink.calls) l << c.prompt;
    return l;
  }
  // The number of sets in the database file in a state, counted by the sqlite3 program.
  QString CountBySqlite(const QString& where) const {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {stock, QStringLiteral("SELECT COUNT(*) FROM TestSets WHERE ") + where});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
};

TEST_F(Wizard, StartPageListsAndCommands) {
  if (!RunIsolated()) return;
  // One set with a name that must not become markup.
  {
    auto t = svOpenDB(stock);
    ASSERT_TRUE(t);
    svExecSQL(t, QStringLiteral("UPDATE TestSets SET Name = 'Big <b>& small' WHERE ID = 4"));
    svCloseDB(t);
  }
  frmTestSetMain w;
  QStringList opened, selected;
  int exits = 0, shown = 0;
  w.doForm = [&](const QString& form, const QString& tag) { opened << form + QLatin1Char('=') + tag; };
  w.selectInManager = [&](const QString& key) { selected << key; };
  w.exitProgram = [&] { ++exits; };
  w.showMainWindow = [&] { ++shown; };
  ASSERT_TRUE(w.Initialize({Variant(), QString(), stock}));
  const QString html = w.PageHtml();
  const int configured = html.count(QStringLiteral("sv.ConfigureTestSet.")) - 0;
  EXPECT_EQ(QString::number(configured), QString::number(CountBySqlite(QStringLiteral("1=1")).toInt()));
  const qsizetype split = html.indexOf(QStringLiteral("Configured test sets"));
  ASSERT_GT(split, 0);
  EXPECT_EQ(QString::number(html.left(split).count(QStringLiteral("sv.ConfigureTestSet."))),
            CountBySqlite(QStringLiteral("Configured = 0 OR Configured IS NULL")));
  EXPECT_EQ(QString::number(html.mid(split).count(QStringLiteral("sv.ConfigureTestSet."))), CountBySqlite(QStringLiteral("Configured <> 0")));
  EXPECT_TRUE(html.contains(QStringLiteral("Big &lt;b&gt;&amp; small")));
  EXPECT_FALSE(html.contains(QStringLiteral("<!-- templates -->")));
  EXPECT_TRUE(QFile::exists(w.PagePath()));

  // The page loads offscreen; a link of its own is a command, its own address is not.
  ASSERT_TRUE(WaitFor([&] { return w.WebBrowser1->url().isLocalFile(); }, 20000));
  EXPECT_FALSE(w.HandleNavigation(QUrl::fromLocalFile(w.PagePath()).toString()));
  const QString base = QUrl::fromLocalFile(dir).toString() + QStringLiteral("/");
  struct Case {
    const char *link, *opened, *selected;
    int exits;
  };
  for (const Case& c : {Case{"sv.ConfigureTestSet.17.9", "frmTestSets=stock", "TestSet=17", 0},
                        Case{"sv.close", "", "", 0}, Case{"sv.Unknown", "", "", 0}, Case{"SV.Close", "", "", 1}}) {
    opened.clear();
    selected.clear();
    exits = 0;
    EXPECT_TRUE(w.HandleNavigation(base + QString::fromUtf8(c.link))) << c.link;
    EXPECT_EQ(opened.join(u'|'), QString::fromUtf8(c.opened)) << c.link;
    EXPECT_EQ(selected.join(u'|'), QString::fromUtf8(c.selected)) << c.link;
    EXPECT_EQ(exits, c.exits) << c.link;
  }
  EXPECT_TRUE(w.tConn);  // still open: none of these unloads the page
  opened.clear();
  EXPECT_TRUE(w.HandleNavigation(base + QStringLiteral("sv.RunTestSets")));
  EXPECT_EQ(opened, QStringList{QStringLiteral("frmTestSets=stock!")});
  EXPECT_FALSE(w.tConn);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
}

TEST_F(Wizard, StartPageBackToTheMainWindowAndMissingDatabases) {
  if (!RunIsolated()) return;
  {
    frmTestSetMain w;
    int shown = 0;
    w.showMainWindow = [&] { ++shown; };
    ASSERT_TRUE(w.Initialize({Variant(), QString(), stock}));
    w.HandleNavigation(QStringLiteral("file:///tmp/sv.Sorvelin"));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(w.tConn);
  }
  // A tag differing from "stock" only in case is a file name; no such file: the message, False.
  for (const QString& tag : {JoinPath(dir, QStringLiteral("Stock")), JoinPath(dir, QStringLiteral("none.db"))}) {
    sink.calls.clear();
    frmTestSetMain w;
    EXPECT_FALSE(w.Initialize({Variant(), QString(), tag}));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(sink.calls[0].prompt.contains(tag)) << sink.calls[0].prompt.toStdString();
    EXPECT_FALSE(QFile::exists(tag));
  }
}

}  // namespace
