/*
 * Runs the statement routines against real SQLite files and a fake provider, and checks the
 * returned value, LastErrorNumber and LastErrorText, the two logs and what is left in the
 * database. A test that needs a special back-end registers its factory under JET before it opens a
 * connection, since the connection takes its back-end from there. Log switches, message sink,
 * back-end registry and MaxLocks setting are shared by the whole process, so the helpers put them
 * back or reset them when a scope or test ends.
 */
#include "data/access/StatementExec.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterfaceJET.h"
#include "data/access/DataAccess.h"
#include "data/access/SqlHistory.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Both logs on for one scope; SQL.log lines come back without their "[hh:mm:ss] " stamp.
class LogCapture {
 public:
  // The old switches are copied before the body changes them. SQL.log is deleted so that
  // SqlLines() sees just this scope's lines, which lets tests check lines by position; the trace
  // goes to a file in a fresh folder instead.
  LogCapture() : logging_(bLogging), debug_(bSQLDebugMode), trace_(TraceLogFile) {
    QDir().mkpath(UserDataFolder());
    QFile::remove(SqlLogPath());
    TraceLogFile = tltest::FreshDir(QStringLiteral("trace")) + QStringLiteral("/trace.txt");
    bLogging = true;
    bSQLDebugMode = true;
  }
  ~LogCapture() {
    bLogging = logging_;
    bSQLDebugMode = debug_;
    TraceLogFile = trace_;
  }
  static QString SqlLogPath() { return JoinPath(UserDataFolder(), QStringLiteral("SQL.log")); }
  QStringList SqlLines() const {
    QStringList out;
    // One entry is one line: line feeds inside a message are logged as <lf>, so splitting at CR LF
    // cannot tear an entry apart. The stamp "[hh:mm:ss] " is 11 characters long, hence the mid(11)
    // below.
    for (const QString& l : QString::fromUtf8(tltest::ReadFile(SqlLogPath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      out << l.mid(11);
    return out;
  }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(TraceLogFile)); }

 private:
  bool logging_;
  bool debug_;
  QString trace_;
};

// A Jet back-end whose translation splits the statement at ";" as a server that needs several
// statements for one would.
class SplittingBackEnd final : public clsDBInterfaceJET {
 public:
  // Slot 0 holds the number of statements and the statements start at slot 1: "A;B" gives 2, "A",
  // "B". A text without ";" comes back as one statement, so the plain setup statements pass
  // unchanged. The parts plus the count must fit in kTranslationSlots.
  CountFirstArray TranslateSQL(const QString& sSQL) override {
    CountFirstArray out(kTranslationSlots);
    const QStringList parts = sSQL.split(QLatin1Char(';'));
    out[0] = Variant(static_cast<int>(parts.size()));
    for (int i = 0; i < parts.size(); ++i) out[static_cast<size_t>(i) + 1] = Variant(parts[i]);
    return out;
  }
};

// Records the provider-property traffic of a back-end; the label decides whether the statement
// runner treats it as Jet.
std::vector<QString>* g_propertyCalls = nullptr;

class RecordingBackEnd final : public clsDBInterface {
 public:
  // The label becomes the connection's dbType, so a back-end registered under JET can still
  // present itself as another kind.
  explicit RecordingBackEnd(const QString& label) : clsDBInterface(label) {}
  Variant GetProperty(const QString& propName) override {
    // The connection knows the property with the "Jet OLEDB:" prefix, while the record keeps the
    // short name, as in "get Max Locks Per File=9500".
    const Variant v = oConn_->Property(QStringLiteral("Jet OLEDB:") + propName);
    if (g_propertyCalls) g_propertyCalls->push_back(QStringLiteral("get ") + propName + QStringLiteral("=") + v.ToString());
    return v;
  }
  void SetProperty(const QString& propName, const Variant& propValue) override {
    // Recorded before it is passed on, so the attempt shows up whatever the connection makes of
    // it.
    if (g_propertyCalls) g_propertyCalls->push_back(QStringLiteral("set ") + propName + QStringLiteral("=") + propValue.ToString());
    oConn_->SetProperty(QStringLiteral("Jet OLEDB:") + propName, propValue);
  }
};

// A provider for "Provider=FakeExec;...": refuses the next g_refusals statements with 3251, then
// runs each statement (one record affected); a statement containing "FAIL" is a syntax error.
int g_refusals = 0;

class FakeExecProvider final : public ado::ProviderConnection {
 public:
  ado::AdoError Open(const QString&, const QString&, const QString&) override {
    open_ = true;
    return {};
  }
  ado::AdoError Close() override {
    open_ = false;
    return {};
  }
  bool IsOpen() const override { return open_; }
  bool IsReadOnly() const override { return false; }
  QString ProviderName() const override { return QStringLiteral("FakeExec"); }
  Variant Property(const QString&) const override { return Variant(); }
  ado::AdoError SetProperty(const QString&, const Variant&) override { return {}; }
  ado::AdoError Execute(const QString& sql, long long* n) override {
    if (n) *n = 0;
    // The refusal comes before the look at the text, so even a "FAIL" statement gets 3251 while
    // refusals are left. Each call uses up one, which lets a test set how many attempts in a row
    // are turned away.
    if (g_refusals > 0) {
      --g_refusals;
      return ado::AdoError::Make(ado::err::kFeatureNotAvailable, QStringLiteral("Operation not supported"));
    }
    if (sql.contains(QLatin1String("FAIL"))) return ado::AdoError::Make(ado::err::kErrorsInCommand, QStringLiteral("Syntax error"));
    if (n) *n = 1;
    return {};
  }
  // No rows can be read through this provider; it serves just the routines that execute a
  // statement and report a count.
  ado::AdoError OpenRecordset(const std::shared_ptr<ado::Connection>&, const QString&, ado::CursorTypeEnum,
                              ado::LockTypeEnum, ado::CursorLocationEnum, std::shared_ptr<ado::Recordset>&) override {
    return ado::AdoError::Make(ado::err::kFeatureNotAvailable, QStringLiteral("not supported"));
  }
  ado::AdoError BeginTrans() override { return {}; }
  ado::AdoError CommitTrans() override { return {}; }
  ado::AdoError RollbackTrans() override { return {}; }
  int TransactionLevel() const override { return 0; }
  ado::AdoError Tables(std::vector<ado::CatalogTable>&) override { return {}; }
  ado::AdoError Procedures(std::vector<ado::CatalogTable>&) override { return {}; }
  ado::AdoError Columns(const QString&, std::vector<ado::FieldInfo>&) override { return {}; }
  ado::AdoError Indexes(const QString&, std::vector<ado::CatalogIndex>&) override { return {}; }
  ado::AdoError RenameTable(const QString&, const QString&) override { return {}; }

