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
#include "testsets/ui/frmTestSetDataSource.h"
#include "testsets/ui/frmTestSetMain.h"
#include "testsets/ui/frmTestSetWizard1.h"
#include "testsets/ui/frmTestSetWizard2.h"
#include "testsets/ui/frmTestSetWizard3.h"
#include "testsets/TestSetObject.h"
#include "TestSetTestText.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// The command the view hands over for the first link of page html whose address begins with
// start: the address decoded once, as the view does, then split.
QStringList LinkCommand(const QString& html, const QString& start) {
  // The search includes the attribute name, so the same text elsewhere on the page does not match.
  // The 6 skips href=" and leaves the position at the first character of the address.
  const qsizetype at = html.indexOf(QStringLiteral("href=\"") + start);
  // No such link gives an empty list, which then fails the caller's comparison instead of reading
  // past the text.
  if (at < 0) return {};
  const qsizetype from = at + 6, to = html.indexOf(u'"', from);
  const QString address = QStringLiteral("file:///tmp/") + html.mid(from, to - from);
  // The split is at dots, and the parts are decoded after it. A dot inside a name therefore has to
  // be still escaped after this first decoding, or the name would fall into two parts.
  return PageLinkCommand(QUrl::fromPercentEncoding(address.toUtf8()), QStringLiteral("tl."));
}

// Runs the event loop in slices of up to 50 ms, because page loads and script results arrive as
// events and a plain sleep would never see them. The condition is tested once more at the end, so
// one met in the last slice still counts.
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
  // The prefix is compared without regard to case and must begin the last segment, so a folder
  // called sv.x or a file beginning with svTemp is no command. A query is cut off before the
  // split, and escapes are decoded in each part: Sales%20Tax gives "Sales Tax".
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

// Gives each test fresh copies of both databases, so a test may change or delete rows freely.
// Messages are recorded in sink instead of being shown, and oConn is the open sample database that
// plays the data side.
struct Wizard : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  QString dir, stock;
  std::shared_ptr<ado::Connection> oConn;

  // Runs once for a suite. WizardPage1 inherits it, so that suite sets up an automation object of
  // its own after this suite's has been dropped.
  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
    // The web engine reads these flags when it starts, so they must be set before the first page
    // is made. Flags already present in the environment are kept.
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
    // A copy takes over the permissions of its source, so a read-only installed database would
    // give a copy the tests could not write to.
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    oConn = svOpenDB(sample);
    ASSERT_TRUE(oConn);
  }
  void TearDown() override {
    // TearDown runs even if an ASSERT in SetUp failed, so the connection may never have been
    // opened.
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
    // A separate process reads the file, so the count shows what is really stored and does not
    // depend on the program's own data layer. It needs sqlite3 on the path; if that cannot start,
    // the result is empty and matches no count.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {stock, QStringLiteral("SELECT COUNT(*) FROM TestSets WHERE ") + where});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
};

