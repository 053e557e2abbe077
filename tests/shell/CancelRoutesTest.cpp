// Cancel pressed as a person presses it, on every route of long work: a click on the status
// window's Cancel, Escape and Alt+C, each sent to the window's top-level window object as the
// window system's input comes (not to the button), and the close box of the main window. Each
// route runs on a small working database with the real status window; the press comes once the
// window has been on the screen for a moment, and the work ends within a second of it, with the
// tables whole, the user told, and the audit trail saying what was kept.
#include "analysis/common/AnalysisOutput.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/stratify/StratifyCommands.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "columns/ColumnCommands.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "importexport/ImportCSV.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/windows/frmStatus.h"
#include "sqltools/clsBatch.h"
#include "sqltools/ui/frmSQL.h"

#include "analysis/AnalysisTestSupport.h"
#include "support/EndlessRows.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QTest>
#include <qtestspontaneevent.h>

#include <sqlite3.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

enum class Press { Click, Escape, AltC, CloseMain };

const char* PressName(Press p) {
  switch (p) {
    case Press::Click: return "Click";
    case Press::Escape: return "Escape";
    case Press::AltC: return "AltC";
    case Press::CloseMain: return "CloseMain";
  }
  return "";
}

// Presses once the status window has been on the screen for a moment, from the events the running
// work lets run (its statement's polls, its row loop's yields), noting when.
class Presser {
 public:
  Presser(tl::frmStatus& status, QMainWindow& owner, Press press) : status_(status), owner_(owner), press_(press) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  bool pressed = false;
  tltest::UnloadedClock sincePressed;

 private:
  void Tick() {
    if (pressed) return;
    if (!status_.isVisible() || !status_.bVisible) {
      shown_.invalidate();
      return;
    }
    if (!shown_.isValid()) shown_.start();
    if (shown_.elapsed() < 300) return;
    pressed = true;
    sincePressed.start();
    QWindow* window = status_.windowHandle();
    switch (press_) {
      case Press::Click:
        QTest::mouseClick(window, Qt::LeftButton, {}, status_.cmdCancel->mapTo(&status_, status_.cmdCancel->rect().center()));
        break;
      case Press::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
      case Press::AltC:
        // The window the user has brought to the front by clicking it.
        window->requestActivate();
        QCoreApplication::processEvents();
        QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
        break;
      case Press::CloseMain: {
        // The window system's close request comes to the top-level window object (notify keeps
        // it spontaneous, as the window system's own is).
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(owner_.windowHandle(), &close);
        break;
      }
    }
  }

  tl::frmStatus& status_;
  QMainWindow& owner_;
  Press press_;
  QElapsedTimer shown_;
  QTimer timer_;
};

class CancelRoutes;

struct Route {
  const char* name;
  // Makes the route's tables and files; run then does the work as its command does.
  std::function<void(CancelRoutes&)> prepare;
  std::function<void(CancelRoutes&)> run;
  // What the user was told, the tables, the audit trail.
  std::function<void(CancelRoutes&)> check;
  bool fromModalDialog;  // the command runs while its modal dialog is still on the screen
};

struct RouteCase {
  int route;
  Press press;
};

