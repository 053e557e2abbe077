// Tables without rowids: their rows are read in the order of their key, sought by it, and
// written, moved and deleted by it; a row without a key value or with a key already taken is
// refused with the engine's message and nothing changes.

#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"

#include "support/TestEnv.h"
#include "TestText.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tl;
using namespace tl::ado;

namespace {

// The text key of row n: quotes, blanks and letter case that an address written into the
// statement's text would get wrong.
QString CodeOf(int n) {
  static const char* const kinds[] = {"O'Brien %1", "say \"%1\"", "plain %1", "Plain %1"};
  return Q(kinds[n % 4]).arg(n, 4, 10, QLatin1Char('0'));
}

class AdoSqliteRowKey : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tltest::FreshDir(Q("adokey")) + Q("/work.db");
    ASSERT_TRUE(CreateSqliteDatabase(path_).ok());
    conn_ = Connection::Create();
    ASSERT_TRUE(conn_->Open(path_).ok()) << conn_->LastError().description.toStdString();
    db_ = SqliteHandle(*conn_);
    // One key of text; one of two columns whose key order is not their column order.
    Run("CREATE TABLE Codes (Code TEXT PRIMARY KEY, Name TEXT) WITHOUT ROWID;"
        "CREATE TABLE Pairs (b TEXT, a INTEGER, v TEXT, PRIMARY KEY (a, b)) WITHOUT ROWID;");
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO Codes VALUES (?1, ?2)", -1, &st, nullptr), SQLITE_OK);
    for (int n = 0; n < kRows; ++n) {
      const QByteArray code = CodeOf(n).toUtf8();
      sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, QByteArray("name ").append(QByteArray::number(n)).constData(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    codes_.clear();
    for (int n = 0; n < kRows; ++n) codes_ << CodeOf(n);
    std::sort(codes_.begin(), codes_.end(), [](const QString& x, const QString& y) { return x.toUtf8() < y.toUtf8(); });
    // a descending by insertion, two b per a.
    Run("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300)"
        " INSERT INTO Pairs SELECT CASE x % 2 WHEN 0 THEN 'y' ELSE 'x''s' END, 1000 - (x + 1) / 2, 'v' || x FROM c;");
  }
  void Run(const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  long long Count(const char* where) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("SELECT count(*) FROM ") + where;
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return -1;
    const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
  std::shared_ptr<Recordset> Open(const QString& sql, LockTypeEnum lock = adLockOptimistic) {
    std::shared_ptr<Recordset> rs;
    const AdoError e = conn_->OpenRecordset(sql, adOpenStatic, lock, adUseServer, rs);
    EXPECT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
    return rs;
  }

  static constexpr int kRows = 700;
  QString path_;
  std::shared_ptr<Connection> conn_;
  sqlite3* db_ = nullptr;
  QStringList codes_;  // the keys of Codes in key order
};

TEST_F(AdoSqliteRowKey, TheKeyIsTheRowidOrThePrimaryKeyInKeyOrder) {
  Run("CREATE TABLE Plain (a TEXT);"
      "CREATE TABLE Shadowed (rowid TEXT, oid TEXT, _rowid_ TEXT NOT NULL, PRIMARY KEY (_rowid_, oid));"
      "CREATE TABLE ShadowedNotNull (rowid TEXT NOT NULL, oid TEXT, _rowid_ TEXT NOT NULL, PRIMARY KEY (_rowid_, rowid));"
      "CREATE TABLE Keyless (rowid TEXT, oid TEXT, _rowid_ TEXT);"
      "CREATE VIEW CodesView AS SELECT * FROM Codes;");
  const std::pair<const char*, QStringList> cases[] = {
      {"Codes", {Q("Code")}},
      {"pairs", {Q("a"), Q("b")}},
      {"Plain", {Q("rowid")}},
      // A key of a table with rowids that may hold Null names no single row.
      {"Shadowed", {}},
      {"ShadowedNotNull", {Q("_rowid_"), Q("rowid")}},
      {"Keyless", {}},
      {"CodesView", {}},
      {"Missing", {}},
  };
  for (const auto& [table, key] : cases) EXPECT_EQ(SqliteRowKey(db_, Q(table)), key) << table;
  EXPECT_EQ(SqliteRowAddress(db_, Q("Codes")), QString());
}

// A whole table is read in key order however far the cursor jumps, and a jump passes over keys
// only: no whole pass over the rows.
TEST_F(AdoSqliteRowKey, AWholeTableIsReadAndSoughtInKeyOrder) {
  for (const LockTypeEnum lock : {adLockReadOnly, adLockOptimistic}) {
    SCOPED_TRACE(lock);
    auto rs = Open(Q("Select * From [Codes]"), lock);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->FieldCount(), 2);
    EXPECT_EQ(rs->RecordCount(), kRows);
    for (int i = 0; i < kRows; ++i, rs->MoveNext()) ASSERT_EQ(rs->Value(0).ToString(), codes_.at(i)) << i;
    EXPECT_TRUE(rs->IsEOF());
    for (const int at : {650, 3, 400, 399, 0, 699, 120}) {
      ASSERT_TRUE(rs->MoveFirst().ok());
      ASSERT_TRUE(rs->Move(at).ok());
      EXPECT_EQ(rs->Value(0).ToString(), codes_.at(at)) << at;
      ASSERT_TRUE(rs->MovePrevious().ok() || at == 0);
      if (at > 0) {
        EXPECT_EQ(rs->Value(0).ToString(), codes_.at(at - 1)) << at;
      }
    }
  }
  auto pairs = Open(Q("Select * From [Pairs]"));
  ASSERT_TRUE(pairs->MoveLast().ok());
  EXPECT_EQ(pairs->Value(1).ToLong(), 999);
  EXPECT_EQ(pairs->Value(0).ToString(), Q("y"));
  ASSERT_TRUE(pairs->Move(-200).ok());  // far behind the rows at hand: sought by (a, b)
  EXPECT_EQ(pairs->Value(1).ToLong(), 899);
  EXPECT_EQ(pairs->Value(0).ToString(), Q("y"));
  ASSERT_TRUE(pairs->MovePrevious().ok());
  EXPECT_EQ(pairs->Value(1).ToLong(), 899);
  EXPECT_EQ(pairs->Value(0).ToString(), Q("x's"));
}

TEST_F(AdoSqliteRowKey, EditsAndDeletesChangeTheOneRowTheCursorIsOn) {
  const struct {
    const char* what;
    const char* sql;
    int move;  // from the first row, or (negative) back from the last
  } cases[] = {
      {"whole table", "Select * From [Codes]", 301},
      {"whole table, sought back", "Select * From [Codes]", -500},
      {"sorted", "Select * From [Codes] Order By [Name] Desc", 5},
      {"filtered", "Select [Name], [Code] From [Codes] Where [Code] Like 'O*'", 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto rs = Open(Q(c.sql));
    ASSERT_TRUE(rs);
    if (c.move < 0) {
      ASSERT_TRUE(rs->MoveLast().ok());
    }
    ASSERT_TRUE(rs->Move(c.move).ok());
    const int name = rs->FieldIndex(Q("Name")), code = rs->FieldIndex(Q("Code"));
    const QString key = rs->Value(code).ToString();
    ASSERT_TRUE(rs->SetValue(name, Variant(Q("edited"))).ok());
    ASSERT_TRUE(rs->Update().ok());
    ASSERT_EQ(Count("Codes WHERE Name = 'edited'"), 1);
    auto check = Open(Q("Select [Code] From [Codes] Where [Name] = 'edited'"), adLockReadOnly);
    EXPECT_EQ(check->Value(0).ToString(), key);
    check->Close();
    // The key itself: the row is written under its old key and then found under its new one.
    ASSERT_TRUE(rs->SetValue(code, Variant(Q("zz 'moved' \"row\""))).ok());
    ASSERT_TRUE(rs->Update().ok());
    EXPECT_EQ(Count("Codes WHERE Code = 'zz ''moved'' \"row\"' AND Name = 'edited'"), 1);
    EXPECT_EQ(rs->Value(code).ToString(), Q("zz 'moved' \"row\""));
    ASSERT_TRUE(rs->SetValue(name, Variant(Q("again"))).ok());
    ASSERT_TRUE(rs->Update().ok());
    EXPECT_EQ(Count("Codes WHERE Code = 'zz ''moved'' \"row\"' AND Name = 'again'"), 1);
    EXPECT_EQ(Count("Codes"), kRows);
    ASSERT_TRUE(rs->Delete().ok());
    EXPECT_EQ(Count("Codes"), kRows - 1);
    EXPECT_EQ(Count("Codes WHERE Name IN ('edited', 'again')"), 0);
    rs->Close();
    // Back to the fixture's rows for the next case.
    const QByteArray restore = QStringLiteral("INSERT INTO Codes VALUES ('%1', 'name')").arg(QString(key).replace(Q("'"), Q("''"))).toUtf8();
    Run(restore.constData());
  }
  // Two key columns, one of them text with a quote.
  auto pairs = Open(Q("Select * From [Pairs] Where [a] = 900"));
  ASSERT_EQ(pairs->RecordCount(), 2);
  ASSERT_TRUE(pairs->MoveNext().ok());
  ASSERT_EQ(pairs->Value(0).ToString(), Q("y"));
  ASSERT_TRUE(pairs->SetValue(2, Variant(Q("two keys"))).ok());
  ASSERT_TRUE(pairs->Update().ok());
  EXPECT_EQ(Count("Pairs WHERE v = 'two keys'"), 1);
  EXPECT_EQ(Count("Pairs WHERE v = 'two keys' AND a = 900 AND b = 'y'"), 1);
  ASSERT_TRUE(pairs->MovePrevious().ok());
  ASSERT_TRUE(pairs->SetValue(1, Variant(5)).ok());
  ASSERT_TRUE(pairs->Update().ok());
  EXPECT_EQ(Count("Pairs WHERE a = 5 AND b = 'x''s'"), 1);
  EXPECT_EQ(Count("Pairs WHERE a = 900"), 1);
  ASSERT_TRUE(pairs->Delete().ok());
  EXPECT_EQ(Count("Pairs WHERE a = 5"), 0);
  EXPECT_EQ(Count("Pairs"), 299);
}

TEST_F(AdoSqliteRowKey, ANewRowNeedsAKeyOfItsOwn) {
  auto rs = Open(Q("Select * From [Pairs]"));
  ASSERT_TRUE(rs);
  // A key already taken, and a key without its second column: the engine's refusal, nothing kept.
  const struct {
    const char* what;
    Variant a, b;
    const char* message;
  } refused[] = {
      {"duplicate", Variant(900), Variant(Q("x's")), "UNIQUE constraint failed: Pairs.a, Pairs.b"},
      {"missing", Variant(7), Variant::Null(), "NOT NULL constraint failed: Pairs.b"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetValue(1, r.a).ok());
    ASSERT_TRUE(rs->SetValue(0, r.b).ok());
    ASSERT_TRUE(rs->SetValue(2, Variant(Q("new"))).ok());
    const AdoError e = rs->Update();
    EXPECT_EQ(e.number, err::kIntegrity);
    EXPECT_TRUE(e.description.contains(Q(r.message))) << e.description.toStdString();
    EXPECT_EQ(Count("Pairs"), 300);
    EXPECT_EQ(Count("Pairs WHERE v = 'new'"), 0);
    EXPECT_EQ(rs->RecordCount(), 300);
  }
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetValue(1, Variant(1)).ok());
  ASSERT_TRUE(rs->SetValue(0, Variant(Q("it's new"))).ok());
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(Count("Pairs WHERE a = 1 AND b = 'it''s new'"), 1);
  EXPECT_EQ(rs->RecordCount(), 301);
}

}  // namespace
