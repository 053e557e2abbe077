#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"

#include "support/EndlessRows.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace tl;
using namespace tl::ado;

namespace {

// A fresh working database with one table of every kind of column the program uses.
class AdoSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tltest::FreshDir(QStringLiteral("ado")) + QStringLiteral("/work.db");
    ASSERT_TRUE(CreateSqliteDatabase(path_).ok());
    conn_ = Connection::Create();
    ASSERT_TRUE(conn_->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path_).ok())
        << conn_->LastError().description.toStdString();
    Exec("CREATE TABLE [Sales Lines] ([ID] LONG, [Name] TEXT(30), [Amount] CURRENCY, [When] DATETIME, "
         "[Paid] YESNO, [Ratio] DOUBLE, [Notes] MEMO)");
    Exec("INSERT INTO [Sales Lines] VALUES (1, 'alpha', 10.5, #2024-03-05#, True, 0.25, '123')");
    Exec("INSERT INTO [Sales Lines] VALUES (2, 'Beta', 20, #2024-03-06 18:00#, False, 1.5, Null)");
    Exec("INSERT INTO [Sales Lines] VALUES (3, 'gamma', 30.1234, Null, True, -2, 'x')");
  }
  void Exec(const char* sql) {
    long long n = 0;
    AdoError e = conn_->Execute(QString::fromUtf8(sql), &n);
    ASSERT_TRUE(e.ok()) << sql << ": " << e.description.toStdString();
  }
  std::shared_ptr<Recordset> Open(const char* sql, CursorTypeEnum c = adOpenStatic, LockTypeEnum l = adLockReadOnly) {
    std::shared_ptr<Recordset> rs;
    AdoError e = conn_->OpenRecordset(QString::fromUtf8(sql), c, l, adUseServer, rs);
    EXPECT_TRUE(e.ok()) << sql << ": " << e.description.toStdString();
    return rs;
  }
  QString path_;
  std::shared_ptr<Connection> conn_;
};

TEST_F(AdoSqlite, FieldsCarryTheDeclaredTypesAndValuesComeBackTyped) {
  auto rs = Open("SELECT * FROM [Sales Lines] ORDER BY [ID]");
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->FieldCount(), 7);
  const int expected[] = {adInteger, adVarWChar, adCurrency, adDate, adBoolean, adDouble, adLongVarWChar};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(rs->Field(i).type, expected[i]) << i;
  EXPECT_EQ(rs->Field(1).definedSize, 30);
  EXPECT_EQ(rs->Value(QStringLiteral("amount")).Type(), VarType::Currency);
  EXPECT_EQ(rs->Value(2).ToString(), "10.5");
  EXPECT_EQ(rs->Value(3).ToString(), "2024-03-05");
  EXPECT_TRUE(rs->Value(4).IsBool());
  EXPECT_TRUE(rs->Value(4).ToBool());
  EXPECT_EQ(rs->Value(6).Type(), VarType::String);  // a memo of digits stays text
  EXPECT_EQ(rs->Value(6).ToString(), "123");
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_TRUE(rs->Value(6).IsNull());
  EXPECT_EQ(rs->Value(3).ToString(), "2024-03-06 18:00:00");
}

// A whole number beyond Currency's range, stored in a Currency column by another program, reads
// back as the number it is (the scaled integer would overflow).
TEST_F(AdoSqlite, AWholeNumberBeyondCurrencysRangeStaysANumber) {
  Exec("CREATE TABLE [Big] ([Amount] CURRENCY)");
  ASSERT_EQ(sqlite3_exec(SqliteHandle(*conn_), "INSERT INTO \"Big\" VALUES (4000000000000000000), (-4000000000000000000), (12)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto rs = Open("SELECT [Amount] FROM [Big]");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Value(0).ToDouble(), 4e18);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Value(0).ToDouble(), -4e18);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Value(0).Type(), VarType::Currency);
  EXPECT_EQ(rs->Value(0).ToString(), "12");
}

TEST_F(AdoSqlite, StaticCursorCountsAndMovesBothWays) {
  auto rs = Open("SELECT [ID] FROM [Sales Lines] ORDER BY [ID]");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->AbsolutePosition(), 1);
  ASSERT_TRUE(rs->MoveLast().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 3);
  ASSERT_TRUE(rs->MovePrevious().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 2);
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 1);
  ASSERT_TRUE(rs->MovePrevious().ok());
  EXPECT_TRUE(rs->IsBOF());
  ASSERT_TRUE(rs->Move(3).ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 3);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_TRUE(rs->IsEOF());
  Variant v;
  EXPECT_EQ(rs->GetValue(0, v).number, err::kNoCurrentRecord);
  EXPECT_EQ(rs->MoveNext().number, err::kNoCurrentRecord);
}