// The data-source dialog: every check before anything is stored; bare names in the folder.
TEST_F(Wizard, DataSourceChecksBeforeItStores) {
  auto tConn = svOpenDB(stock);
  ASSERT_TRUE(tConn);
  const QString data = JoinPath(dir, QStringLiteral("Tallomir.db"));
  const QString macro = JoinPath(dir, QStringLiteral("prep.tl"));
  {
    // The inner block closes the file, so the macro's text is on disk before the dialog reads it.
    QFile f(macro);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("tlm.StatusUpdate \"x\"\r\n");
  }
  const QString elsewhere = tltest::FreshDir(QStringLiteral("tswizother"));
  ASSERT_TRUE(QFile::copy(data, JoinPath(elsewhere, QStringLiteral("Far.db"))));
  struct Case {
    const char* path;  // "@" the test-set folder, "#" another folder
    bool macroOn;
    const char* macro;
    bool commandOn;
    const char* command;
    const char* refusal;  // start of the message; "" accepted
    const char* stored;   // "Database" afterwards
  };
  // A database in the test-set folder is stored by its bare name, one elsewhere with its full
  // path. A macro or command that is ticked but blank counts as not given, and each refused row
  // must leave "old" in place.
  const Case cases[] = {
      {"@/Tallomir.db", false, "", false, "", "", "Tallomir.db"},
      {"Tallomir.db", false, "", true, "echo hi", "", "Tallomir.db"},
      {"#/Far.db", false, "", false, "", "", "#/Far.db"},
      {"@/missing.db", false, "", false, "", "Can't find database '", "old"},
      {"", false, "", false, "", "Can't find database '", "old"},
      {"@/Tallomir.db", true, "  ", false, "", "You didn't specify a macro", "old"},
      {"@/Tallomir.db", true, "@/nope.tl", false, "", "Can't find macro '", "old"},
      {"@/Tallomir.db", false, "", true, " ", "You didn't specify a command", "old"},
      {"@/Tallomir.db", true, "@/prep.tl", false, "", "", "Tallomir.db"},
  };
  // Also used on the expected values, so a row can name a path before the test folders are known.
  const auto expand = [&](const char* s) {
    QString t = QString::fromUtf8(s);
    t.replace(QStringLiteral("@"), dir);
    t.replace(QStringLiteral("#"), elsewhere);
    return t;
  };
  for (const Case& c : cases) {
    // Known values go in before each case, so a refusal shows as "old" still being there and does
    // not depend on the row before.
    SetTestSetControl(tConn, QStringLiteral("Database"), Variant(QStringLiteral("old")));
    SetTestSetControl(tConn, QStringLiteral("ImportMacro"), Variant(QStringLiteral("oldmacro")));
    SetTestSetControl(tConn, QStringLiteral("ImportCommand"), Variant(QString()));
    sink.calls.clear();
    frmTestSetDataSource d;
    ASSERT_TRUE(d.Initialize({ObjectVariant(oConn), ObjectVariant(tConn), Variant(), Variant(dir)}));
    // The stored bare name is shown joined with the folder. The boxes follow the stored texts:
    // "oldmacro" ticks the macro box, and the empty command leaves the other one clear.
    EXPECT_EQ(d.txtMDBPath->text(), JoinPath(dir, QStringLiteral("old")));
    EXPECT_TRUE(d.chkMacro->isChecked());
    EXPECT_FALSE(d.chkCommand->isChecked());
    // The fields are filled only after Initialize, which loads them from the stored values and
    // would overwrite earlier input.
    d.txtMDBPath->setText(expand(c.path));
    d.chkMacro->setChecked(c.macroOn);
    d.txtMacro->setText(expand(c.macro));
    d.chkCommand->setChecked(c.commandOn);
    d.txtCommand->setText(QString::fromUtf8(c.command));
    // Gives back the text of the refusal, or an empty text when everything was accepted and
    // stored.
    const QString refusal = d.Done();
    if (*c.refusal) {
      EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << c.path << " " << refusal.toStdString();
    }
    // The check above covers refused rows only; this one also catches a refusal that a row did not
    // expect.
    EXPECT_EQ(refusal.isEmpty(), QString::fromUtf8(c.refusal).isEmpty()) << c.path;
    EXPECT_EQ(sink.calls.size(), refusal.isEmpty() ? 0u : 1u) << c.path;
    EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("Database")).ToString(), expand(c.stored)) << c.path;
    if (refusal.isEmpty()) {
      // An unticked box stores an empty text, so the earlier "oldmacro" is erased. The macro's
      // code is stored along with its path and must be there exactly when the box is ticked.
      EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("ImportMacro")).ToString(), c.macroOn ? expand(c.macro) : QString());
      EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("ImportMacroCode")).ToString().isEmpty(), !c.macroOn);
      EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("ImportCommand")).ToString(),
                c.commandOn ? QString::fromUtf8(c.command) : QString());
    } else {
      // The macro must be untouched as well, even where only the command was refused: the checks
      // all come before the first value is stored.
      EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("ImportMacro")).ToString(), QStringLiteral("oldmacro"));
    }
  }
  // Cancel stores nothing.
  SetTestSetControl(tConn, QStringLiteral("Database"), Variant(QStringLiteral("old")));
  {
    frmTestSetDataSource d;
    ASSERT_TRUE(d.Initialize({ObjectVariant(oConn), ObjectVariant(tConn), Variant(), Variant(dir)}));
    // A path that Done would accept, so only the cancel explains why "old" remains.
    d.txtMDBPath->setText(data);
    d.cmdCancel->click();
    EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("Database")).ToString(), QStringLiteral("old"));
  }
  svCloseDB(tConn);
}

