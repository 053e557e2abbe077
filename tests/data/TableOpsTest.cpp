#include "data/table/TableOps.h"

#include "data/ado/AdoTypes.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterfaceJET.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTypes.h"
#include "data/ado/StatementPoll.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace tl;

namespace {

// The status line of a copy at row `row` (of `total` when known), its counts in the session's form.
QString RowLine(long long row, long long total = -1) {
  return QStringLiteral("lower:Processing Row ") + PersonNumber(row, 0) +
         (total >= 0 ? QStringLiteral(" of ") + PersonNumber(total, 0) : QString());
}

// Remembers what the table routines ask of the audit trail.
class RecordingAuditTrail : public clsAuditTrail {
 public:
  QStringList removed;
  QStringList derived;  // "new|parent1|parent2|template"
  void RemoveTable(const QString& Table) override { removed << Table; }
  void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2,
                          const QString& Template, const Variant&, const Variant&, const Variant&) override {
    derived << newTable + QLatin1Char('|') + parent1 + QLatin1Char('|') + parent2 + QLatin1Char('|') + Template;
  }
};

// A working database opened and registered as the program opens it, with recording message,
// status and audit-trail stand-ins.
class TableOps : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = OpenNew(QStringLiteral("work"));
    ASSERT_TRUE(conn_);
    previousSink_ = SetMessageSink(&messages_);
    previousStatus_ = SetStatusSink(&status_);
    audit_ = std::make_shared<RecordingAuditTrail>();
    oAuditTrail = audit_;
  }
  void TearDown() override {
    oAuditTrail.reset();
    bTestSetRunning = false;
    SetTestSetRelayHooks({});
    SetStatusSink(previousStatus_);
    SetMessageSink(previousSink_);
    for (auto& c : extra_) svCloseDB(c);
    svCloseDB(conn_);
  }

  std::shared_ptr<ado::Connection> OpenNew(const QString& name) {
    const QString path = tltest::FreshDir(name) + QLatin1Char('/') + name + QStringLiteral(".db");
    EXPECT_TRUE(ado::CreateSqliteDatabase(path).ok());
    return svOpenDB(path);
  }

  void Exec(const QString& sql, const std::shared_ptr<ado::Connection>& c = nullptr) {
    ASSERT_TRUE(svExecSQL(c ? c : conn_, sql)) << LastErrorText.toStdString();
  }

  // Fills [Name] with rows 1..n of one integer column.
  void MakeNumbers(const QString& name, int n) {
    Exec(QStringLiteral("CREATE TABLE [%1] ([N] LONG, [Label] TEXT(20))").arg(name));
    if (n <= 0) return;
    sqlite3* db = ado::SqliteHandle(*conn_);
    ASSERT_TRUE(db);
    const QByteArray sql = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < %1) "
                                          "INSERT INTO \"%2\" SELECT x, 'row ' || x FROM c")
                               .arg(n)
                               .arg(name)
                               .toUtf8();
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  }

  Variant Value(const QString& sql, const std::shared_ptr<ado::Connection>& c = nullptr) {
    return svExecSQLValue(c ? c : conn_, sql);
  }

  std::shared_ptr<ado::Connection> conn_;
  std::vector<std::shared_ptr<ado::Connection>> extra_;
  RecordingMessageSink messages_;
  RecordingStatusSink status_;
  std::shared_ptr<RecordingAuditTrail> audit_;
  MessageSink* previousSink_ = nullptr;
  StatusSink* previousStatus_ = nullptr;
};