// A static read-only set streams while it only moves forward (the values read straight from
// the statement), and still goes back correctly: the first move back finds the row again, and
// from then on the rows around its place are kept at hand.
TEST_F(AdoSqlite, StaticReadOnlySetStreamsForwardAndStillGoesBack) {
  for (const char* sql : {"SELECT [ID], [Name] FROM [Sales Lines] ORDER BY [Name] DESC", "SELECT [ID], [Name] FROM [Sales Lines]"}) {
    SCOPED_TRACE(sql);
    auto rs = Open(sql);
    ASSERT_TRUE(rs);
    std::vector<long> forward;
    while (!rs->IsEOF()) {
      forward.push_back(rs->Value(0).ToLong());
      ASSERT_TRUE(rs->MoveNext().ok());
    }
    ASSERT_EQ(forward.size(), 3u);
    ASSERT_TRUE(rs->MoveFirst().ok());
    ASSERT_TRUE(rs->Move(2).ok());
    EXPECT_EQ(rs->Value(0).ToLong(), forward[2]);
    ASSERT_TRUE(rs->MovePrevious().ok());
    EXPECT_EQ(rs->Value(0).ToLong(), forward[1]);
    EXPECT_EQ(rs->AbsolutePosition(), 2);
    ASSERT_TRUE(rs->MoveNext().ok());
    EXPECT_EQ(rs->Value(1).ToString(), rs->Value(0).ToLong() == 1 ? "alpha" : rs->Value(0).ToLong() == 2 ? "Beta" : "gamma");
    EXPECT_EQ(rs->Value(0).ToLong(), forward[2]);
    ASSERT_TRUE(rs->Move(-2).ok());
    EXPECT_EQ(rs->Value(0).ToLong(), forward[0]);
    ASSERT_TRUE(rs->MoveLast().ok());
    EXPECT_EQ(rs->Value(0).ToLong(), forward[2]);
    EXPECT_EQ(rs->RecordCount(), 3);
  }
}

// A row pick sees the rows its keep flag lets through, each read as its field's type, and the
// rows reach the reader right after the pick said yes to them; one pick at a time.
TEST_F(AdoSqlite, RowPickTestsRowsInOrderAsTheyAreHandedOver) {
  std::vector<std::optional<double>> seen;
  long long total = 0;
  ScopedRowPick pick(*conn_, adCurrency, [&](std::optional<double> v) {
    seen.push_back(v);
    total += v ? static_cast<long long>(*v * 10000 + 0.5) : 0;
    return v && *v > 15;
  });
  ASSERT_TRUE(pick.Installed());
  EXPECT_FALSE(ScopedRowPick(*conn_, adDouble, [](std::optional<double>) { return true; }).Installed());
  auto rs = Open("SELECT [ID] FROM [Sales Lines] WHERE tl_row_pick([Amount], IIf([ID] <> 2 Or [Paid], 1, 0)) <> 0");
  ASSERT_TRUE(rs);
  std::vector<std::pair<long, size_t>> rows;  // the row's ID and how many values the pick had seen
  while (!rs->IsEOF()) {
    rows.emplace_back(rs->Value(0).ToLong(), seen.size());
    ASSERT_TRUE(rs->MoveNext().ok());
  }
  EXPECT_EQ(rows, (std::vector<std::pair<long, size_t>>{{3, 2}}));
  ASSERT_EQ(seen.size(), 2u);  // row 2 was left out by its keep flag
  EXPECT_EQ(seen[1], 30.1234);  // as the Currency field reads it
  EXPECT_EQ(total, 105000 + 301234);
}

// The pick with a lane for numbers: a value stored as a number reaches the number lane as the
// number its field reads (the same the Variant lane would give), anything else the Variant lane.
TEST_F(AdoSqlite, RowPickNumberLaneReadsNumbersAsTheirFieldReadsThem) {
  // Values stored with more digits than the field reads, and a text in a number column.
  sqlite3* db = SqliteHandle(*conn_);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE \"Sales Lines\" SET Amount = 20.12345678 WHERE ID = 2", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE \"Sales Lines\" SET Ratio = 'abc' WHERE ID = 3", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE \"Sales Lines\" SET Ratio = 0.1 WHERE ID = 1", nullptr, nullptr, nullptr), SQLITE_OK);
  struct Case {
    const char* column;
    int type;
    const char* lanes;  // per row: n = number lane, v = Variant lane
  };
  const Case cases[] = {
      {"ID", adInteger, "nnn"}, {"Amount", adCurrency, "nnn"}, {"Ratio", adDouble, "nnv"}, {"Ratio", adSingle, "nnv"},
      {"Paid", adBoolean, "vvv"}, {"Name", adVarWChar, "vvv"}, {"Notes", adLongVarWChar, "vvv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const QString sql = QStringLiteral("SELECT [ID] FROM [Sales Lines] WHERE tl_row_pick([%1], 1) ORDER BY [ID]").arg(QLatin1String(c.column));
    std::vector<Variant> read;  // as the Variant-only pick reads each row
    {
      ScopedRowPick pick(*conn_, c.type, std::function<bool(const Variant&)>([&](const Variant& v) {
                           read.push_back(v);
                           return false;
                         }));
      ASSERT_TRUE(pick.Installed());
      ASSERT_TRUE(Open(sql.toUtf8().constData()));
    }
    std::string lanes;
    std::vector<Variant> seen;
    {
      ScopedRowPick pick(
          *conn_, c.type,
          [&](double x) {
            lanes += 'n';
            seen.emplace_back(x);
            return false;
          },
          [&](const Variant& v) {
            lanes += 'v';
            seen.push_back(v);
            return false;
          });
      ASSERT_TRUE(pick.Installed());
      ASSERT_TRUE(Open(sql.toUtf8().constData()));
    }
    EXPECT_EQ(lanes, c.lanes);
    ASSERT_EQ(seen.size(), read.size());
    for (size_t i = 0; i < seen.size() && i < lanes.size(); ++i) {
      if (lanes[i] == 'n') {
        EXPECT_EQ(seen[i].ToDouble(), read[i].OleValue()) << i;
      } else {
        EXPECT_EQ(seen[i].ToString(), read[i].ToString()) << i;
      }
    }
    if (c.type == adCurrency) {
      EXPECT_EQ(seen[1].ToDouble(), 20.1235);
    }
    if (c.type == adSingle || c.type == adDouble) {
      EXPECT_EQ(seen[0].ToDouble(), c.type == adSingle ? static_cast<double>(0.1f) : 0.1);
    }
  }
}