 private:
  bool open_ = false;
};

class RecordingForm final : public StatusForm {
 public:
  // Without a value it stands for a window that has no name, which the routines treat differently
  // from a named one when they log.
  std::optional<QString> name;
  std::vector<std::pair<std::optional<QString>, std::optional<QString>>> calls;
  std::optional<QString> Name() const override { return name; }
  void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, std::optional<int>,
                    bool) override {
    calls.emplace_back(m1, m2);
  }
};

class StatementExec : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = SetMessageSink(&messages_);
    path_ = tltest::FreshDir(QStringLiteral("se")) + QStringLiteral("/work.db");
    ASSERT_TRUE(ado::CreateSqliteDatabase(path_).ok());
  }
  void TearDown() override {
    // Closes what a test left registered, for example after an ASSERT ended it early. The break
    // matters: if Remove fails, the front entry would stay and the loop would never end.
    while (!clsDBIConnections::DBIConnections().empty())
      if (!clsDBIConnections::Remove(clsDBIConnections::DBIConnections().front()->oConn)) break;
    // Done just for tests that replaced the factory; otherwise previousJet_ is empty and would
    // wipe out the real registration.
    if (restoreJet_) clsDBIConnections::RegisterBackEnd(QStringLiteral("JET"), previousJet_);
    // With 0 the lock limit is left alone, so later tests see no extra property traffic.
    WriteSetting(QStringLiteral("Settings"), QStringLiteral("MaxLocks"), Variant(0));
    SetMessageSink(previousSink_);
  }
  // Opens the work database with T (a LONG, b TEXT(20)) holding (1,'x'), (2,'y') and an empty
  // table E.
  std::shared_ptr<ado::Connection> Open() {
    // Opening through svOpenDB also registers the connection with its back-end, which the
    // statement routines need; a connection opened directly is turned down by them.
    auto c = svOpenDB(path_);
    EXPECT_TRUE(c) << LastErrorText.toStdString();
    // ASSERT macros need a void function, so a failed open is handed back as null and the caller's
    // ASSERT_TRUE ends the test.
    if (!c) return c;
    for (const char* s : {"CREATE TABLE [T] ([a] LONG, [b] TEXT(20))", "INSERT INTO [T] VALUES (1, 'x')",
                          "INSERT INTO [T] VALUES (2, 'y')", "CREATE TABLE [E] ([a] LONG)"})
      EXPECT_TRUE(c->Execute(QString::fromUtf8(s)).ok()) << s;
    return c;
  }
  // Call it before Open() and at most once per test: a second call would overwrite previousJet_
  // with the first test factory, and TearDown would then put that one back.
  void UseJetBackEnd(clsDBIConnections::BackEndFactory f) {
    previousJet_ = clsDBIConnections::RegisterBackEnd(QStringLiteral("JET"), std::move(f));
    restoreJet_ = true;
  }
  static bool TableExists(const std::shared_ptr<ado::Connection>& c, const char* name) {
    ado::CatalogTable t;
    return c->Table(QString::fromUtf8(name), t).ok();
  }

  QString path_;
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
  clsDBIConnections::BackEndFactory previousJet_;
  bool restoreJet_ = false;
};