TEST_F(TableOps, CopyKeepsNumbersNumericAndLongTextsWhole) {
  Exec("CREATE TABLE [Src] ([Id] LONG, [Amt] CURRENCY, [B] BYTE, [Big] BIGINT, [S] SHORT, [D] DECIMAL(18,4), "
       "[Memo] MEMO, [Wide] VARCHAR(1000), [Name] TEXT(40), [Flag] YESNO, [Dt] DATETIME, [R] DOUBLE)");
  const QString longText = QString(900, QLatin1Char('x')) + QStringLiteral("end");
  sqlite3* db = ado::SqliteHandle(*conn_);
  ASSERT_TRUE(db);
  const QByteArray ins = QStringLiteral("INSERT INTO Src VALUES (1, 12.3456, 200, 50000000000, -300, 1234.5678, '%1', "
                                        "'%1', 'it''s', -1, 45356.5, 0.125), "
                                        "(2, -0.5, 0, -2, 7, 0.0001, NULL, NULL, NULL, 0, NULL, NULL)")
                             .arg(longText)
                             .toUtf8();
  ASSERT_EQ(sqlite3_exec(db, ins.constData(), nullptr, nullptr, nullptr), SQLITE_OK);

  auto rs = svOpenRs(conn_, "SELECT * FROM [Src] ORDER BY [Id]", "ReadOnly");
  ASSERT_TRUE(rs);
  ASSERT_TRUE(svRsToTable(conn_, rs, "Dst"));
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_TRUE(rs->IsEOF());  // the source is left at its end
  svCloseRS(rs);

  ado::CatalogTable t;
  ASSERT_TRUE(conn_->Table("Dst", t).ok());
  ASSERT_EQ(t.columns.size(), 12u);
  for (int i : {0, 1, 2, 3, 4, 5, 11}) EXPECT_TRUE(IsNumberAdoType(t.columns[i].type)) << t.columns[i].name.toStdString();
  EXPECT_EQ(t.columns[1].type, adCurrency);
  EXPECT_TRUE(IsLongTextAdoType(t.columns[6].type));
  EXPECT_TRUE(IsLongTextAdoType(t.columns[7].type));  // wider than 255: long text, not cut
  EXPECT_EQ(t.columns[8].type, adVarWChar);
  EXPECT_EQ(t.columns[8].definedSize, 40);
  EXPECT_EQ(t.columns[9].type, adBoolean);
  EXPECT_TRUE(IsDateAdoType(t.columns[10].type));

  auto out = svOpenRs(conn_, "SELECT * FROM [Dst] ORDER BY [Id]", "ReadOnly");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Value(1).Type(), VarType::Currency);
  EXPECT_DOUBLE_EQ(out->Value(1).ToDouble(), 12.3456);
  EXPECT_TRUE(out->Value(2).IsNumber());
  EXPECT_EQ(out->Value(2).ToLong(), 200);
  EXPECT_TRUE(out->Value(3).IsNumber());
  EXPECT_EQ(out->Value(3).ToLongLong(), 50000000000LL);  // beyond 32 bits, intact
  EXPECT_EQ(out->Value(4).ToLong(), -300);
  EXPECT_TRUE(out->Value(5).IsNumber());
  EXPECT_DOUBLE_EQ(out->Value(5).ToDouble(), 1234.5678);
  EXPECT_EQ(out->Value(6).ToString(), longText);
  EXPECT_EQ(out->Value(7).ToString(), longText);
  EXPECT_EQ(out->Value(8).ToString(), "it's");
  EXPECT_TRUE(out->Value(9).ToBool());
  EXPECT_DOUBLE_EQ(out->Value(10).OleValue(), 45356.5);
  ASSERT_TRUE(out->MoveNext().ok());
  EXPECT_TRUE(out->Value(6).IsNull());  // Nulls stay Null
  EXPECT_DOUBLE_EQ(out->Value(5).ToDouble(), 0.0001);
  svCloseRS(out);

  // Sums in SQL work on the copy, as they only do on numbers.
  EXPECT_DOUBLE_EQ(Value("SELECT Sum([Amt]) FROM [Dst]").ToDouble(), 11.8456);
  EXPECT_EQ(Value("SELECT Sum([Big]) FROM [Dst]").ToLongLong(), 49999999998LL);
}

TEST_F(TableOps, CopyInBatchesReportsProgressAndHidesItsOwnStatus) {
  MakeNumbers("Src", 2500);
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  ASSERT_TRUE(rs);
  ASSERT_TRUE(svRsToTable(conn_, rs, "Dst"));
  svCloseRS(rs);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Dst]").ToLong(), 2500);
  EXPECT_EQ(Value("SELECT Sum([N]) FROM [Dst]").ToLongLong(), 2500LL * 2501 / 2);

  EXPECT_TRUE(status_.calls.contains("upper:Saving Table Dst..."));
  // The counts in the session's form ("1,000" in English, "1.000" in German).
  EXPECT_TRUE(status_.calls.contains(RowLine(1000, 2500))) << status_.calls.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(status_.calls.contains(RowLine(2000, 2500)));
  EXPECT_FALSE(status_.calls.contains(RowLine(3000, 2500)));
  EXPECT_TRUE(status_.calls.contains("progress:40"));
  EXPECT_TRUE(status_.calls.contains("progress:80"));
  EXPECT_EQ(status_.lower, "Processing Complete");
  EXPECT_EQ(status_.progress, 100);
  EXPECT_FALSE(status_.shown);  // it was hidden before, so the copy hides it again
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(TableOps, RepeatedCopiesOnOneConnectionCopyEveryRow) {
  MakeNumbers("Src", 2500);
  // The first source stays open while the later copies run, as a caller's recordset may.
  auto first = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  ASSERT_TRUE(first);
  ASSERT_TRUE(svRsToTable(conn_, first, "Copy1"));
  for (const char* name : {"Copy2", "Copy3"}) {
    auto rs = svOpenRs(conn_, "SELECT * FROM [Src] ORDER BY [N] DESC", "ReadOnly");
    ASSERT_TRUE(rs);
    EXPECT_TRUE(svRsToTable(conn_, rs, name)) << LastErrorText.toStdString();
    EXPECT_EQ(LastErrorNumber, 0) << name;
    svCloseRS(rs);
  }
  svCloseRS(first);
  for (const char* name : {"Copy1", "Copy2", "Copy3"})
    EXPECT_EQ(Value(QStringLiteral("SELECT Count(*) FROM [%1]").arg(name)).ToLong(), 2500) << name;
  EXPECT_EQ(Value("SELECT Sum([N]) FROM [Copy3]").ToLongLong(), 2500LL * 2501 / 2);
}