// The first and last row address of a table, read at the ends of its b-tree; none for a table
// without rows or a view.
TEST_F(AdoSqlite, RowAddressRangeSpansTheTable) {
  sqlite3* db = SqliteHandle(*conn_);
  Exec("DELETE FROM [Sales Lines] WHERE [ID] = 1");
  EXPECT_EQ(SqliteRowAddressRange(db, QStringLiteral("Sales Lines")), std::make_optional(std::make_pair(2LL, 3LL)));
  Exec("CREATE TABLE [Empty] ([X] LONG)");
  EXPECT_EQ(SqliteRowAddressRange(db, QStringLiteral("Empty")), std::nullopt);
  ASSERT_EQ(sqlite3_exec(db, "CREATE VIEW Lines AS SELECT * FROM \"Sales Lines\"", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(SqliteRowAddressRange(db, QStringLiteral("Lines")), std::nullopt);
}

TEST_F(AdoSqlite, ForwardOnlyStreamsWithoutCountOrGoingBack) {
  auto rs = Open("SELECT [ID] FROM [Sales Lines] ORDER BY [ID]", adOpenForwardOnly);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), -1);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_NE(rs->MovePrevious().number, 0);
  int n = 1;
  while (!rs->IsEOF()) { ASSERT_TRUE(rs->MoveNext().ok()); ++n; }
  EXPECT_EQ(n, 3);
}

TEST_F(AdoSqlite, EmptySetIsAtBofAndEof) {
  auto rs = Open("SELECT * FROM [Sales Lines] WHERE [ID] > 99");
  ASSERT_TRUE(rs);
  EXPECT_TRUE(rs->IsBOF());
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(rs->RecordCount(), 0);
  Variant v;
  EXPECT_EQ(rs->GetValue(0, v).number, err::kNoCurrentRecord);
}

TEST_F(AdoSqlite, WritableRecordsetAddsEditsAndDeletes) {
  auto rs = Open("SELECT * FROM [Sales Lines] ORDER BY [ID]", adOpenKeyset, adLockOptimistic);
  ASSERT_TRUE(rs);
  ASSERT_TRUE(rs->SetValue(1, Variant("ALPHA")).ok());
  ASSERT_TRUE(rs->Update().ok());
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetValue(0, Variant(4)).ok());
  ASSERT_TRUE(rs->SetValue(2, Variant("7.25")).ok());
  ASSERT_TRUE(rs->SetValue(3, Variant("2024-01-02")).ok());
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(rs->SetValue(0, Variant("not a number")).number, 0);  // held until Update
  EXPECT_NE(rs->Update().number, 0);  // a text that is no number does not pass silently
  ASSERT_TRUE(rs->MoveNext().ok());
  ASSERT_TRUE(rs->Delete().ok());
  ASSERT_TRUE(rs->Close().ok());

  auto check = Open("SELECT [ID], [Name], [Amount], [When] FROM [Sales Lines] ORDER BY [ID]");
  ASSERT_TRUE(check);
  std::vector<QString> rows;
  while (!check->IsEOF()) {
    rows.push_back(check->Value(0).ToString() + QLatin1Char('|') + check->Value(1).ToString() + QLatin1Char('|') +
                   check->Value(2).ToString() + QLatin1Char('|') + check->Value(3).ToString());
    ASSERT_TRUE(check->MoveNext().ok());
  }
  const std::vector<QString> expected = {"1|ALPHA|10.5|2024-03-05", "3|gamma|30.1234|", "4||7.25|2024-01-02"};
  EXPECT_EQ(rows, expected);
}

TEST_F(AdoSqlite, BatchUpdateSendsRowsTogether) {
  Exec("CREATE TABLE [Copy] ([ID] LONG, [Name] TEXT(30))");
  auto rs = Open("SELECT * FROM [Copy]", adOpenStatic, adLockBatchOptimistic);
  ASSERT_TRUE(rs);
  for (int i = 1; i <= 2500; ++i) {
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetValue(0, Variant(i)).ok());
    ASSERT_TRUE(rs->SetValue(1, Variant(QStringLiteral("n%1").arg(i))).ok());
    ASSERT_TRUE(rs->Update().ok());
    if (i % 1000 == 0) {
      ASSERT_TRUE(rs->UpdateBatch().ok());
    }
  }
  ASSERT_TRUE(rs->UpdateBatch().ok());
  ASSERT_TRUE(rs->Close().ok());
  auto n = Open("SELECT Count(*), Sum([ID]) FROM [Copy]");
  EXPECT_EQ(n->Value(0).ToLong(), 2500);
  EXPECT_EQ(n->Value(1).ToDouble(), 2500.0 * 2501 / 2);
}