class CancelRoutes : public ::testing::TestWithParam<RouteCase> {
 public:
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages);
    audit = std::make_shared<tltest::RecordingDerivations>();
    tl::oAuditTrail = audit;
    tl::AnalysisOutputHooks hooks;
    hooks.noteChange = [this](const QString& table, const QString& text) { notes << table + QLatin1Char('|') + text; };
    hooks.keepTable = [](const QString&) {};
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    dir = tltest::FreshDir(QStringLiteral("cancelroutes"));
    path = dir + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn) << tl::LastErrorText.toStdString();

    owner = std::make_unique<QMainWindow>();
    owner->resize(600, 400);
    owner->show();
    status = std::make_unique<tl::frmStatus>();
    status->parentForm = owner.get();
    previousStatus_ = tl::SetStatusSink(status.get());
    tl::ado::SetStatementPoll(tl::ado::StatusWindowPoll);
  }
  void TearDown() override {
    tl::SetStatusSink(previousStatus_);
    status.reset();
    owner.reset();
    if (conn) tl::svCloseDB(conn);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::oAuditTrail.reset();
    tl::SetMessageSink(previousMessages_);
  }

  void Exec(const QString& sql) {
    sqlite3* db = tl::ado::SqliteHandle(*conn);
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql.toStdString() << ": " << sqlite3_errmsg(db);
  }
  // Table name with column X holding 1 .. n, and more columns as the expression gives them.
  void Series(const QString& name, int n, const QString& columns = QStringLiteral("[X] INTEGER"),
              const QString& values = QStringLiteral("i")) {
    Exec(QStringLiteral("CREATE TABLE [%1] (%2)").arg(name, columns));
    Exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                        "INSERT INTO [%2] SELECT %3 FROM c")
             .arg(n)
             .arg(name, values));
  }
  long long Count(const QString& table) {
    return tl::svExecSQLValue(conn, QStringLiteral("SELECT Count(*) FROM [") + table + QLatin1Char(']')).ToLongLong();
  }
  long long CountWhere(const QString& table, const QString& where) {
    return tl::svExecSQLValue(conn, QStringLiteral("SELECT Count(*) FROM [") + table + QStringLiteral("] WHERE ") + where)
        .ToLongLong();
  }
  QStringList Messages() const {
    QStringList out;
    for (const auto& c : messages.calls) out << c.prompt;
    return out;
  }
  QStringList Tables() {
    QStringList out;
    std::vector<tl::ado::CatalogTable> all;
    if (conn->Tables(all).ok())
      for (const auto& t : all)
        if (t.name != QLatin1String("Endless")) out << t.name;
    out.sort(Qt::CaseInsensitive);
    return out;
  }

  // A statement that runs until the Cancel stops it: rows without end into Big.
  static QString LongInsert() { return QStringLiteral("INSERT INTO [Big] SELECT [X] FROM [Endless]"); }
  void PrepareLongInsert() {
    Series(QStringLiteral("T"), 300);
    Exec(QStringLiteral("CREATE TABLE [Big] ([X] INTEGER)"));
    MakeEndless();
  }
  // The view [Endless] (column X: 1, 2, 3, ... until the guard), which Tables() leaves out.
  void MakeEndless() {
    endless = std::make_unique<tltest::EndlessRows>(tl::ado::SqliteHandle(*conn), QStringLiteral("Endless"), 30000);
    ASSERT_TRUE(endless->Ok());
  }
  void ExpectLongInsertUndone() {
    EXPECT_FALSE(endless->GuardPassed()) << "the statement was not stopped";
    EXPECT_EQ(Count(QStringLiteral("Big")), 0);
    EXPECT_EQ(Count(QStringLiteral("T")), 300);
    EXPECT_EQ(Tables(), (QStringList{QStringLiteral("Big"), QStringLiteral("T")}));
  }

  tl::RecordingMessageSink messages;
  std::shared_ptr<tltest::RecordingDerivations> audit;
  QStringList notes;
  QString dir, path;
  std::shared_ptr<tl::ado::Connection> conn;
  std::unique_ptr<QMainWindow> owner;
  std::unique_ptr<tl::frmStatus> status;
  std::unique_ptr<tltest::EndlessRows> endless;

 private:
  tl::MessageSink* previousMessages_ = nullptr;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
};