TEST_F(TableOps, RowsTheProviderRefusesFailTheCopyWithItsMessage) {
  MakeNumbers("Src", 2500);
  auto other = OpenNew(QStringLiteral("other"));
  extra_.push_back(other);
  // Row 1500 cannot be converted: within one database the engine's copy stops on it; into
  // another database the row-by-row copy does.
  for (const auto& dst : {conn_, other}) {
    auto rs = svOpenRs(conn_, "SELECT [N], CInt(IIf([N] = 1500, 'x', [N])) AS V FROM [Src]", "ReadOnly");
    ASSERT_TRUE(rs);
    status_.calls.clear();
    EXPECT_FALSE(svRsToTable(dst, rs, "Dst"));
    EXPECT_NE(LastErrorNumber, 0);
    EXPECT_TRUE(LastErrorText.startsWith("svRsToTable: ")) << LastErrorText.toStdString();
    EXPECT_TRUE(LastErrorText.contains("Type mismatch")) << LastErrorText.toStdString();
    EXPECT_FALSE(status_.calls.contains("lower:Processing Complete"));
    EXPECT_FALSE(svTableExists(dst, "Dst"));  // no half table left behind
    svCloseRS(rs);
  }
}

TEST_F(TableOps, CopyLeavesACallersStatusWindowUp) {
  MakeNumbers("Src", 10);
  ShowStatus(QStringLiteral("Caller's work"));
  ASSERT_TRUE(StatusVisible());
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  ASSERT_TRUE(svRsToTable(conn_, rs, "Dst"));
  svCloseRS(rs);
  EXPECT_TRUE(status_.shown);
  EXPECT_TRUE(StatusVisible());
}

TEST_F(TableOps, CancelledCopyKeepsTheRowsSoFarAndSaysSo) {
  MakeNumbers("Src", 2500);
  status_.cancelAtPoll = 1;  // the first poll, after the first batch of 999 rows
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src] ORDER BY [N]", "ReadOnly");
  ASSERT_TRUE(rs);
  EXPECT_TRUE(svRsToTable(conn_, rs, "Dst"));
  EXPECT_EQ(LastErrorNumber, ado::err::kCancelled);
  EXPECT_TRUE(LastErrorText.startsWith("svRsToTable: ")) << LastErrorText.toStdString();
  EXPECT_EQ(status_.lower, "Processing Cancelled");
  EXPECT_FALSE(rs->IsEOF());  // the source stays where the cancel stopped it
  svCloseRS(rs);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Dst]").ToLong(), 999);
  EXPECT_EQ(Value("SELECT Max([N]) FROM [Dst]").ToLong(), 999);
}

TEST_F(TableOps, ACancelledCopyOfASortedSourceKeepsItsFirstRows) {
  // The rows are stored 1 to 2500 and read from the top down: what stays are the first rows of
  // the order read, not the first rows stored.
  MakeNumbers("Src", 2500);
  status_.cancelAtPoll = 1;
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src] ORDER BY [N] DESC", "ReadOnly");
  ASSERT_TRUE(rs);
  EXPECT_TRUE(svRsToTable(conn_, rs, "Dst"));
  EXPECT_EQ(LastErrorNumber, ado::err::kCancelled);
  svCloseRS(rs);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Dst]").ToLong(), 999);
  EXPECT_EQ(Value("SELECT Min([N]) FROM [Dst]").ToLong(), 1502);
  EXPECT_EQ(Value("SELECT Max([N]) FROM [Dst]").ToLong(), 2500);
}

TEST_F(TableOps, EmptySourceGivesAnEmptyTable) {
  MakeNumbers("Src", 0);
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  ASSERT_TRUE(rs);
  EXPECT_TRUE(svRsToTable(conn_, rs, "Dst"));
  svCloseRS(rs);
  EXPECT_TRUE(svTableExists(conn_, "Dst"));
  EXPECT_EQ(Value("SELECT Count(*) FROM [Dst]").ToLong(), 0);
}

TEST_F(TableOps, CopyOntoAnExistingNameFailsWithAMessageAndTouchesNothing) {
  MakeNumbers("Src", 5);
  MakeNumbers("Dst", 3);
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  EXPECT_FALSE(svRsToTable(conn_, rs, "Dst"));
  svCloseRS(rs);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_FALSE(messages_.calls[0].prompt.isEmpty());
  EXPECT_EQ(Value("SELECT Count(*) FROM [Dst]").ToLong(), 3);
  EXPECT_TRUE(status_.calls.isEmpty());  // no status shown for a table never created
}

TEST_F(TableOps, CopyWithoutASourceReportsTheLastError) {
  EXPECT_FALSE(svRsToTable(conn_, nullptr, "Dst"));
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
  EXPECT_TRUE(LastErrorText.startsWith("svRsToTable: "));
  EXPECT_FALSE(svTableExists(conn_, "Dst"));
}