TEST_F(AdoSqlite, SelectIntoKeepsDeclaredTypesAndCatalogueReportsThem) {
  Exec("SELECT [Name], [Amount], [When], Count(*) AS N INTO [Summary] FROM [Sales Lines] GROUP BY [Name], [Amount], [When]");
  CatalogTable t;
  ASSERT_TRUE(conn_->Table(QStringLiteral("summary"), t).ok());
  EXPECT_EQ(t.name, "Summary");
  ASSERT_EQ(t.columns.size(), 4u);
  EXPECT_EQ(t.columns[0].type, adVarWChar);
  EXPECT_EQ(t.columns[1].type, adCurrency);
  EXPECT_EQ(t.columns[2].type, adDate);
  EXPECT_EQ(t.columns[3].type, adInteger);
  std::vector<CatalogTable> all;
  ASSERT_TRUE(conn_->Tables(all).ok());
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(conn_->Table(QStringLiteral("Nope"), t).number, err::kItemNotFound);
  ASSERT_TRUE(conn_->RenameTable(QStringLiteral("Summary"), QStringLiteral("Summary 2")).ok());
  EXPECT_TRUE(conn_->Table(QStringLiteral("Summary 2"), t).ok());
}

// A SELECT ... INTO whose columns keep their affinity is made by CREATE TABLE ... AS and then
// declared with the program's types (two schema changes); any other is made by CREATE TABLE and
// INSERT (one). Either way the table must come out as the usual way makes it: the same definition,
// every value of the same storage class, the same count of rows reported. The usual way is what
// the connection does when schema writes are refused.
TEST_F(AdoSqlite, SelectIntoStoresWhatTheUsualWayStoresWhicheverWayTheTableIsMade) {
  sqlite3* db = SqliteHandle(*conn_);
  Exec("INSERT INTO [Sales Lines] VALUES (4, '17', '12', '2024-01-02', 1, '3', 42)");
  auto scalar = [db](const QString& sql) {
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  };
  // Every row as storage class and text of each column, in rowid order.
  auto rows = [db](const QString& table) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table);
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
      QString row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        row += QString::number(sqlite3_column_type(st, c)) + QLatin1Char(':');
        row += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))) + QLatin1Char('|');
      }
      out.push_back(row.toStdString());
    }
    sqlite3_finalize(st);
    return out;
  };
  struct Case {
    const char* select;  // %1: the new table
    int schemaChanges;   // 2: made by CREATE TABLE ... AS; 1: the usual way
  };
  const Case cases[] = {
      {"SELECT * INTO [%1] FROM [Sales Lines] ORDER BY [Name]", 2},
      {"SELECT [Notes], [ID], [When] INTO [%1] FROM [Sales Lines] WHERE [ID] > 1 ORDER BY [Amount] DESC", 2},
      {"SELECT L.[Name], L.[Paid] INTO [%1] FROM [Sales Lines] AS L INNER JOIN [Sales Lines] AS R ON L.[ID] = R.[ID]", 2},
      {"SELECT [ID] INTO [%1] FROM [Sales Lines] WHERE [ID] > 99", 2},
      {"SELECT [Amount] * 2 AS [Twice], [Name] INTO [%1] FROM [Sales Lines]", 1},
      {"SELECT [Name], Count(*) AS N, Sum([Amount]) AS Total INTO [%1] FROM [Sales Lines] GROUP BY [Name]", 1},
      {"SELECT DateAdd('d', 1, [When]) AS D, UCase([Name]) AS U INTO [%1] FROM [Sales Lines]", 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    ++n;
    const QString made = QStringLiteral("Made%1").arg(n);
    const QString usual = QStringLiteral("Usual%1").arg(n);
    const int before = scalar(QStringLiteral("PRAGMA schema_version")).toInt();
    long long madeRows = -1;
    ASSERT_TRUE(conn_->Execute(QString::fromLatin1(c.select).arg(made), &madeRows).ok());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA schema_version")).toInt() - before, c.schemaChanges);

    ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr), SQLITE_OK);
    const int beforeUsual = scalar(QStringLiteral("PRAGMA schema_version")).toInt();
    long long usualRows = -1;
    ASSERT_TRUE(conn_->Execute(QString::fromLatin1(c.select).arg(usual), &usualRows).ok());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA schema_version")).toInt() - beforeUsual, 1);
    ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr), SQLITE_OK);

    EXPECT_EQ(madeRows, usualRows);
    const QString definition = QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'");
    EXPECT_EQ(scalar(definition.arg(made)).replace(made, usual), scalar(definition.arg(usual)));
    EXPECT_EQ(rows(made), rows(usual));
    CatalogTable a, b;
    ASSERT_TRUE(conn_->Table(made, a).ok());
    ASSERT_TRUE(conn_->Table(usual, b).ok());
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (size_t i = 0; i < a.columns.size(); ++i) {
      EXPECT_EQ(a.columns[i].name, b.columns[i].name);
      EXPECT_EQ(a.columns[i].type, b.columns[i].type);
      EXPECT_EQ(a.columns[i].definedSize, b.columns[i].definedSize);
    }
  }
  EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")), "ok");
  // Another connection reads the declared types from the file.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &other), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT type FROM pragma_table_info('Made1')", -1, &st, nullptr), SQLITE_OK);
  QStringList types;
  while (sqlite3_step(st) == SQLITE_ROW) types << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(other);
  EXPECT_EQ(types.join(QLatin1Char(',')), "INTEGER,VARCHAR(30),CURRENCY,DATETIME,BIT,DOUBLE,LONGTEXT");

  // Inside the caller's transaction the table is made the usual way and goes with a rollback.
  ASSERT_TRUE(conn_->BeginTrans().ok());
  Exec("SELECT * INTO [InTransaction] FROM [Sales Lines]");
  ASSERT_TRUE(conn_->RollbackTrans().ok());
  CatalogTable gone;
  EXPECT_EQ(conn_->Table(QStringLiteral("InTransaction"), gone).number, err::kItemNotFound);
}