const QString kCancelled = QStringLiteral("Operation Cancelled");

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"ColumnReplaceWithARegularExpression",
       [](CancelRoutes& t) { t.Series(QStringLiteral("Col"), 100000, QStringLiteral("[C] VARCHAR(30)"), QStringLiteral("'a b ' || i")); },
       [](CancelRoutes& t) {
         tl::AdjustResult r;
         EXPECT_TRUE(tl::AdjustColumnCommand(QStringLiteral("Col"), QStringLiteral("C"), 11, QStringLiteral("b{regexp}z"), t.conn,
                                             nullptr, &r));
         EXPECT_TRUE(r.cancelled);
         EXPECT_LT(r.rowsDone, 100000);
       },
       [](CancelRoutes& t) {
         // A row loop keeps the rows it changed, and both the message and the audit say how many.
         const long long changed = t.CountWhere(QStringLiteral("Col"), QStringLiteral("[C] LIKE 'a z *'"));
         EXPECT_EQ(changed + t.CountWhere(QStringLiteral("Col"), QStringLiteral("[C] LIKE 'a b *'")), 100000);
         EXPECT_LT(changed, 100000);
         ASSERT_FALSE(t.Messages().isEmpty());
         EXPECT_TRUE(t.Messages().last().startsWith(QStringLiteral("Cancelled after "))) << t.Messages().last().toStdString();
         EXPECT_TRUE(t.Messages().last().contains(QStringLiteral(" rows; ") + QString::number(changed) + QStringLiteral(" rows were changed")))
             << t.Messages().last().toStdString();
         ASSERT_EQ(t.notes.size(), 1);
         EXPECT_TRUE(t.notes.last().contains(QStringLiteral("(cancelled after "))) << t.notes.last().toStdString();
       },
       true},
      {"Stratify",
       [](CancelRoutes& t) {
         // Amounts without end: the command's statement runs until the Cancel stops it.
         t.MakeEndless();
         t.Exec(QStringLiteral("CREATE VIEW [Amounts] AS SELECT [X] FROM [Endless]"));
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(tl::RunStratifyCommand(QStringLiteral("Amounts"), QStringLiteral("X"), QStringLiteral("X"), {tl::Variant()},
                                             {tl::Variant(), tl::Variant(0), tl::Variant(500000), tl::Variant(500000),
                                              tl::Variant(2000000)},
                                             false, false, true, t.conn));
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(t.endless->GuardPassed()) << "the statement was not stopped";
         EXPECT_EQ(t.Messages(), QStringList{kCancelled}) << t.Messages().join(QLatin1Char('\n')).toStdString();
         EXPECT_EQ(t.Tables(), QStringList{QStringLiteral("Amounts")});
         EXPECT_TRUE(t.audit->recorded.isEmpty()) << t.audit->recorded.join(QLatin1Char('\n')).toStdString();
       },
       true},
      {"FuzzyDuplicates",
       [](CancelRoutes& t) {
         // Keys of eight characters that differ in more than one: every row is compared with all.
         t.Series(QStringLiteral("Claims"), 25000, QStringLiteral("[Id] INTEGER, [Claim] VARCHAR(12)"),
                  QStringLiteral("i, printf('%08X', (i * 2654435761) % 4294967296)"));
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(tl::FuzzyDuplicateAnalysis(QStringLiteral("Claims"), {tl::Variant(QString()), tl::Variant(QStringLiteral("Claim"))},
                                                 tl::Variant(0), tl::Variant(1), tl::Variant(10), QString(), false, true, t.conn));
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         EXPECT_EQ(t.Tables(), QStringList{QStringLiteral("Claims")});
         EXPECT_TRUE(t.audit->recorded.isEmpty()) << t.audit->recorded.join(QLatin1Char('\n')).toStdString();
       },
       true},
      {"ImportDelimitedText",
       [](CancelRoutes& t) {
         QByteArray text = "Id,Name\n";
         for (int i = 0; i < 300000; ++i) text += QByteArray::number(i) + ",name " + QByteArray::number(i) + "\n";
         QFile f(t.dir + QStringLiteral("/rows.csv"));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(text);
       },
       [](CancelRoutes& t) {
         EXPECT_FALSE(tl::ImportCSVTableEngine(t.conn, t.path, t.dir + QStringLiteral("/rows.csv"), QStringLiteral("Comma"),
                                               true, false));
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         EXPECT_TRUE(t.Tables().isEmpty()) << t.Tables().join(QLatin1Char(',')).toStdString();
         EXPECT_TRUE(t.audit->recorded.isEmpty()) << t.audit->recorded.join(QLatin1Char('\n')).toStdString();
       },
       true},
      {"MacroSingleStatement",
       [](CancelRoutes& t) {
         t.PrepareLongInsert();
         auto tlm = std::make_shared<tl::clsTallomirO>();
         tlm->oConn = t.conn;
         tl::SetAutomationObject(tlm);
       },
       [](CancelRoutes&) {
         tl::RunScriptText(QStringLiteral("Long"), QStringLiteral("tlm.ExecSQL \"") + CancelRoutes::LongInsert() + QStringLiteral("\"\r\n"));
         tl::SetAutomationObject(nullptr);
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         t.ExpectLongInsertUndone();
       },
       false},
      {"SqlScriptSingleStatement",
       [](CancelRoutes& t) { t.PrepareLongInsert(); },
       [](CancelRoutes& t) {
         tl::clsBatch b;
         ASSERT_TRUE(b.InitText(t.conn, QStringLiteral("sql\r\n") + CancelRoutes::LongInsert() + QStringLiteral("\r\nendsql\r\n")));
         EXPECT_EQ(b.Exec(1), -1);
         EXPECT_EQ(b.LastError, kCancelled);
       },
       [](CancelRoutes& t) {
         ASSERT_FALSE(t.Messages().isEmpty());
         EXPECT_EQ(t.Messages().last(), kCancelled);
         t.ExpectLongInsertUndone();
       },
       false},
      {"SqlExplorerExecute",
       [](CancelRoutes& t) { t.PrepareLongInsert(); },
       [](CancelRoutes& t) {
         tl::frmSQL w;
         w.showResult = [](QWidget* window) { delete window; };
         ASSERT_TRUE(w.Open(t.conn, nullptr));
         w.show();
         w.txtSQL->setPlainText(CancelRoutes::LongInsert() + QStringLiteral(";\nINSERT INTO [Big] VALUES (7)"));
         QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.cmdExecSQL->mapTo(&w, w.cmdExecSQL->rect().center()));
         EXPECT_TRUE(w.lblSQL->text().contains(kCancelled, Qt::CaseInsensitive)) << w.lblSQL->text().toStdString();
       },
       [](CancelRoutes& t) {
         EXPECT_EQ(t.Messages(), QStringList{kCancelled});
         // The statements after the cancelled one do not run either.
         t.ExpectLongInsertUndone();
       },
       false},
  };
  return routes;
}