TEST_F(TableOps, CopyDuringATestSetReportsToTheTestSetDisplays) {
  MakeNumbers("Src", 1500);
  QStringList relayed;
  TestSetRelayHooks hooks;
  hooks.status = [&](const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) {
    relayed << QStringLiteral("status:%1|%2|%3").arg(m1.value_or("-"), m2.value_or("-")).arg(pc);
  };
  hooks.progress = [&](int pc) { relayed << QStringLiteral("progress:%1").arg(pc); };
  SetTestSetRelayHooks(hooks);
  bTestSetRunning = true;
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  ASSERT_TRUE(svRsToTable(conn_, rs, "Dst"));
  svCloseRS(rs);
  // The closing "Complete." is the status window's own relay when the copy hides it.
  EXPECT_EQ(relayed, (QStringList{"status:-|Saving Table...|-1", "progress:-1", "progress:-1", "progress:100",
                                  "status:-|Complete.|-1", "progress:100"}));
  EXPECT_FALSE(status_.shown);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Dst]").ToLong(), 1500);
}

TEST_F(TableOps, CopyTableToAnotherConnectionUsesAFreeName) {
  MakeNumbers("Orders", 1200);
  auto dst = OpenNew(QStringLiteral("dst"));
  extra_.push_back(dst);
  Exec("CREATE TABLE [Orders] ([X] LONG)", dst);
  EXPECT_TRUE(svCopyTableToConnection(conn_, "Orders", dst, "Orders"));
  EXPECT_EQ(Value("SELECT Count(*) FROM [Orders(1)]", dst).ToLong(), 1200);
  EXPECT_FALSE(svCopyTableToConnection(conn_, "Missing", dst, "Missing"));
  EXPECT_FALSE(svTableExists(dst, "Missing"));
}

// Into another working database the engine copies too (the target attached for the statement),
// with progress, a cancel that keeps the rows so far, and the row-by-row copy as the fallback
// while another statement of the source is still running.
TEST_F(TableOps, CopiesIntoAnotherDatabaseKeepEveryRowProgressAndCancel) {
  MakeNumbers("Src", 2500);
  auto dst = OpenNew(QStringLiteral("dst"));
  extra_.push_back(dst);
  Exec("CREATE TABLE [Src] ([Other] TEXT(5))", dst);  // a same-named table there is not read
  auto rs = svOpenRs(conn_, "SELECT * FROM [Src] ORDER BY [N] DESC", "ReadOnly");
  ASSERT_TRUE(rs);
  ASSERT_TRUE(svRsToTable(dst, rs, "Copy1")) << LastErrorText.toStdString();
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_TRUE(rs->IsEOF());
  svCloseRS(rs);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Copy1]", dst).ToLong(), 2500);
  EXPECT_EQ(Value("SELECT Sum([N]) FROM [Copy1]", dst).ToLongLong(), 2500LL * 2501 / 2);
  EXPECT_EQ(Value("SELECT [Label] FROM [Copy1] WHERE [N] = 7", dst).ToString(), "row 7");
  EXPECT_TRUE(status_.calls.contains(RowLine(1000)));
  EXPECT_EQ(status_.lower, "Processing Complete");
  // The source connection is left as it was: nothing attached, its own tables first.
  EXPECT_EQ(Value("SELECT Count(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp')").ToLong(), 0);
  EXPECT_FALSE(svTableExists(conn_, "Copy1"));

  // A query (not a whole table, which the engine copies as stored in one statement; see below).
  status_.cancelAtPoll = 1;
  rs = svOpenRs(conn_, "SELECT * FROM [Src] WHERE [N] > 0", "ReadOnly");
  EXPECT_TRUE(svRsToTable(dst, rs, "Copy2"));
  EXPECT_EQ(LastErrorNumber, ado::err::kCancelled);
  EXPECT_FALSE(rs->IsEOF());
  svCloseRS(rs);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Copy2]", dst).ToLong(), 999);

  status_.cancelAtPoll = 0;
  auto busy = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  rs = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  ASSERT_TRUE(busy && rs);
  EXPECT_FALSE(rs->CanCopyRowsWithin(*dst));
  EXPECT_TRUE(svRsToTable(dst, rs, "Copy3"));
  svCloseRS(rs);
  svCloseRS(busy);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Copy3]", dst).ToLong(), 2500);
}