std::shared_ptr<ado::Connection> OpenFakeExec() {
  // The static makes the registration happen once per process, however many tests open this
  // provider.
  static const bool registered = [] {
    ado::Connection::RegisterProvider([](const QString& cs) -> std::unique_ptr<ado::ProviderConnection> {
      // Null means "not mine", so connection strings for other providers are left to them.
      if (!cs.startsWith(QLatin1String("Provider=FakeExec;"))) return nullptr;
      return std::make_unique<FakeExecProvider>();
    });
    return true;
  }();
  (void)registered;
  return svOpenDB(QString(), QStringLiteral("Provider=FakeExec;Data Source=nowhere"));
}

}  // namespace

TEST_F(StatementExec, TranslatedStatementsRunInOrderUntilTheFirstFailure) {
  UseJetBackEnd([] { return std::make_unique<SplittingBackEnd>(); });
  auto c = Open();
  ASSERT_TRUE(c);
  ASSERT_TRUE(clsDBIConnections::o(c));
  const QString s1 = QStringLiteral("CREATE TABLE [A] ([x] LONG)");
  const QString s2 = QStringLiteral("INSERT INTO [Nope] VALUES (1)");
  const QString s3 = QStringLiteral("CREATE TABLE [C] ([x] LONG)");

  // The routine named here is the one in the error text, not always the one called: svExecCmd and
  // svExecCmdWE report under the names of their inner forms ending in 0. The tails differ too:
  // svExecSQL lists the statements up to and including the failed one, joined by CR LF, while the
  // other two give the failed one alone.
  struct Case {
    const char* routine;
    std::function<bool(const QString&)> run;
    QString sqlTail;  // how LastErrorText ends
  };
  const Case cases[] = {
      {"svExecSQL", [&](const QString& s) { return svExecSQL(c, s); }, s1 + QStringLiteral("\r\n") + s2},
      {"svExecCmdWE0", [&](const QString& s) { return svExecCmdWE(c, s); }, s2},
      {"svExecCmd0", [&](const QString& s) { return svExecCmd(c, s); }, s2},
  };
  for (const Case& k : cases) {
    // Two statements: the first stays done, the failure names what ran.
    EXPECT_FALSE(k.run(s1 + QLatin1Char(';') + s2)) << k.routine;
    EXPECT_NE(LastErrorNumber, 0) << k.routine;
    EXPECT_TRUE(LastErrorText.startsWith(QString::fromUtf8(k.routine) + QStringLiteral(": "))) << LastErrorText.toStdString();
    EXPECT_TRUE(LastErrorText.endsWith(QStringLiteral("\n\nSQL: ") + k.sqlTail)) << LastErrorText.toStdString();
    EXPECT_TRUE(TableExists(c, "A")) << k.routine;
    // A survived the failure, since nothing rolls back the statements already done. It must go
    // before the next run, whose first statement creates it again.
    ASSERT_TRUE(c->Execute(QStringLiteral("DROP TABLE [A]")).ok());

    // Three statements, the second failing: the third never runs.
    EXPECT_FALSE(k.run(s1 + QLatin1Char(';') + s2 + QLatin1Char(';') + s3)) << k.routine;
    // s3 is valid by itself, so a missing C can only mean that the run stopped at s2.
    EXPECT_FALSE(TableExists(c, "C")) << k.routine;
    ASSERT_TRUE(c->Execute(QStringLiteral("DROP TABLE [A]")).ok());

    // All succeed.
    EXPECT_TRUE(k.run(s1 + QLatin1Char(';') + s3)) << k.routine << ": " << LastErrorText.toStdString();
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_TRUE(TableExists(c, "A") && TableExists(c, "C")) << k.routine;
    ASSERT_TRUE(c->Execute(QStringLiteral("DROP TABLE [A]")).ok());
    ASSERT_TRUE(c->Execute(QStringLiteral("DROP TABLE [C]")).ok());
  }
  svCloseDB(c);
}