TEST_F(Wizard, StartPageListsAndCommands) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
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
  // The hooks record what the page asks for, so no other form opens and the program does not end.
  w.doForm = [&](const QString& form, const QString& tag) { opened << form + QLatin1Char('=') + tag; };
  w.selectInManager = [&](const QString& key) { selected << key; };
  w.exitProgram = [&] { ++exits; };
  w.showMainWindow = [&] { ++shown; };
  ASSERT_TRUE(w.Initialize({Variant(), QString(), stock}));
  const QString html = w.PageHtml();
  // A set has exactly one configure link on the page, so counting the links counts the sets
  // listed.
  EXPECT_EQ(QString::number(html.count(QStringLiteral("sv.ConfigureTestSet."))), CountBySqlite(QStringLiteral("1=1")));
  const qsizetype split = html.indexOf(QStringLiteral("Configured test sets"));
  ASSERT_GT(split, 0);
  // Sets whose flag is NULL belong to the upper list. They are asked for by name because
  // "Configured <> 0" is not true for NULL in SQL; the two counts together thus cover each set
  // once.
  EXPECT_EQ(QString::number(html.left(split).count(QStringLiteral("sv.ConfigureTestSet."))),
            CountBySqlite(QStringLiteral("Configured = 0 OR Configured IS NULL")));
  EXPECT_EQ(QString::number(html.mid(split).count(QStringLiteral("sv.ConfigureTestSet."))), CountBySqlite(QStringLiteral("Configured <> 0")));
  EXPECT_TRUE(html.contains(QStringLiteral("Big &lt;b&gt;&amp; small")));
  EXPECT_FALSE(html.contains(QStringLiteral("<!-- templates -->")));
  EXPECT_TRUE(QFile::exists(w.PagePath()));

  // The page loads offscreen; a link of its own is a command, its own address is not.
  ASSERT_TRUE(WaitFor([&] { return w.WebBrowser1->url().isLocalFile(); }, 20000));
  // True means the address was taken as a command. The page's own address must give false, or the
  // page could not be loaded at all.
  EXPECT_FALSE(w.HandleNavigation(QUrl::fromLocalFile(w.PagePath()).toString()));
  const QString base = QUrl::fromLocalFile(dir).toString() + QStringLiteral("/");
  struct Case {
    const char *link, *opened, *selected;
    int exits;
  };
  // Only the prefix ignores case: "SV.Close" ends the program, but "sv.close" is an unknown
  // command. Unknown commands still give true, so the view does not try to load them. The part
  // after the set's number is ignored.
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
  // The exclamation mark in the tag sets this apart from the configure command, which opens the
  // same form with plain "stock".
  EXPECT_EQ(opened, QStringList{QStringLiteral("frmTestSets=stock!")});
  // This command hands over to the other form, so the page has closed its connection, and the main
  // window is not brought up as well.
  EXPECT_FALSE(w.tConn);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
}

TEST_F(Wizard, StartPageBackToTheMainWindowAndMissingDatabases) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  {
    frmTestSetMain w;
    int shown = 0;
    w.showMainWindow = [&] { ++shown; };
    ASSERT_TRUE(w.Initialize({Variant(), QString(), stock}));
    // Here the page gives way to the main window: it is shown exactly once, and the test-set
    // database is closed.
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
    // SQLite by default creates a missing file when it is opened, so this makes sure that the
    // refused name left no empty database behind.
    EXPECT_FALSE(QFile::exists(tag));
  }
}

// Page 1 on the stock copy, with the data database and no main window.
struct WizardPage1 : Wizard {
  // Opens page 1 on the copies. It uses EXPECT because ASSERT cannot be used in a function that
  // returns a value, so the page comes back even if Initialize failed, and the recorded messages
  // are then part of the failure text.
  std::unique_ptr<frmTestSetWizard1> Open() {
    auto w = std::make_unique<frmTestSetWizard1>();
    // Whatever path is asked for, the page gets the fixture's connection, which TearDown closes.
    w->openDB = [this](const QString&) { return oConn; };
    w->showMainWindow = [] {};
    EXPECT_TRUE(w->Initialize({ObjectVariant(oConn), QString(), stock})) << Prompts().join(u'|').toStdString();
    return w;
  }
  // A ready set of category that reports its name; failing: divides by zero after.
  long long Add(frmTestSetWizard1& w, const QString& category, const QString& name, bool failing = false) {
    using tstest::Text;
    // The status line comes first, so a failing set has already begun its work when the division
    // by zero stops it.
    const QString code = Text({"Start"}) + QStringLiteral("sv.StatusUpdate \"run\", \"%1\"\r\n").arg(name) +
                         (failing ? Text({"x = 1 / 0"}) : QString()) + Text({"End"});
    AddTestSetFromCatalog(w.tConn, QStringLiteral("-"), name, category, code);
    // The id is looked up by category and name, so a test must not add the same pair twice.
    const long long id = FindTestSetId(w.tConn, category, name);
    // The first flag is configured, the second enabled; a set needs both to be ready.
    SetTestSetFlags(w.tConn, id, true, true);
    return id;
  }
  // LastRun holds a date only after a run that succeeded. Tests set it to NULL between batches, so
  // an old stamp is not taken for a new one.
  bool Ran(frmTestSetWizard1& w, long long id) {
    return svExecSQLValue(w.tConn, QStringLiteral("Select LastRun From TestSets Where ID = ") + QString::number(id)).IsDate();
  }
};