// A whole table goes into another working database with its own definition (types, NOT NULL,
// defaults, collations, CHECKs, the key, WITHOUT ROWID), made and filled in one statement that
// moves each stored record as it is: SQLite's transfer runs a handful of steps per row, where a
// copy that reads the values takes one per column more. The rows arrive unchanged.
TEST_F(TableOps, WholeTableIntoAnotherDatabaseKeepsItsDefinitionAndMovesRecordsAsStored) {
  struct Case {
    const char* create;  // run on the raw connection
    const char* name;    // as the program names it
  } cases[] = {
      {"CREATE TABLE \"Jet\" (\"ID\" INTEGER, \"Name\" VARCHAR(30) COLLATE NOCASE, \"Amount\" CURRENCY, \"When\" DATETIME, "
       "\"Flag\" BIT)",
       "Jet"},
      {"CREATE TABLE \"Quo\"\"ted\" (k INTEGER PRIMARY KEY, a TEXT NOT NULL DEFAULT 'x' COLLATE NOCASE, b REAL CHECK (b >= 0), "
       "c BLOB, d NUMERIC DEFAULT 0)",
       "Quo\"ted"},
      {"CREATE TABLE [Br Name]([x] INT, y TEXT, z, w, v)", "Br Name"},
      {"CREATE TABLE plain(x,y,z,w,v)", "plain"},
      {"CREATE TABLE wr (k TEXT PRIMARY KEY, a, b, c, d) WITHOUT ROWID", "wr"},
  };
  constexpr int kRows = 3000;
  auto dst = OpenNew(QStringLiteral("dst"));
  extra_.push_back(dst);
  sqlite3* src = ado::SqliteHandle(*conn_);
  struct Steps {
    long long copy = -1;
  } steps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    ASSERT_EQ(sqlite3_exec(src, c.create, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(src);
    const QString name = QString::fromUtf8(c.name);
    const QString quoted = QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    // Every column of the kind its declaration asks for; keys with gaps (every third number).
    const QByteArray fill = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < %1) "
                                           "INSERT INTO %2 SELECT x * 3, 'row ' || x, x / 4.0, CASE WHEN x %% 7 THEN x ELSE NULL END, "
                                           "x %% 2 FROM c")
                                .arg(kRows)
                                .arg(quoted)
                                .toUtf8()
                                .replace("%%", "%");
    ASSERT_EQ(sqlite3_exec(src, fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(src);
    steps.copy = -1;
    sqlite3_trace_v2(
        src, SQLITE_TRACE_PROFILE,
        [](unsigned, void* ctx, void* p, void*) {
          auto* stmt = static_cast<sqlite3_stmt*>(p);
          if (QByteArray(sqlite3_sql(stmt)).startsWith("INSERT INTO tl_copy_target."))
            static_cast<Steps*>(ctx)->copy = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
          return 0;
        },
        &steps);
    auto rs = svOpenRs(conn_, QStringLiteral("SELECT * FROM [%1]").arg(name), "ReadOnly");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(svRsToTable(dst, rs, "Copy")) << LastErrorText.toStdString();
    sqlite3_trace_v2(src, 0, nullptr, nullptr);
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_TRUE(rs->IsEOF());
    svCloseRS(rs);
    EXPECT_EQ(status_.lower, "Processing Complete");
    // Far fewer steps than the five columns' reads alone would take.
    EXPECT_GT(steps.copy, 0);
    EXPECT_LT(steps.copy, 6LL * kRows);
    // The same definition under the new name (the work name is gone).
    const QString srcSql =
        Value(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(QString(name).replace('\'', "''"))).ToString();
    const QString dstSql = Value("SELECT sql FROM sqlite_schema WHERE type = 'table'", dst).ToString();
    EXPECT_EQ(dstSql.mid(dstSql.indexOf('(')), srcSql.mid(srcSql.indexOf('('))) << dstSql.toStdString();
    EXPECT_EQ(Value("SELECT Count(*) FROM sqlite_schema WHERE type = 'table'", dst).ToLong(), 1);
    // Every row as it was, keys and stored types included.
    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open(sqlite3_db_filename(ado::SqliteHandle(*dst), "main"), &check), SQLITE_OK);
    const QByteArray attach = QByteArray("ATTACH '") + sqlite3_db_filename(src, "main") + "' AS s";
    ASSERT_EQ(sqlite3_exec(check, attach.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(check);
    const QString key = QString::fromUtf8(c.name) == QLatin1String("wr") ? QStringLiteral("k") : QStringLiteral("rowid");
    const QByteArray differ = QStringLiteral("SELECT (SELECT Count(*) FROM (SELECT %1, * FROM s.%2 EXCEPT SELECT %1, * FROM \"Copy\")) + "
                                             "abs((SELECT Count(*) FROM \"Copy\") - %3)")
                                  .arg(key, quoted)
                                  .arg(kRows)
                                  .toUtf8();
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(check, differ.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(check);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), 0);
    sqlite3_finalize(st);
    sqlite3_close(check);
    Exec("DROP TABLE [Copy]", dst);
  }
  // Nothing stays attached to the source's connection.
  EXPECT_EQ(Value("SELECT Count(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp')").ToLong(), 0);
}

// A Cancel during the one statement stops it and keeps nothing: no table, no work table, the
// target under its log again and whole.
TEST_F(TableOps, WholeTableIntoAnotherDatabaseCancelledKeepsNothing) {
  // The poll is first asked about 100 ms into the statement, which moves whole records and calls
  // nothing of ours per row but the update hook: until the poll has been asked, the hook waits a
  // millisecond every 100 rows, so that the copy of 200,000 rows lasts two seconds at the least,
  // far past the poll, however fast the machine.
  MakeNumbers("Src", 200000);
  auto dst = OpenNew(QStringLiteral("dst"));
  extra_.push_back(dst);
  Exec("CREATE TABLE [Kept] ([X] LONG)", dst);
  Exec("INSERT INTO [Kept] VALUES (7)", dst);
  struct Slowed {
    bool asked = false;
    long long rows = 0;
  } slowed;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn_, "SELECT * FROM [Src]", "ReadOnly");
  ASSERT_TRUE(rs);
  sqlite3* src = ado::SqliteHandle(*conn_);
  sqlite3_update_hook(
      src,
      [](void* p, int, const char*, const char*, sqlite3_int64) {
        auto* s = static_cast<Slowed*>(p);
        if (++s->rows % 100 == 0 && !s->asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      &slowed);
  int polls = 0;
  const ado::StatementPollFn previous = ado::SetStatementPoll([&] {
    slowed.asked = true;
    return ++polls >= 1;
  });
  EXPECT_FALSE(svRsToTable(dst, rs, "Copy"));
  sqlite3_update_hook(src, nullptr, nullptr);
  EXPECT_GT(slowed.rows, 0);  // the statement was slowed as it moved the rows
  ado::SetStatementPoll(previous);
  EXPECT_EQ(LastErrorNumber, ado::err::kCancelled) << LastErrorText.toStdString();
  EXPECT_EQ(LastErrorText, "svRsToTable: Operation cancelled; nothing of [Copy] is kept.");
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(status_.lower, "Processing Cancelled");
  svCloseRS(rs);
  EXPECT_EQ(Value("SELECT group_concat(name) FROM sqlite_schema", dst).ToString(), "Kept");
  EXPECT_EQ(Value("SELECT Sum([X]) FROM [Kept]", dst).ToLong(), 7);
  auto pragma = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    QByteArray out;
    if (sqlite3_prepare_v2(ado::SqliteHandle(*dst), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  };
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Value("SELECT Count(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp')").ToLong(), 0);
  // The source and the target work on.
  rs = svOpenRs(conn_, "SELECT * FROM [Src] WHERE [N] <= 10", "ReadOnly");
  ASSERT_TRUE(svRsToTable(dst, rs, "Ten"));
  svCloseRS(rs);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Ten]", dst).ToLong(), Value("SELECT Count(*) FROM [Src] WHERE [N] <= 10").ToLong());
}

// The count a copy's progress shows never costs a second run of a sorted or grouped source;
// a whole table is counted from the table.
TEST_F(TableOps, ProgressCountsNeverRunTheSourceTwice) {
  MakeNumbers("Src", 2500);
  auto other = OpenNew(QStringLiteral("other"));
  extra_.push_back(other);
  struct Trace {
    QStringList statements;
  } trace;
  sqlite3_trace_v2(
      ado::SqliteHandle(*conn_), SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void* p, void*) {
        static_cast<Trace*>(ctx)->statements << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
        return 0;
      },
      &trace);
  for (const auto& [sql, text] : {std::pair<const char*, QString>{"SELECT [N], [Label] FROM [Src] ORDER BY [Label]",
                                                                   RowLine(2000)},
                                  {"SELECT [N] Mod 3 AS K, Count(*) AS C FROM [Src] GROUP BY [N] Mod 3", QString()},
                                  {"SELECT * FROM [Src]", RowLine(2000, 2500)}}) {
    SCOPED_TRACE(sql);
    for (const auto& dst : {conn_, other}) {
      status_.calls.clear();
      trace.statements.clear();
      // The table goes first: the engine refuses to drop one while a statement reads.
      svDropTable(dst, "Dst", false);
      ASSERT_FALSE(svTableExists(dst, "Dst")) << LastErrorText.toStdString();
      auto rs = svOpenRs(conn_, sql, "ReadOnly");
      ASSERT_TRUE(rs);
      ASSERT_TRUE(svRsToTable(dst, rs, "Dst")) << LastErrorText.toStdString();
      svCloseRS(rs);
      for (const QString& s : trace.statements) EXPECT_FALSE(s.contains("count(*) FROM (")) << s.toStdString();
      // A whole table into another database is moved as stored, in one statement that counts
      // nothing (WholeTableIntoAnotherDatabase...).
      const bool movedAsStored = dst == other && QString::fromUtf8(sql) == QLatin1String("SELECT * FROM [Src]");
      if (movedAsStored) {
        for (const QString& s : trace.statements) EXPECT_FALSE(s.startsWith("SELECT count(*) FROM \"Src\"")) << s.toStdString();
        EXPECT_EQ(status_.lower, "Processing Complete");
      } else if (!text.isEmpty()) {
        EXPECT_TRUE(status_.calls.contains(text)) << status_.calls.join('|').toStdString();
      }
    }
  }
  sqlite3_trace_v2(ado::SqliteHandle(*conn_), 0, nullptr, nullptr);
}