TEST_F(StatementExec, ExecSqlLogsEachStatementUnlessItNamesABookkeepingTable) {
  auto c = Open();
  ASSERT_TRUE(c);
  {
    LogCapture log;
    // A successful statement leaves exactly three lines: the call, the translated text and the
    // count.
    ASSERT_TRUE(svExecSQL(c, QStringLiteral("INSERT INTO [T] VALUES (3, 'z')")));
    EXPECT_EQ(log.SqlLines(), (QStringList{QStringLiteral("svExecSQL(adAsyncExecute=0 SQL: INSERT INTO [T] VALUES (3, 'z'))"),
                                           QStringLiteral("  Translated SQL: INSERT INTO [T] VALUES (3, 'z')"),
                                           QStringLiteral("  Records Affected: 1")}));
  }
  {
    LogCapture log;
    // The third argument turns up in the log as option 16 instead of 0. Two rows go: (2,'y') from
    // Open() and (3,'z') from the block above.
    ASSERT_TRUE(svExecSQL(c, QStringLiteral("DELETE FROM [T] WHERE [a] > 1"), true));
    EXPECT_EQ(log.SqlLines().value(0), QStringLiteral("svExecSQL(adAsyncExecute=16 SQL: DELETE FROM [T] WHERE [a] > 1)"));
    EXPECT_EQ(log.SqlLines().value(2), QStringLiteral("  Records Affected: 2"));
  }
  {
    LogCapture log;
    // The table name keeps the statement out of SQL.log, yet it still runs and still enters the
    // history, which does not use that filter.
    const QString sql = QStringLiteral("CREATE TABLE [TallomirViews] ([v] TEXT(10))");
    ASSERT_TRUE(svExecSQL(c, sql));
    EXPECT_TRUE(log.SqlLines().isEmpty()) << log.SqlLines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(TableExists(c, "TallomirViews"));
    EXPECT_TRUE(SQLHistoryText().contains(sql));
  }
  {
    LogCapture log;
    EXPECT_FALSE(svExecSQL(c, QStringLiteral("INSERT INTO [Nope] VALUES (1)")));
    const QStringList lines = log.SqlLines();
    // After a failure there is just the call line and the error line, without the translated text
    // or a count. The error line ends with the number in brackets, and its line feeds are written
    // as <lf>.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("svExecSQL: ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("<lf><lf>SQL: INSERT INTO [Nope] VALUES (1) (") + QString::number(LastErrorNumber) +
                                  QLatin1Char(')')))
        << lines[1].toStdString();
    EXPECT_TRUE(log.Trace().contains(QStringLiteral("svExecSQL: ")));
  }
  svCloseDB(c);
}