TEST_F(WizardPage1, CategoryRowsCountConfiguredAndEnabledSets) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  // One configured set disabled: it does not count.
  svExecSQL(w->tConn, QStringLiteral("UPDATE TestSets SET Configured = -1, Enabled = -1 WHERE Category = 'Invoices'"));
  // Set 4 is one of the four in "Invoices", so three remain ready and the row must read "3 of 4
  // tests configured".
  svExecSQL(w->tConn, QStringLiteral("UPDATE TestSets SET Enabled = 0 WHERE ID = 4"));
  svExecSQL(w->tConn, QStringLiteral("UPDATE TestSets SET LastRun = NULL"));
  // The name has characters that are special in HTML, in a link address and in SQL, so one
  // category tests all three kinds of quoting.
  const QString odd = QStringLiteral("A <b> & 'q'");
  // A set whose table is not mapped counts as not configured, whatever flag was stored for it:
  // the page counts the sets ready against the data database now.
  AddTestSetFromCatalog(w->tConn, QStringLiteral("-"), QStringLiteral("Quoted"), odd,
                        tstest::Text({"<requires>", "Nowhere,x:N", "</requires>", "Start", "x = 1", "End"}));
  SetTestSetFlags(w->tConn, FindTestSetId(w->tConn, odd, QStringLiteral("Quoted")), true, true);
  svExecSQL(w->tConn, QStringLiteral("INSERT INTO TestSetCategories (Category, Description, [Order]) VALUES ('A <b> & ''q''', '', 9)"));
  ASSERT_TRUE(w->LoadTestSetCategories(false));
  const QString html = w->PageHtml();
  const QString invoices = CountBySqlite(QStringLiteral("Category = 'Invoices' AND Configured = -1 AND Enabled = -1")) +
                           QStringLiteral(" of ") + CountBySqlite(QStringLiteral("Category = 'Invoices'")) +
                           QStringLiteral(" tests configured");
  EXPECT_EQ(invoices, QStringLiteral("3 of 4 tests configured"));
  EXPECT_TRUE(html.contains(invoices));
  EXPECT_TRUE(html.contains(QStringLiteral("0 of 1 tests configured")));
  EXPECT_TRUE(html.contains(odd.toHtmlEscaped()));
  // The link has to lead back to the exact name, not to its escaped form, because the category is
  // looked up by it.
  EXPECT_EQ(LinkCommand(html, QStringLiteral("tl.RunCategory.A")), (QStringList{QStringLiteral("RunCategory"), odd}));
  // "Control" holds the sets that frame a batch, so it is not offered as a category to run.
  EXPECT_FALSE(html.contains(QStringLiteral("tl.RunCategory.Control")));
  // One row has sets ready and one has none, and neither has been run, which gives two "n/a"
  // entries and each state once.
  EXPECT_EQ(html.count(QStringLiteral("n/a")), 2);
  EXPECT_EQ(html.count(QStringLiteral(">Configured<")), 1);
  EXPECT_EQ(html.count(QStringLiteral(">Not configured<")), 1);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tallomir Stock TestSets"));
  // No data source stored: the sets run against the main window's database, and the page says so.
  EXPECT_TRUE(html.contains(QStringLiteral("Data source: <b>the database open in the main window</b>")));
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
  // A batch of that category says which set it leaves out and which table that set lacks.
  EXPECT_EQ(w->RunReadyTestSets(odd), frmTestSetWizard1::RunResult::NothingToRun);
  // Reading with value(0) gives an empty text if no message came, so the test fails on the
  // comparison and not on an index.
  EXPECT_EQ(Prompts().value(0), QStringLiteral("There are no test sets ready to run for the ") + odd +
                                    QStringLiteral(" category.\n\nNot run:\n'Quoted' requires tables and/or fields that have not "
                                                   "been mapped: the table Nowhere is not mapped"));
  sink.calls.clear();

  // Only "Control" left: the message, and the page stays as it was.
  svExecSQL(w->tConn, QStringLiteral("DELETE FROM TestSetCategories WHERE Category <> 'Control'"));
  EXPECT_FALSE(w->LoadTestSetCategories(false));
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Error: No test set categories found")});
  // A failed reload must leave the last good page in place and not an empty one.
  EXPECT_EQ(w->PageHtml(), html);
}