// A computed date is a date wherever it goes: the recordset's field and the column a
// SELECT ... INTO declares. The value stays the OLE date number.
TEST_F(AdoSqlite, DateExpressionsAreDatesInRecordsetsAndInDerivedTables) {
  struct Case {
    const char* expr;
    double ole;  // the first row's value; 0 where it depends on the clock
  };
  const Case cases[] = {
      {"DateAdd('d', 1, [When])", 45357},
      {"DateSerial(2024, 3, 5)", 45356},
      {"DateValue('2024-03-05')", 45356},
      {"TimeSerial(12, 0, 0)", 0.5},
      {"CDate([Ratio])", 0.25},
      {"Now()", 0},
      {"Date()", 0},
      {"Time()", 0},
      {"#2024-03-05# + 2", 45358},
      {"[When] - 1", 45355},
      {"[When] + [ID]", 45357},
      {"IIf([ID] = 1, [When], #2000-01-01#)", 45356},
      {"Nz([When], #2000-01-01#)", 45356},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    const QString derived = QStringLiteral("Derived%1").arg(++n);
    const QString select = QStringLiteral("SELECT %1 AS D FROM [Sales Lines] WHERE [ID] = 1").arg(QLatin1String(c.expr));
    auto rs = Open(select.toUtf8().constData());
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(0).type, adDate);
    EXPECT_EQ(rs->Value(0).Type(), VarType::Date);
    if (c.ole != 0) {
      EXPECT_DOUBLE_EQ(rs->Value(0).OleValue(), c.ole);
    }
    rs->Close();

    const QString into = QStringLiteral("SELECT %1 AS D INTO [%2] FROM [Sales Lines] WHERE [ID] = 1")
                             .arg(QLatin1String(c.expr), derived);
    ASSERT_TRUE(conn_->Execute(into).ok()) << conn_->LastError().description.toStdString();
    std::vector<FieldInfo> cols;
    ASSERT_TRUE(conn_->Columns(derived, cols).ok());
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].type, adDate);
    auto back = Open(QStringLiteral("SELECT D, TypeOf(D) FROM [%1]").arg(derived).toUtf8().constData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Value(0).Type(), VarType::Date);
    EXPECT_NE(back->Value(1).ToString(), "text");  // stored as the number
    if (c.ole != 0) {
      EXPECT_DOUBLE_EQ(back->Value(0).OleValue(), c.ole);
    }
  }
  // Aggregates of a date column, and a grouped query.
  for (const char* agg : {"Max", "Min", "First", "Last"}) {
    SCOPED_TRACE(agg);
    const QString select = QStringLiteral("SELECT %1([When]) AS D FROM [Sales Lines]").arg(QLatin1String(agg));
    auto rs = Open(select.toUtf8().constData());
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(0).type, adDate);
    EXPECT_TRUE(rs->Value(0).IsNull() || rs->Value(0).Type() == VarType::Date);
  }
  auto grouped = Open("SELECT [Paid], Max([When]) FROM [Sales Lines] GROUP BY [Paid] ORDER BY [Paid]");
  ASSERT_TRUE(grouped);
  EXPECT_EQ(grouped->Field(1).type, adDate);
  // A row whose date is Null first: the type still comes from the expression, not the value.
  auto nullFirst = Open("SELECT DateAdd('d', 1, [When]) AS D FROM [Sales Lines] ORDER BY [ID] DESC");
  ASSERT_TRUE(nullFirst);
  EXPECT_TRUE(nullFirst->Value(0).IsNull());
  EXPECT_EQ(nullFirst->Field(0).type, adDate);
}