TEST_F(StatementExec, SingleValuesNullsAndMissingRows) {
  auto c = Open();
  ASSERT_TRUE(c);
  struct Case {
    const char* sql;
    Variant value;
    long number;  // expected LastErrorNumber; 1 = any non-zero
  };
  // The value alone does not tell success from failure: -1 comes back both for no row and for a
  // missing table, and a query could yield -1 too, so callers must look at LastErrorNumber. A Null
  // from Max over the empty table is a proper result with number 0.
  const Case cases[] = {
      {"SELECT Count(*) FROM [T]", Variant(2), 0},
      {"SELECT [b] FROM [T] ORDER BY [a]", Variant(QStringLiteral("x")), 0},
      {"SELECT Max([a]) FROM [E]", Variant::Null(), 0},
      {"SELECT [a] FROM [T] WHERE [a] = 99", Variant(-1), ado::err::kNoCurrentRecord},
      {"SELECT [a] FROM [Missing]", Variant(-1), 1},
  };
  for (const Case& k : cases) {
    // A stale number is planted so that the cases expecting 0 prove that success clears it.
    LastErrorNumber = 42;
    const Variant v = svExecSQLValue(c, QString::fromUtf8(k.sql));
    if (k.value.IsNull())
      EXPECT_TRUE(v.IsNull()) << k.sql;
    else
      EXPECT_EQ(v.ToString(), k.value.ToString()) << k.sql;
    if (k.number == 1)
      EXPECT_NE(LastErrorNumber, 0) << k.sql;
    else
      EXPECT_EQ(LastErrorNumber, k.number) << k.sql;
  }
  // Run again because the loop ended with the missing table, and the text checked here belongs to
  // the case without rows.
  svExecSQLValue(c, QStringLiteral("SELECT [a] FROM [T] WHERE [a] = 99"));
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svExecSQLValue: ")));
  EXPECT_TRUE(LastErrorText.endsWith(QStringLiteral("\n\nSQL: SELECT [a] FROM [T] WHERE [a] = 99")));

  {
    LogCapture log;
    EXPECT_EQ(svExecSQLValue(c, QStringLiteral("SELECT Count(*) FROM [T]")).ToLong(), 2);
    const QStringList lines = log.SqlLines();
    EXPECT_EQ(lines.value(0), QStringLiteral("svExecSQLValue(SELECT Count(*) FROM [T])"));
    EXPECT_EQ(lines.value(1), QStringLiteral("  Translated SQL: SELECT Count(*) FROM [T]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("svExecSQLValue Returned: 2")));
  }

  EXPECT_EQ(svRecordCount(c, QStringLiteral("T")), 2);
  EXPECT_EQ(svRecordCount(c, QStringLiteral("E")), 0);
  // -1 keeps a table that cannot be counted apart from an empty one, which gives 0.
  EXPECT_EQ(svRecordCount(c, QStringLiteral("Missing")), -1);
  svCloseDB(c);
}

TEST_F(StatementExec, JetLockLimitIsRaisedForOneStatementAndPutBack) {
  std::vector<QString> calls;
  g_propertyCalls = &calls;
  QString label = QStringLiteral("JET");
  // The label is captured by reference, so each Open() in the loop gets a back-end with the label
  // of the current case.
  UseJetBackEnd([&label] { return std::make_unique<RecordingBackEnd>(label); });
  const QString raised = QStringLiteral("set Max Locks Per File=20000");
  struct Case {
    const char* label;
    int setting;
    const char* sql;
    std::vector<QString> expected;
  };
  // With a setting of 20000 the routine reads the present 9500, sets 20000, runs the statement and
  // sets 9500 again. A zero or negative setting, or a label other than JET, must cause no traffic
  // at all.
  const Case cases[] = {
      {"JET", 20000, "INSERT INTO [T] VALUES (5, 'q')",
       {QStringLiteral("get Max Locks Per File=9500"), raised, QStringLiteral("set Max Locks Per File=9500")}},
      // Put back after a failure too.
      {"JET", 20000, "INSERT INTO [Nope] VALUES (5)",
       {QStringLiteral("get Max Locks Per File=9500"), raised, QStringLiteral("set Max Locks Per File=9500")}},
      {"JET", 0, "INSERT INTO [T] VALUES (6, 'q')", {}},
      {"JET", -3, "INSERT INTO [T] VALUES (7, 'q')", {}},
      {"MSSQL", 20000, "INSERT INTO [T] VALUES (8, 'q')", {}},
  };
  for (const Case& k : cases) {
    label = QString::fromUtf8(k.label);
    ASSERT_TRUE(WriteSetting(QStringLiteral("Settings"), QStringLiteral("MaxLocks"), Variant(k.setting)));
    // Open() creates T and E, which would fail on a file that already has them, so each case
    // starts from a new database.
    QFile::remove(path_);
    ASSERT_TRUE(ado::CreateSqliteDatabase(path_).ok());
    auto c = Open();
    ASSERT_TRUE(c);
    ASSERT_EQ(clsDBIConnections::o(c)->dbType, label);
    // Drops whatever was recorded while opening, so that just the traffic of the one statement is
    // compared.
    calls.clear();
    // The result is not checked because one case fails on purpose; what counts is the traffic.
    svExecCmdWE(c, QString::fromUtf8(k.sql));
    EXPECT_EQ(calls, k.expected) << k.label << " " << k.setting << " " << k.sql;
    // Read straight from the connection, so the check does not go through the recording back-end,
    // and it holds in the cases without traffic as well.
    EXPECT_EQ(c->Property(QStringLiteral("Jet OLEDB:Max Locks Per File")).ToDouble(), 9500.0);
    svCloseDB(c);
  }
  g_propertyCalls = nullptr;
}

TEST_F(StatementExec, CommandFormTellsTheWindowWhenComplete) {
  auto c = Open();
  ASSERT_TRUE(c);
  // A null window is allowed: the statement runs and nobody is told. Two rows from Open() and this
  // one make the 3 below.
  EXPECT_TRUE(svExecCmd0(c, QStringLiteral("INSERT INTO [T] VALUES (9, 'n')"), nullptr));
  EXPECT_EQ(svRecordCount(c, QStringLiteral("T")), 3);

  RecordingForm form;
  EXPECT_TRUE(svExecCmd0(c, QStringLiteral("DELETE FROM [T] WHERE [a] = 9"), &form));
  ASSERT_EQ(form.calls.size(), 1u);
  // The first text is left without a value, not sent as an empty string; just the second carries
  // the message.
  EXPECT_FALSE(form.calls[0].first.has_value());
  EXPECT_EQ(form.calls[0].second, std::optional<QString>(QStringLiteral("Complete.")));

  // A failed statement tells the window nothing.
  form.calls.clear();
  EXPECT_FALSE(svExecCmd0(c, QStringLiteral("DELETE FROM [Nope]"), &form));
  EXPECT_TRUE(form.calls.empty());

  // The callers' log line names the window; a window without a name, or none, writes no line.
  struct Case {
    const char* routine;
    bool (*run)(const std::shared_ptr<ado::Connection>&, const QString&, StatusForm*);
  };
  for (const Case& k : {Case{"svExecCmd", &svExecCmd}, Case{"svExecCmdWE", &svExecCmdWE}}) {
    // Sets the same value each time, so it can be run over and over for both routines and all
    // three kinds of window.
    const QString sql = QStringLiteral("UPDATE [T] SET [b] = 'u' WHERE [a] = 1");
    const QString line = QString::fromUtf8(k.routine) + QLatin1Char('(') + sql + QStringLiteral(",frmMain)");
    form.name = QStringLiteral("frmMain");
    {
      LogCapture log;
      EXPECT_TRUE(k.run(c, sql, &form));
      EXPECT_EQ(log.SqlLines().value(0), line);
    }
    form.name.reset();
    // The casts give both entries one type, without which the list could not be deduced.
    for (StatusForm* f : {static_cast<StatusForm*>(&form), static_cast<StatusForm*>(nullptr)}) {
      LogCapture log;
      EXPECT_TRUE(k.run(c, sql, f));
      // The bracket belongs to the prefix: it picks out the call line alone, and "svExecCmd(" does
      // not match a line of svExecCmdWE. Other lines may still be written.
      for (const QString& l : log.SqlLines()) EXPECT_FALSE(l.startsWith(QString::fromUtf8(k.routine) + QLatin1Char('('))) << l.toStdString();
    }
  }
  svCloseDB(c);
}

TEST_F(StatementExec, UnsupportedFeatureIsRetriedOnce) {
  auto c = OpenFakeExec();
  ASSERT_TRUE(c) << LastErrorText.toStdString();
  const QString retryLine = QStringLiteral("  Error 3251 - provider does not support feature. Retrying without adAsyncExecute...");
  for (const char* name : {"svExecCmd0", "svExecCmdWE0"}) {
    const QString routine = QString::fromLatin1(name);
    auto run = [&](const QString& s) { return routine == QLatin1String("svExecCmd0") ? svExecCmd0(c, s) : svExecCmdWE0(c, s); };
    {
      LogCapture log;
      // The first attempt uses up the refusal and gets 3251; the second runs and affects one
      // record. The retry leaves its mark in both logs, but the caller sees plain success with
      // LastErrorNumber 0.
      g_refusals = 1;
      EXPECT_TRUE(run(QStringLiteral("UPDATE x"))) << routine.toStdString();
      EXPECT_EQ(LastErrorNumber, 0);
      EXPECT_TRUE(log.SqlLines().contains(retryLine));
      EXPECT_TRUE(log.SqlLines().contains(QStringLiteral("  Records affected: 1")));
      EXPECT_TRUE(log.Trace().contains(routine + QStringLiteral(": Failed: Operation not supported retrying without adAsyncExecute...")));
    }
    {
      LogCapture log;
      // Both attempts are refused, and there is no third, so 3251 reaches the caller. The error
      // line of a failed retry is indented for both routines, unlike that of a first failure
      // below.
      g_refusals = 2;
      EXPECT_FALSE(run(QStringLiteral("UPDATE y"))) << routine.toStdString();
      EXPECT_EQ(LastErrorNumber, ado::err::kFeatureNotAvailable);
      EXPECT_EQ(LastErrorText, routine + QStringLiteral(": Operation not supported\n\nSQL: UPDATE y"));
      EXPECT_EQ(log.SqlLines().last(), QStringLiteral("  ") + routine + QStringLiteral(": Operation not supported<lf><lf>SQL: UPDATE y (3251)"));
    }
    {
      LogCapture log;
      // A syntax error is not 3251, so it is reported at once and no retry line appears.
      g_refusals = 0;
      EXPECT_FALSE(run(QStringLiteral("FAIL z")));
      EXPECT_FALSE(log.SqlLines().contains(retryLine));
      // A first-time failure is logged without indent by svExecCmd0, indented by svExecCmdWE0.
      const QString indent = routine == QLatin1String("svExecCmd0") ? QString() : QStringLiteral("  ");
      EXPECT_EQ(log.SqlLines().last(), indent + routine + QStringLiteral(": Syntax error<lf><lf>SQL: FAIL z (-2147217900)"));
    }
  }
  g_refusals = 0;
  svCloseDB(c);
}

TEST_F(StatementExec, UnregisteredConnectionsRunNothingAndSaySo) {
  // Opened directly and not through svOpenDB, so no back-end is registered for it, although the
  // connection itself works.
  auto loose = ado::Connection::Create();
  ASSERT_TRUE(loose->Open(path_).ok());
  EXPECT_FALSE(svExecSQL(loose, QStringLiteral("CREATE TABLE [X] ([a] LONG)")));
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svExecSQL: ")));
  EXPECT_FALSE(svExecCmdWE(loose, QStringLiteral("CREATE TABLE [X] ([a] LONG)")));
  EXPECT_FALSE(svExecCmd(loose, QStringLiteral("CREATE TABLE [X] ([a] LONG)")));
  // Failure gives the same -1 as a query without rows; the number kObjectNotSet tells them apart.
  EXPECT_EQ(svExecSQLValue(loose, QStringLiteral("SELECT 1")), Variant(-1));
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
  // Three routines were asked to create X on a working connection, so its absence shows that they
  // stopped before running anything.
  EXPECT_FALSE(TableExists(loose, "X"));
  EXPECT_FALSE(svExecSQL(nullptr, QStringLiteral("SELECT 1")));
}