TEST_F(TableOps, SelectIntoAndRename) {
  MakeNumbers("Orders", 4);
  svSelectInto(conn_, "Orders", "Orders Copy");
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_EQ(Value("SELECT Count(*) FROM [Orders Copy]").ToLong(), 4);
  svSelectInto(conn_, "Nowhere", "Other");
  EXPECT_NE(LastErrorNumber, 0);

  EXPECT_TRUE(svRenameTable(conn_, "Orders Copy", "Renamed"));
  EXPECT_TRUE(svTableExists(conn_, "Renamed"));
  EXPECT_FALSE(svTableExists(conn_, "Orders Copy"));
  EXPECT_FALSE(svRenameTable(conn_, "Nowhere", "Else"));
  EXPECT_NE(LastErrorNumber, 0);
}

TEST_F(TableOps, DropTable) {
  // Brackets or not, the same table goes; the audit trail hears the bare name.
  for (const char* given : {"[My Table]", "My Table"}) {
    SCOPED_TRACE(given);
    MakeNumbers("My Table", 1);
    audit_->removed.clear();
    EXPECT_TRUE(svDropTable(conn_, given, true));
    EXPECT_FALSE(svTableExists(conn_, "My Table"));
    EXPECT_EQ(audit_->removed, QStringList{"My Table"});
  }
  // A missing table is no failure and still leaves the audit trail.
  audit_->removed.clear();
  EXPECT_TRUE(svDropTable(conn_, "Ghost", true));
  EXPECT_EQ(audit_->removed, QStringList{"Ghost"});
  EXPECT_TRUE(svDropTable(conn_, "Ghost", false));
  EXPECT_EQ(audit_->removed.size(), 1);
  // Without an audit trail object the call is skipped.
  oAuditTrail.reset();
  EXPECT_TRUE(svDropTable(conn_, "Ghost", true));
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(TableOps, FailedDropIsShownAndSparesTheAuditTrail) {
  MakeNumbers("Base", 1);
  Exec("CREATE VIEW [Seen] AS SELECT * FROM [Base]");
  EXPECT_FALSE(svDropTable(conn_, "Seen", true));  // DROP TABLE on a view fails
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  EXPECT_TRUE(audit_->removed.isEmpty());
}

TEST_F(TableOps, CreateDatabaseFailureIsShown) {
  // Working databases are files: the statement has no meaning here and must say so.
  EXPECT_FALSE(svCreateDatabase(conn_, "Other"));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
}

TEST_F(TableOps, ExistenceTests) {
  MakeNumbers("Orders", 1);
  Exec("CREATE VIEW [Order View] AS SELECT * FROM [Orders]");
  EXPECT_TRUE(svTableExists(conn_, "Orders"));
  EXPECT_TRUE(svTableExists(conn_, "[orders]"));
  EXPECT_TRUE(svTableExists(conn_, "Order View"));
  EXPECT_FALSE(svTableExists(conn_, "Order"));
  EXPECT_FALSE(svTableExists(nullptr, "Orders"));

  EXPECT_TRUE(svColumnExists(conn_, "Orders", "Label"));
  EXPECT_TRUE(svColumnExists(conn_, "orders", "label"));
  EXPECT_FALSE(svColumnExists(conn_, "Orders", "Lab"));
  EXPECT_FALSE(svColumnExists(conn_, "Nowhere", "Label"));
}

TEST_F(TableOps, SystemTables) {
  for (const char* name : {"TallomirAuditTrail", "tallomirviews", "TALLOMIRDOCUMENTS", "TallomirDocumentsSave",
                           "TallomirFolders", "TallomirFoldersT"})
    EXPECT_TRUE(svIsSystemTable(name)) << name;
  for (const char* name : {"Folders", "TallomirFoldersX", "Tallomir", ""}) EXPECT_FALSE(svIsSystemTable(name)) << name;
}

TEST_F(TableOps, UniqueTableNames) {
  EXPECT_EQ(svUniqueTableName(conn_, "", "Sales 2019.Q1"), "Sales2019Q1");
  Exec("CREATE TABLE [Sales2019Q1] ([X] LONG)");
  EXPECT_EQ(svUniqueTableName(conn_, "", "Sales 2019.Q1"), "Sales2019Q1(1)");
  Exec("CREATE TABLE [Sales2019Q1(1)] ([X] LONG)");
  EXPECT_EQ(svUniqueTableName(conn_, "", "Sales 2019.Q1"), "Sales2019Q1(2)");

  // A parenthesised ending is replaced, whatever it holds; the first free number wins.
  Exec("CREATE TABLE [Sales(3)] ([X] LONG)");
  EXPECT_EQ(svUniqueTableName(conn_, "", "Sales(3)"), "Sales(1)");
  Exec("CREATE TABLE [Sales(x)] ([X] LONG)");
  EXPECT_EQ(svUniqueTableName(conn_, "", "Sales(x)"), "Sales(1)");

  // Every listed character goes; others stay.
  EXPECT_EQ(svUniqueTableName(conn_, "", "a b/c\\d?e*f.g'h$i\"j[k]l`m(n)-o#p!q"), "abcdefghijklm(n)-o#p!q");

  // Prefix: added unless already there (with its letter case).
  EXPECT_EQ(svUniqueTableName(conn_, "svTempT", "svTempTSort"), "svTempTSort");
  EXPECT_EQ(svUniqueTableName(conn_, "svTempT", "Sort"), "svTempTSort");
  EXPECT_EQ(svUniqueTableName(conn_, "svTempT", "SVTEMPTSort"), "svTempTSVTEMPTSort");

  // Cut to 60 before the test; a numbered name is cut again so that the number fits.
  const QString long70 = QString(70, QLatin1Char('L'));
  EXPECT_EQ(svUniqueTableName(conn_, "", long70), QString(60, QLatin1Char('L')));
  const QString name58 = QString(58, QLatin1Char('N'));
  Exec(QStringLiteral("CREATE TABLE [%1] ([X] LONG)").arg(name58));
  EXPECT_EQ(svUniqueTableName(conn_, "", name58), QString(57, QLatin1Char('N')) + "(1)");
}

// A back-end whose names are short, as a workbook's sheets are.
class ShortNamesBackEnd : public clsDBInterfaceJET {
 public:
  int MaxTableNameLength() const override { return 30; }
};

TEST_F(TableOps, NamesAreCutToTheBackEndsLimit) {
  auto previous = clsDBIConnections::RegisterBackEnd("JET", [] { return std::make_unique<ShortNamesBackEnd>(); });
  auto shortConn = OpenNew(QStringLiteral("short"));
  clsDBIConnections::RegisterBackEnd("JET", previous);
  extra_.push_back(shortConn);
  const QString name40 = QString(40, QLatin1Char('W'));
  EXPECT_EQ(svUniqueTableName(shortConn, "", name40), QString(30, QLatin1Char('W')));
  Exec(QStringLiteral("CREATE TABLE [%1] ([X] LONG)").arg(QString(30, QLatin1Char('W'))), shortConn);
  // The numbered name stays within the limit too, through the tenth and later numbers.
  EXPECT_EQ(svUniqueTableName(shortConn, "", name40), QString(27, QLatin1Char('W')) + "(1)");
  for (int n = 1; n <= 9; ++n) {
    Exec(QStringLiteral("CREATE TABLE [%1(%2)] ([X] LONG)").arg(QString(27, QLatin1Char('W'))).arg(n), shortConn);
  }
  const QString tenth = svUniqueTableName(shortConn, "", name40);
  EXPECT_EQ(tenth, QString(26, QLatin1Char('W')) + "(10)");
  Exec(QStringLiteral("CREATE TABLE [%1] ([X] LONG)").arg(tenth), shortConn);
}

TEST_F(TableOps, UniqueColumnNames) {
  Exec("CREATE TABLE [T] ([Amount] DOUBLE, [Price5] DOUBLE, [Code007] TEXT(5), [Qty] LONG, [Qty0] LONG)");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Amount", "Amount0"}, {"Qty", "Qty1"},       {"Price5", "Price6"},
      {"Code007", "Code7"},  {"Fresh", "Fresh"},    {"amount", "amount0"},
  };
  for (const Case& c : cases) EXPECT_EQ(svUniqueColumnName(conn_, "T", c.name), c.expected) << c.name;
  EXPECT_EQ(svUniqueColumnName(conn_, "", "Amount"), "Amount");
  EXPECT_EQ(svUniqueColumnName(conn_, "T", ""), "");
}