// A whole table is read in the order of its row address, so a row far behind the current one and
// the last row are found by that address: the engine passes over addresses, not over every row.
// The table's own "rowid" column and the gaps that deletes leave misplace no row, a TOP limit
// holds, and an edit after such a move changes the row shown.
TEST_F(AdoSqlite, AWholeTableMovesBackwardsAndToItsEndByRowAddress) {
  sqlite3* db = SqliteHandle(*conn_);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Wide (rowid INTEGER, n INTEGER, t TEXT);"
                         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000)"
                         " INSERT INTO Wide SELECT 5, x, 'row ' || x FROM c;"
                         "DELETE FROM Wide WHERE n % 7 = 0;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::vector<long> expected;  // the n of each row, in the table's order
  for (long n = 1; n <= 20000; ++n)
    if (n % 7 != 0) expected.push_back(n);
  const long long rows = static_cast<long long>(expected.size());
  long long work = 0;  // the engine's work, in units of 10 instructions
  sqlite3_progress_handler(db, 10, [](void* w) { ++*static_cast<long long*>(w); return 0; }, &work);
  // What one pass over the rows costs.
  {
    auto rs = Open("SELECT * FROM [Wide]");
    while (!rs->IsEOF()) ASSERT_TRUE(rs->MoveNext().ok());
  }
  const long long pass = work;
  ASSERT_GT(pass, 1000);

  for (const auto& [cursor, lock] : {std::pair{adOpenStatic, adLockReadOnly}, std::pair{adOpenKeyset, adLockOptimistic}}) {
    SCOPED_TRACE(lock);
    auto rs = Open("SELECT * FROM [Wide]", cursor, lock);
    ASSERT_TRUE(rs);
    work = 0;
    ASSERT_TRUE(rs->MoveLast().ok());
    EXPECT_EQ(rs->Value(1).ToLong(), expected.back());
    EXPECT_EQ(rs->AbsolutePosition(), rows);
    ASSERT_TRUE(rs->Move(-300).ok());  // beyond the rows kept at hand
    EXPECT_EQ(rs->Value(1).ToLong(), expected[static_cast<size_t>(rows - 301)]);
    ASSERT_TRUE(rs->MovePrevious().ok());
    EXPECT_EQ(rs->Value(2).ToString(), QStringLiteral("row %1").arg(expected[static_cast<size_t>(rows - 302)]));
    ASSERT_TRUE(rs->MoveFirst().ok());
    EXPECT_EQ(rs->Value(1).ToLong(), 1);
    ASSERT_TRUE(rs->Move(rows - 2).ok());
    EXPECT_EQ(rs->Value(1).ToLong(), expected[static_cast<size_t>(rows - 2)]);
    EXPECT_LT(work * 10, pass) << work << " against a pass of " << pass;
    // Far back into the middle: at most the addresses up to there are passed over.
    ASSERT_TRUE(rs->Move(-(rows / 3)).ok());
    EXPECT_EQ(rs->Value(1).ToLong(), expected[static_cast<size_t>(rows - 2 - rows / 3)]);
    ASSERT_TRUE(rs->MoveNext().ok());
    EXPECT_EQ(rs->Value(1).ToLong(), expected[static_cast<size_t>(rows - 1 - rows / 3)]);
    EXPECT_LT(work * 2, pass) << work << " against a pass of " << pass;
    ASSERT_TRUE(rs->MoveLast().ok());
    ASSERT_TRUE(rs->MoveNext().ok());
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(rs->RecordCount(), rows);
    if (lock == adLockOptimistic) {
      ASSERT_TRUE(rs->MoveLast().ok());
      ASSERT_TRUE(rs->Move(-5000).ok());
      ASSERT_TRUE(rs->SetValue(2, Variant("edited")).ok());
      ASSERT_TRUE(rs->Update().ok());
      auto check = Open("SELECT [n] FROM [Wide] WHERE [t] = 'edited'");
      ASSERT_FALSE(check->IsEOF());
      EXPECT_EQ(check->Value(0).ToLong(), expected[static_cast<size_t>(rows - 5001)]);
      ASSERT_TRUE(check->MoveNext().ok());
      EXPECT_TRUE(check->IsEOF());
    }
  }
  {
    auto top = Open("SELECT TOP 9000 * FROM [Wide]");
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->MoveLast().ok());
    EXPECT_EQ(top->Value(1).ToLong(), expected[8999]);
    ASSERT_TRUE(top->Move(-8000).ok());
    EXPECT_EQ(top->Value(1).ToLong(), expected[999]);
    ASSERT_TRUE(top->Move(8000).ok());
    ASSERT_TRUE(top->MoveNext().ok());
    EXPECT_TRUE(top->IsEOF());
    EXPECT_EQ(top->RecordCount(), 9000);
  }
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

// MoveLast on a sorted or grouped set reads on to the end of its one statement: no count by a
// statement of its own (a second run of the sort or grouping), and the rows before the last
// one stay at hand for moves back.
TEST_F(AdoSqlite, MoveLastOnASortedOrGroupedSetRunsItsStatementOnce) {
  sqlite3* db = SqliteHandle(*conn_);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Many (n INTEGER, g INTEGER, t TEXT);"
                         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000)"
                         " INSERT INTO Many SELECT x, x % 5000, 'row ' || x FROM c;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  QStringList statements;
  sqlite3_trace_v2(
      db, SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void* p, void*) {
        *static_cast<QStringList*>(ctx) << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
        return 0;
      },
      &statements);
  long long work = 0;
  sqlite3_progress_handler(db, 10, [](void* w) { ++*static_cast<long long*>(w); return 0; }, &work);
  const struct {
    const char* sql;
    long long rows;
    long lastFirst;  // field 0 of the last row
    long tenthLast;  // field 0 of the tenth row from the end
  } cases[] = {
      {"SELECT [n], [t] FROM [Many] ORDER BY [t] DESC, [n]", 30000, 1, 10005},
      {"SELECT [g], Count(*) AS C, Sum([n]) AS S FROM [Many] GROUP BY [g] ORDER BY Sum([n]) DESC", 5000, 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // What opening the set and stepping through every row costs.
    work = 0;
    {
      auto rs = Open(c.sql);
      while (!rs->IsEOF()) ASSERT_TRUE(rs->MoveNext().ok());
    }
    const long long pass = work;
    ASSERT_GT(pass, 1000);
    statements.clear();
    work = 0;
    auto rs = Open(c.sql);
    ASSERT_TRUE(rs->MoveLast().ok());
    EXPECT_EQ(rs->Value(0).ToLong(), c.lastFirst);
    EXPECT_EQ(rs->AbsolutePosition(), c.rows);
    EXPECT_EQ(rs->RecordCount(), c.rows);
    ASSERT_TRUE(rs->Move(-9).ok());
    EXPECT_EQ(rs->Value(0).ToLong(), c.tenthLast);
    EXPECT_LT(work, pass + pass / 5) << work << " against a pass of " << pass;
    for (const QString& s : statements) EXPECT_FALSE(s.contains(QStringLiteral("count(*) FROM ("), Qt::CaseInsensitive)) << s.toStdString();
    // Back to the first row and to the end again: still right.
    ASSERT_TRUE(rs->MoveFirst().ok());
    ASSERT_TRUE(rs->MoveLast().ok());
    EXPECT_EQ(rs->Value(0).ToLong(), c.lastFirst);
    ASSERT_TRUE(rs->MoveNext().ok());
    EXPECT_TRUE(rs->IsEOF());
  }
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
}