TEST_F(WizardPage1, RunsBetweenBeginAndEndAndReportsWhatStopped) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  // Takes the stock sets out of the batch, so of the sets outside "Control" only those added below
  // are ready.
  svExecSQL(w->tConn, QStringLiteral("UPDATE TestSets SET Configured = 0 WHERE Category <> 'Control'"));
  const long long begin = FindTestSetId(w->tConn, QStringLiteral("Control"), QStringLiteral("Begin"));
  const long long end = FindTestSetId(w->tConn, QStringLiteral("Control"), QStringLiteral("End"));
  // Ready like the others but in "Control", to show that only "Begin" and "End" are taken from
  // that category.
  const long long extra = Add(*w, QStringLiteral("Control"), QStringLiteral("Extra"));
  const long long a = Add(*w, QStringLiteral("Sales"), QStringLiteral("First"));
  const long long b = Add(*w, QStringLiteral("Sales"), QStringLiteral("Second"));
  int listed = 0;
  w->refreshTableList = [&listed] { ++listed; };

  // An empty category stands for all of them.
  EXPECT_EQ(w->RunReadyTestSets(QString()), frmTestSetWizard1::RunResult::Completed);
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Complete")});
  // Four sets ran, yet the tables are listed once: the refresh belongs to the batch, not to the
  // single set.
  EXPECT_EQ(listed, 1);  // the main window lists the result tables
  for (long long id : {begin, end, a, b}) EXPECT_TRUE(Ran(*w, id)) << id;
  EXPECT_FALSE(Ran(*w, extra));  // "Control" never runs inside the batch

  // A failing set: the rest does not run, "End" still does, and the message says so.
  svExecSQL(w->tConn, QStringLiteral("UPDATE TestSets SET LastRun = NULL"));
  const long long bad = Add(*w, QStringLiteral("Payroll"), QStringLiteral("Broken"), true);
  const long long after = Add(*w, QStringLiteral("Payroll"), QStringLiteral("Later"));
  sink.calls.clear();
  // Limited to one category this time, so "First" in "Sales" must stay without a stamp although it
  // is ready.
  EXPECT_EQ(w->RunReadyTestSets(QStringLiteral("Payroll")), frmTestSetWizard1::RunResult::Failed);
  EXPECT_FALSE(Prompts().contains(QStringLiteral("Complete"))) << Prompts().join(u'|').toStdString();
  ASSERT_FALSE(Prompts().isEmpty());
  // The message about the failure comes last, after "End" has run, and names the set that stopped
  // the batch.
  EXPECT_TRUE(Prompts().last().contains(QStringLiteral("Broken"))) << Prompts().join(u'|').toStdString();
  EXPECT_TRUE(Ran(*w, begin) && Ran(*w, end));
  // The failing set gets no stamp either, so a date in LastRun means that the set ran through.
  EXPECT_FALSE(Ran(*w, bad) || Ran(*w, after) || Ran(*w, a));

  // Nothing ready; and a database without "Begin" runs nothing.
  struct Case {
    const char *category, *message;
    bool dropBegin;
  };
  // The second row must stay last, because deleting "Begin" is not undone. "Sales" does have sets
  // ready, so only the missing "Begin" keeps them from running, and then "End" does not run
  // either.
  for (const Case& c : {Case{"Nothing", "There are no test sets ready to run for the Nothing category.", false},
                        Case{"Sales", "Error running Begin test set", true}}) {
    if (c.dropBegin) svExecSQL(w->tConn, QStringLiteral("DELETE FROM TestSets WHERE Category = 'Control' AND Name = 'Begin'"));
    svExecSQL(w->tConn, QStringLiteral("UPDATE TestSets SET LastRun = NULL"));
    sink.calls.clear();
    w->RunReadyTestSets(QString::fromUtf8(c.category));
    ASSERT_FALSE(Prompts().isEmpty());
    EXPECT_EQ(Prompts().last(), QString::fromUtf8(c.message));
    EXPECT_FALSE(Ran(*w, a) || Ran(*w, end)) << c.category;
  }
}