TEST_F(TableOps, UniqueFieldNamesAndFieldIndex) {
  auto rs = svOpenRs(conn_, "SELECT 1 AS [Key], 2 AS [Key2], 3 AS [Other]", "ReadOnly");
  ASSERT_TRUE(rs);
  EXPECT_EQ(svUniqueFieldName(rs, "Key"), "Key3");
  EXPECT_EQ(svUniqueFieldName(rs, "key"), "key3");
  EXPECT_EQ(svUniqueFieldName(rs, "Free"), "Free");
  EXPECT_EQ(svFieldIndex(rs, "other"), 2);
  EXPECT_EQ(svFieldIndex(rs, "Key2"), 1);
  EXPECT_EQ(svFieldIndex(rs, "Missing"), 0);
  svCloseRS(rs);
}

TEST_F(TableOps, CheckRecordset) {
  MakeNumbers("Empty", 0);
  MakeNumbers("Full", 2);

  auto rs = svOpenRs(conn_, "SELECT * FROM [Empty]", "ReadOnly");
  ASSERT_TRUE(rs);
  EXPECT_FALSE(svCheckRecordset(rs, false));
  EXPECT_FALSE(rs);  // closed and released
  EXPECT_TRUE(messages_.calls.empty());

  rs = svOpenRs(conn_, "SELECT * FROM [Empty]", "ReadOnly");
  EXPECT_FALSE(svCheckRecordset(rs, true));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, "No Records Returned");
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);

  std::shared_ptr<ado::Recordset> none = svOpenRs(conn_, "SELECT * FROM [Nowhere]", "ReadOnly");
  ASSERT_FALSE(none);
  const long number = LastErrorNumber;
  EXPECT_FALSE(svCheckRecordset(none, true));
  ASSERT_EQ(messages_.calls.size(), 2u);
  EXPECT_TRUE(messages_.calls[1].prompt.endsWith(QStringLiteral(" (%1)").arg(number)));

  rs = svOpenRs(conn_, "SELECT * FROM [Full]", "ReadOnly");
  EXPECT_TRUE(svCheckRecordset(rs, true));
  EXPECT_TRUE(rs);
  svCloseRS(rs);
}

TEST_F(TableOps, NzAndFieldSeparator) {
  EXPECT_EQ(svNz(Variant::Null()), Variant(QString()));
  EXPECT_EQ(svNz(Variant(5)), Variant(5));
  EXPECT_TRUE(svNz(Variant()).IsEmpty());

  EXPECT_EQ(svFieldSeparator(conn_, adDate), "#");
  EXPECT_EQ(svFieldSeparator(conn_, adVarWChar), "'");
  EXPECT_EQ(svFieldSeparator(conn_, adInteger), "");
}

}  // namespace