// The count that costs nothing (what progress texts and log lines show) counts a whole table from
// its pages, and never runs a view a second time: a view of rows without end answers at once.
TEST_F(AdoSqlite, TheCheapCountCountsTablesAndLeavesViewsUncounted) {
  tltest::EndlessRows endless(SqliteHandle(*conn_), QStringLiteral("Endless"), 20000);
  ASSERT_TRUE(endless.Ok());
  Exec("CREATE VIEW [Lines] AS SELECT * FROM [Sales Lines]");
  const struct {
    const char* sql;
    long long count;
  } cases[] = {{"SELECT * FROM [Sales Lines]", 3}, {"SELECT * FROM [Endless]", -1}, {"SELECT * FROM [Lines]", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto rs = Open(c.sql, adOpenForwardOnly);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->CheapRecordCount(), c.count);
    EXPECT_FALSE(endless.GuardPassed());
  }
}

TEST_F(AdoSqlite, ErrorsCarryTheNumbersCallersBranchOn) {
  long long n = 0;
  EXPECT_EQ(conn_->Execute(QStringLiteral("SELECT * FROM [Missing]"), &n).number, err::kNoSuchTable);
  EXPECT_EQ(conn_->Execute(QStringLiteral("SELEC nonsense"), &n).number, err::kErrorsInCommand);
  auto missing = Connection::Create();
  AdoError e = missing->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/no/such/file.db"));
  EXPECT_EQ(e.number, err::kCantOpen);
  const QString junk = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/junk.mdb"), "not a database at all, just text");
  EXPECT_EQ(Connection::Create()->Open(junk).number, err::kCantOpen);
  EXPECT_EQ(conn_->Property(QStringLiteral("DBMS Name")).ToString(), "MS Jet");
}