TEST_F(WizardPage1, CommandsHandOverAndCloseTheTestSetConnection) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  QStringList opened;
  int shown = 0;
  w->doForm = [&](const QString& form, const QString& tag) { opened << form + QLatin1Char('=') + tag; };
  // Replaces the empty hook from Open, so the test can see that handing over to the other form
  // does not also show the main window.
  w->showMainWindow = [&] { ++shown; };
  w->HandleCommand(QStringLiteral("file:///tmp/tl.Unknown"), {});
  // In a submitted form the command is in the field "x", not in the address.
  w->HandleCommand(QStringLiteral("file:///tmp/tl.Form"), {{"x", "tl.RunCategory.Nothing"}});
  // The list holds this one message only, so the unknown command before it was passed over in
  // silence.
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("There are no test sets ready to run for the Nothing category.")});
  w->HandleCommand(QStringLiteral("file:///tmp/tl.Advanced"), {});
  // The tag is the path of the file this page had open, so the next form works on the same test
  // sets.
  EXPECT_EQ(opened, QStringList{QStringLiteral("frmTestSets=") + stock});
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(w->tConn);
}

TEST_F(WizardPage1, Page2ShowsStatesAndRunsOneSet) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  // The dot is also the character that separates the parts of a link, and the angle brackets must
  // not become markup.
  const long long good = Add(*w, QStringLiteral("Sales"), QStringLiteral("v1.2 <check>"));
  const long long off = Add(*w, QStringLiteral("Sales"), QStringLiteral("Off"));
  const long long todo = Add(*w, QStringLiteral("Sales"), QStringLiteral("Todo"));
  // One set for each state: this one is configured but disabled, the next enabled but not
  // configured.
  SetTestSetFlags(w->tConn, off, true, false);
  SetTestSetFlags(w->tConn, todo, false, true);
  frmTestSetWizard2 p2;
  ASSERT_TRUE(p2.Initialize({ObjectVariant(oConn), ObjectVariant(w->tConn), QStringLiteral("Sales"), Variant()}));
  EXPECT_EQ(p2.windowTitle(), QStringLiteral("Configure Sales Test Sets"));
  const QString html = p2.PageHtml();
  struct State {
    const char* mark;
    int count;
  };
  for (const State& s : {State{">Configured<", 1}, State{">Not configured<", 1}, State{">Disabled<", 1}, State{"n/a", 3}})
    EXPECT_EQ(html.count(QString::fromUtf8(s.mark)), s.count) << s.mark;
  EXPECT_TRUE(html.contains(QStringLiteral("v1.2 &lt;check&gt;")));
  // The last part is the set's id. It lets the command find the set without relying on the name
  // before it.
  const QStringList cmd = LinkCommand(html, QStringLiteral("tl.RunTestSet.v1"));
  EXPECT_EQ(cmd, (QStringList{QStringLiteral("RunTestSet"), QStringLiteral("v1.2 <check>"), QString::number(good)}));

  // A name with a dot still reaches its own set; the run stamps it and says "Complete", and the
  // main window lists its tables anew.
  int listed = 0;
  p2.refreshTableList = [&listed] { ++listed; };
  // The name here is not the set's real one, only the id is. The run still reaches the right set,
  // so the id decides.
  p2.HandleCommand(QStringLiteral("file:///tmp/tl.RunTestSet.v1%2E2 x.") + QString::number(good), {});
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Complete")});
  EXPECT_EQ(listed, 1);
  EXPECT_TRUE(Ran(*w, good));
  // A refused set: its refusal, never "Complete", and no stamp.
  sink.calls.clear();
  // The set is disabled, so the run is refused. The two messages expected below must not include
  // "Complete".
  p2.HandleCommand(QStringLiteral("file:///tmp/tl.Form"), {{"x", "tl.RunTestSet.Off." + QString::number(off)}});
  EXPECT_FALSE(Prompts().contains(QStringLiteral("Complete"))) << Prompts().join(u'|').toStdString();
  EXPECT_EQ(Prompts().size(), 2);
  EXPECT_FALSE(Ran(*w, off));
  // The page was rebuilt after the first run: the set that succeeded now shows a date, which
  // brings the three "n/a" entries down to two.
  EXPECT_EQ(p2.PageHtml().count(QStringLiteral("n/a")), 2);

  // An empty category: the message.
  sink.calls.clear();
  frmTestSetWizard2 empty;
  // Initialize still succeeds; an empty category gives a message, not a failure to open.
  EXPECT_TRUE(empty.Initialize({ObjectVariant(oConn), ObjectVariant(w->tConn), QStringLiteral("Nothing"), Variant()}));
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Error: No test sets found for the Nothing category")});
}