TEST_P(CancelRoutes, APressStopsTheWorkWithinASecond) {
  const Route& route = Routes()[static_cast<size_t>(GetParam().route)];
  const Press press = GetParam().press;
  route.prepare(*this);
  if (HasFatalFailure()) return;
  std::unique_ptr<QDialog> dialog;
  if (route.fromModalDialog) {
    dialog = std::make_unique<QDialog>(owner.get());
    dialog->setModal(true);
    dialog->show();
    dialog->setEnabled(false);  // as the dialogs do while their command runs
  }
  Presser presser(*status, *owner, press);
  QElapsedTimer clock;
  clock.start();
  route.run(*this);
  const qint64 took = clock.elapsed();
  ASSERT_TRUE(presser.pressed) << "the status window did not stay on the screen; the work took " << took << " ms; "
                               << Messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_LT(presser.sincePressed.elapsed(), 1000);
  EXPECT_FALSE(status->isVisible());
  EXPECT_TRUE(owner->isVisible());  // a close asked during the work is refused
  route.check(*this);
}

std::vector<RouteCase> AllCases() {
  std::vector<RouteCase> cases;
  for (int r = 0; r < static_cast<int>(Routes().size()); ++r) cases.push_back({r, Press::Click});
  // The keys on a row loop and on routes whose statement shows the window by itself; the main
  // window's close box where no modal dialog keeps it out of reach.
  for (int r = 0; r < static_cast<int>(Routes().size()); ++r) {
    const std::string name = Routes()[static_cast<size_t>(r)].name;
    if (name == "ColumnReplaceWithARegularExpression" || name == "Stratify" || name == "MacroSingleStatement" ||
        name == "SqlExplorerExecute") {
      cases.push_back({r, Press::Escape});
      cases.push_back({r, Press::AltC});
    }
    if (!Routes()[static_cast<size_t>(r)].fromModalDialog) cases.push_back({r, Press::CloseMain});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Routes, CancelRoutes, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<RouteCase>& info) {
                           return std::string(Routes()[static_cast<size_t>(info.param.route)].name) + "_" + PressName(info.param.press);
                         });

}  // namespace