TEST_F(AdoSqlite, ReadOnlyConnectionRefusesWritesAndTransactionsRollBack) {
  ASSERT_TRUE(conn_->BeginTrans().ok());
  Exec("DELETE FROM [Sales Lines]");
  ASSERT_TRUE(conn_->RollbackTrans().ok());
  auto rs = Open("SELECT Count(*) FROM [Sales Lines]");
  EXPECT_EQ(rs->Value(0).ToLong(), 3);
  rs->Close();
  ASSERT_TRUE(conn_->Close().ok());

  auto ro = Connection::Create();
  ASSERT_TRUE(ro->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Mode=Read;Data Source=") + path_).ok());
  EXPECT_TRUE(ro->IsReadOnly());
  long long n = 0;
  EXPECT_EQ(ro->Execute(QStringLiteral("DELETE FROM [Sales Lines]"), &n).number, err::kReadOnly);
}

// Writes big enough to make a checkpoint due: the log is copied back into the database file while
// the connection stays open (on a thread of the connection's own), another connection reads every
// committed row meanwhile, and the close waits for a copy under way and leaves no log behind.
TEST_F(AdoSqlite, BigWritesReachTheDatabaseFileWhileTheConnectionStaysOpen) {
  sqlite3* db = SqliteHandle(*conn_);
  ASSERT_NE(db, nullptr);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path_).constData(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  auto count = [&](sqlite3* on) {
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(on, "SELECT count(*) FROM \"Sales Lines\"", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  };
  const qint64 before = QFileInfo(path_).size();
  constexpr int kRows = 3000;  // of 1,500 bytes: some 1,100 pages a batch
  for (int batch = 1; batch <= 3; ++batch) {
    const QByteArray fill = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO \"Sales Lines\" (\"ID\", \"Notes\") SELECT i, randomblob(1500) FROM n").arg(kRows).toUtf8();
    ASSERT_EQ(sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_EQ(count(reader), 3 + batch * kRows);
  }
  const qint64 written = 3LL * kRows * 1500;
  for (int i = 0; i < 200 && QFileInfo(path_).size() < before + written; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(QFileInfo(path_).size(), before + written);

  // Once more, and closed at once: the copy under way, if any, finishes before the close, and the
  // last connection to close (here the reader) leaves no log.
  const QByteArray more = "INSERT INTO \"Sales Lines\" (\"ID\", \"Notes\") SELECT \"ID\", \"Notes\" FROM \"Sales Lines\"";
  ASSERT_EQ(sqlite3_exec(db, more.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(conn_->Close().ok());
  EXPECT_EQ(count(reader), 2 * (3 + 3 * kRows));
  sqlite3_close(reader);
  EXPECT_FALSE(QFile::exists(path_ + QStringLiteral("-wal")));

  auto again = Connection::Create();
  ASSERT_TRUE(again->Open(path_).ok());
  EXPECT_EQ(count(SqliteHandle(*again)), 2 * (3 + 3 * kRows));
}

// A stream of small commits (a script of single-row INSERTs) outruns the copying thread, which
// leaves the log no moment to start again from its beginning: once the log is long, a small
// commit copies it back itself, so the log stays some 4,000 to 6,000 frames long instead of
// growing by about one frame per commit (here to some 20,000 frames, 80 MB).
TEST_F(AdoSqlite, AStreamOfSmallCommitsKeepsTheLogShort) {
  sqlite3* db = SqliteHandle(*conn_);
  ASSERT_NE(db, nullptr);
  sqlite3_stmt* st = nullptr;
  long long pageSize = 0;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr), SQLITE_OK);
  if (sqlite3_step(st) == SQLITE_ROW) pageSize = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  ASSERT_GT(pageSize, 0);
  constexpr int kCommits = 20000;
  for (int i = 1; i <= kCommits; ++i) {
    long long n = 0;
    const QString sql = QStringLiteral("INSERT INTO [Sales Lines] ([ID], [Name]) VALUES (%1, 'row %1')").arg(i + 3);
    ASSERT_TRUE(conn_->Execute(sql, &n).ok()) << i;
  }
  // The log file keeps the length it once reached.
  const qint64 log = QFileInfo(path_ + QStringLiteral("-wal")).size();
  EXPECT_LE(log, 10000 * (pageSize + 24)) << log;
  long long n = 0;
  ASSERT_TRUE(conn_->Execute(QStringLiteral("DELETE FROM [Sales Lines] WHERE [ID] > 3"), &n).ok());
  EXPECT_EQ(n, kCommits);
}

// The statistics are switched off before the library's first use: the fixture has made a database
// file and filled a table, and nothing was counted.
TEST_F(AdoSqlite, TheLibraryKeepsNoMemoryStatistics) { EXPECT_EQ(sqlite3_memory_used(), 0); }

TEST(AdoConnectionString, ParsesQuotedValuesAndKeysIgnoringCase) {
  const QString cs = QStringLiteral("Provider=X;Data Source=\"C:\\a;b.mdb\"; user id = Ann ;Extended Properties={a=1;b=2}");
  EXPECT_EQ(ConnectionStringValue(cs, QStringLiteral("data source")), "C:\\a;b.mdb");
  EXPECT_EQ(ConnectionStringValue(cs, QStringLiteral("User ID")), "Ann");
  EXPECT_EQ(ConnectionStringValue(cs, QStringLiteral("Extended Properties")), "a=1;b=2");
  EXPECT_EQ(ConnectionStringValue(cs, QStringLiteral("Password")), "");
}

}  // namespace

namespace {

// Columns declared without a type (a table made by CREATE TABLE ... AS SELECT of expressions)
// take the type of the values stored in them, in the catalogue and in a recordset alike, so that
// 1047.29 after a whole 1000 still shows its decimals and counts as a number.
TEST_F(AdoSqlite, UntypedColumnsTakeTheTypeOfTheirStoredValues) {
  sqlite3* db = SqliteHandle(*conn_);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Made AS SELECT 1000 AS Amount, 7 AS Small, 5000000000 AS Wide, 'a' AS Word, "
                         "NULL AS Blank, 1 AS Mixed UNION ALL SELECT 1047.29, 8, 1, 'b', NULL, 'two'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  struct Case {
    const char* column;
    int type;
  };
  const Case cases[] = {{"Amount", adDouble}, {"Small", adInteger}, {"Wide", adBigInt},
                        {"Word", adVarWChar}, {"Blank", adVariant}, {"Mixed", adVarWChar}};
  std::vector<FieldInfo> columns;
  ASSERT_TRUE(conn_->Columns(QStringLiteral("Made"), columns).ok());
  ASSERT_EQ(columns.size(), std::size(cases));
  auto rs = Open("SELECT * FROM [Made]");
  ASSERT_TRUE(rs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(columns[i].type, cases[i].type) << cases[i].column;
    EXPECT_EQ(rs->Field(static_cast<int>(i)).type, cases[i].type) << cases[i].column;
  }
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Value(0).ToString(), "1047.29");
}

}  // namespace

namespace {

QByteArray PragmaOf(const QString& path, const char* pragma) {
  sqlite3* db = nullptr;
  QByteArray answer;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return answer;
}

// A new working database keeps a write-ahead log and its format number, and is left alone with
// no log or journal beside it; an existing file is never made again.
TEST(AdoSqliteCreate, ANewDatabaseIsAWorkingDatabaseAndAnExistingOneStays) {
  const QString path = tltest::FreshDir(QStringLiteral("create")) + QStringLiteral("/new.db");
  ASSERT_TRUE(CreateSqliteDatabase(path).ok());
  for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(QFileInfo::exists(path + QLatin1String(suffix))) << suffix;
  EXPECT_EQ(PragmaOf(path, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(PragmaOf(path, "PRAGMA user_version"), "1");
  const QByteArray before = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  EXPECT_FALSE(CreateSqliteDatabase(path).ok());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

}  // namespace