TEST_F(WizardPage1, APageClosedAfterTheTestSetDatabaseWasClosedSaysNothing) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  Add(*w, QStringLiteral("Sales"), QStringLiteral("One"));
  // Made with new because the attribute set next has the page delete itself on close; a page on
  // the stack would be destroyed twice.
  auto* p2 = new frmTestSetWizard2();
  p2->setAttribute(Qt::WA_DeleteOnClose);
  ASSERT_TRUE(p2->Initialize({ObjectVariant(oConn), ObjectVariant(w->tConn), QStringLiteral("Sales"), WidgetVariant(w.get())}));
  p2->show();
  // The program ends: the test-set database closes before the pages do.
  std::shared_ptr<ado::Connection> closing = w->tConn;
  svCloseDB(closing);
  sink.calls.clear();
  // Whatever the page does on closing has to cope with the closed connection without reporting an
  // error to the user.
  p2->close();
  EXPECT_EQ(Prompts(), QStringList{});
}

TEST_F(WizardPage1, Page3StoresTheFormOnNextWithADateFromThePicker) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  {
    // The parameters are part of the set's code, so the date parameter is added by editing that
    // text: its line goes in directly below the opening tag, and page 3 then offers a field called
    // "From".
    ts::clsTestSet s;
    ASSERT_TRUE(s.OpenSet(oConn, w->tConn, 5, true));
    QString code = svExecSQLValue(w->tConn, QStringLiteral("Select Code From TestSets Where ID = 5")).ToString();
    code.replace(QStringLiteral("<parameters>\r\n"), QStringLiteral("<parameters>\r\nFrom Date \"2024-01-31\"\r\nFirst day\r\n"));
    ASSERT_TRUE(s.SaveTestSet(code));
  }
  // Cleared first, so that the value -1 found at the end can only come from "Next".
  svExecSQL(w->tConn, QStringLiteral("UPDATE TestSets SET Configured = 0 WHERE ID = 5"));
  auto* p3 = new frmTestSetWizard3;
  p3->setAttribute(Qt::WA_DeleteOnClose);
  // Becomes null when the page deletes itself, which is how the test later sees that "Next" stored
  // the form and closed the page.
  QPointer<frmTestSetWizard3> alive(p3);
  QStringList asked;
  // Answers at once in place of a dialog and notes the date it was offered, so the test can check
  // both directions.
  p3->pickDate = [&](const QString& current) {
    asked << current;
    return QStringLiteral("2025-02-14");
  };
  bool loaded = false;
  // Connected before Initialize, so a load that ends early is not missed and the wait below cannot
  // hang on it.
  QObject::connect(p3->WebBrowser1, &tl::WebView::loadFinished, [&loaded](bool ok) { loaded = ok; });
  ASSERT_TRUE(p3->Initialize({ObjectVariant(oConn), ObjectVariant(w->tConn), QStringLiteral("Five"), Variant(5.0), Variant()}));
  EXPECT_EQ(p3->RunStatus(), QStringLiteral("Ready")) << p3->RunStatus().toStdString();
  // Previous and an unknown element store nothing and keep the page.
  p3->HandleCommand(QStringLiteral("file:///tmp/tl.Form"), {{"x", "tl.GetDate.Nowhere"}, {"From", "2024-01-31"}});
  EXPECT_TRUE(asked.isEmpty());
  p3->show();
  ASSERT_TRUE(WaitFor([&] { return loaded; }, 60000)) << "page 3 did not load";
  // Presses the button beside the date field, found by its caption, so the whole way from the
  // page's link to the picker is used. The script runs in the page's own time, hence the wait that
  // follows.
  p3->WebBrowser1->runJavaScript(QStringLiteral("document.querySelector('input[value=\"...\"]').click();"));
  ASSERT_TRUE(WaitFor([&] { return !asked.isEmpty(); }, 60000));
  // Only the year is compared, so the test does not depend on how the rest of the date is written.
  EXPECT_EQ(asked[0].left(4), QStringLiteral("2024"));
  QString value;
  // The picked date gets into the field some time after the picker returns, so the field is read
  // again and again until it shows the new value or the time is up.
  ASSERT_TRUE(WaitFor(
      [&] {
        bool done = false;
        if (!alive) return false;
        // The result comes through a callback, so an inner wait lets it arrive before value is
        // compared.
        p3->WebBrowser1->runJavaScript(QStringLiteral("document.getElementsByName('From')[0].value"), [&](const QVariant& v) {
          value = v.toString();
          done = true;
        });
        WaitFor([&] { return done; }, 5000);
        return value == QLatin1String("2025-02-14");
      },
      30000))
      << value.toStdString();
  p3->WebBrowser1->runJavaScript(QStringLiteral("document.getElementById('next').click();"));
  ASSERT_TRUE(WaitFor([&] { return !alive; }, 60000)) << Prompts().join(u'|').toStdString();
  ts::clsTestSet r;
  // A new object reads the set from the database, so the check sees what was stored and not what
  // page 3 held.
  ASSERT_TRUE(r.OpenSet(oConn, w->tConn, 5));
  EXPECT_EQ(r.Parameter(QStringLiteral("From")).ToDateTime().date(), QDate(2025, 2, 14));
  EXPECT_EQ(CountBySqlite(QStringLiteral("ID = 5 AND Configured = -1")), QStringLiteral("1"));
  // Asked once in all: neither the unknown element nor "Next" opened the picker.
  EXPECT_EQ(asked.size(), 1);
}

TEST_F(WizardPage1, Page3MapsByLinkAndPreviousStoresNothing) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  frmTestSetWizard3 p3;
  ASSERT_TRUE(p3.Initialize({ObjectVariant(oConn), ObjectVariant(w->tConn), QStringLiteral("Five"), Variant(5.0), Variant()}));
  ASSERT_TRUE(p3.testSet);
  // Takes the first mapped table by name, so the test does not depend on what the stock set calls
  // its tables.
  const QString table = svExecSQLValue(w->tConn, QStringLiteral("SELECT TableName FROM TestSetMappings ORDER BY TableName")).ToString();
  ASSERT_FALSE(table.isEmpty());
  // Cancelled picker: nothing stored; None: "NotMapped", and the set can no longer run.
  struct Case {
    const char* answer;
    const char* stored;  // "" unchanged
  };
  const QString before = svExecSQLValue(w->tConn, QStringLiteral("SELECT ActTableName FROM TestSetMappings WHERE TableName = ") +
                                                      QStringLiteral("'") + table + QStringLiteral("'")).ToString();
  // The cancel has to come first, since "None" changes the stored mapping that the cancel is
  // compared with.
  for (const Case& c : {Case{"", ""}, Case{"@@none", "NotMapped"}}) {
    p3.pickTable = [&](const QString& caption, const QString&) {
      EXPECT_EQ(caption, QStringLiteral("Select a table to use as  ") + table);
      return QString::fromUtf8(c.answer);
    };
    // The part after the table name does not belong to it; the mapping must still be found under
    // the name alone.
    p3.HandleCommand(QStringLiteral("file:///tmp/tl.MapTestSetTable.") + table + QStringLiteral(".x"), {});
    const QString now = svExecSQLValue(w->tConn, QStringLiteral("SELECT ActTableName FROM TestSetMappings WHERE TableName = '") + table +
                                                     QStringLiteral("'")).ToString();
    EXPECT_EQ(now, *c.stored ? QString::fromUtf8(c.stored) : before) << c.answer;
  }
  // Removing one required mapping is enough to take the set out of the ready state, and the page
  // shows this as well.
  EXPECT_TRUE(p3.RunStatus().endsWith(QStringLiteral("Required table(s) and/or field(s) not mapped."))) << p3.RunStatus().toStdString();
  EXPECT_TRUE(p3.PageHtml().contains(QStringLiteral("not mapped.")));
  const QString code = svExecSQLValue(w->tConn, QStringLiteral("SELECT Code FROM TestSets WHERE ID = 5")).ToString();
  // The form carries a value for "Threshold", but parameters are kept in the set's code, so an
  // unchanged code shows that "Previous" dropped the input.
  p3.HandleCommand(QStringLiteral("file:///tmp/tl.Form"), {{"x", "tl.Previous"}, {"Threshold", "1"}});
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("SELECT Code FROM TestSets WHERE ID = 5")).ToString(), code);
}

}  // namespace
