// The paging model behind table grids: rows are read a block at a time as they are shown, by
// rowid ranges for tables, so a big table reads only what is looked at.

#include "TabsTestSupport.h"
#include "support/SessionLocale.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "workspace/tabs/RecordsetGridModel.h"

#include <string>

namespace tabstest {
namespace {

using tl::RecordsetGridModel;

class PagingTest : public TabsTest {
 protected:
  std::shared_ptr<tl::ado::Connection> Open() {
    auto c = tl::ado::Connection::Create();
    EXPECT_EQ(c->Open(db).number, 0);
    return c;
  }
  static std::shared_ptr<tl::ado::Recordset> Rs(const std::shared_ptr<tl::ado::Connection>& c, const QString& sql) {
    std::shared_ptr<tl::ado::Recordset> rs;
    EXPECT_EQ(c->OpenRecordset(sql, tl::ado::adOpenStatic, tl::ado::adLockOptimistic, tl::ado::adUseServer, rs).number, 0);
    return rs;
  }
};

TEST_F(PagingTest, ABigTableReadsOnlyTheBlocksAskedFor) {
  Exec(db,
       "CREATE TABLE Big (n INTEGER, t TEXT);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000)"
       " INSERT INTO Big SELECT x, 'row ' || x FROM c;");
  auto c = Open();
  auto rs = Rs(c, Q("Select * From [Big]"));
  RecordsetGridModel model(rs, 0, true);
  ASSERT_TRUE(model.UseKeysetPaging(c, Q("Big")));
  EXPECT_EQ(model.rowCount(), 200000);
  EXPECT_EQ(model.Value(0, 0).ToLong(), 1);
  EXPECT_EQ(model.Value(199999, 1).ToString(), Q("row 200000"));
  EXPECT_EQ(model.Value(100000, 0).ToLong(), 100001);
  EXPECT_EQ(model.Value(5, 0).ToLong(), 6);  // cached
  EXPECT_EQ(model.BlocksRead(), 3);
  EXPECT_LE(model.RowsRead(), 3 * RecordsetGridModel::kBlockRows);
  // Past the end: nothing.
  EXPECT_TRUE(model.Value(200000, 0).IsEmpty());
}

// A column of the table's own named like the rowid: the grid pages and writes by a name the
// table leaves free, so a cell edit changes its one row.
TEST_F(PagingTest, AColumnNamedRowidNeitherMisplacesNorMultipliesEdits) {
  Exec(db,
       "CREATE TABLE Own (rowid INTEGER, oid INTEGER, t TEXT);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300)"
       " INSERT INTO Own SELECT 7, 301 - x, 'row ' || x FROM c;"
       "DELETE FROM Own WHERE t = 'row 2';");
  auto c = Open();
  auto rs = Rs(c, Q("Select * From [Own]"));
  RecordsetGridModel model(rs, 0, false);
  ASSERT_TRUE(model.UseKeysetPaging(c, Q("Own")));
  ASSERT_EQ(model.rowCount(), 299);
  for (int r : {298, 0, 1, 127, 128, 200}) {
    EXPECT_EQ(model.Value(r, 2).ToString(), Q("row %1").arg(r == 0 ? 1 : r + 2)) << r;
    EXPECT_EQ(model.Value(r, 0).ToLong(), 7) << r;
  }
  ASSERT_TRUE(model.setData(model.index(150, 2), Q("edited")));
  auto check = Rs(c, Q("Select Count(*) From [Own] Where [t] = 'edited'"));
  EXPECT_EQ(check->Value(0).ToLong(), 1);
  check->Close();
  check = Rs(c, Q("Select [t] From [Own] Where [oid] = 149"));
  EXPECT_EQ(check->Value(0).ToString(), Q("edited"));
  check->Close();

  // Through the bound recordset's cursor (no keyset paging) the same.
  RecordsetGridModel byCursor(rs, 0, false);
  ASSERT_TRUE(byCursor.setData(byCursor.index(10, 2), Q("by cursor")));
  check = Rs(c, Q("Select Count(*) From [Own] Where [t] = 'by cursor'"));
  EXPECT_EQ(check->Value(0).ToLong(), 1);
}

TEST_F(PagingTest, RowAddressesAvoidShadowedNamesAndKnowWhenThereIsNone) {
  Exec(db,
       "CREATE TABLE Plain (a TEXT);"
       "CREATE TABLE OneShadow (RowID TEXT);"
       "CREATE TABLE TwoShadows (rowid TEXT, OID TEXT);"
       "CREATE TABLE AllShadowed (rowid TEXT, oid TEXT, _rowid_ TEXT);"
       "CREATE TABLE AllShadowedWithKey (rowid TEXT, oid TEXT, _rowid_ TEXT, ID INTEGER PRIMARY KEY);"
       "CREATE TABLE NoRowids (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
       "CREATE VIEW PlainView AS SELECT * FROM Plain;");
  auto c = Open();
  sqlite3* h = tl::ado::SqliteHandle(*c);
  const std::pair<const char*, const char*> cases[] = {
      {"Plain", "rowid"},  {"OneShadow", "oid"},         {"TwoShadows", "_rowid_"}, {"AllShadowed", ""},
      {"AllShadowedWithKey", "ID"}, {"NoRowids", ""}, {"PlainView", ""}, {"Missing", ""}};
  for (const auto& [table, address] : cases)
    EXPECT_EQ(tl::ado::SqliteRowAddress(h, Q(table)), Q(address)) << table;
}

TEST_F(PagingTest, RowidGapsAreFollowedByBlockStarts) {
  Exec(db,
       "CREATE TABLE Gaps (n INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) INSERT INTO Gaps SELECT x FROM c;"
       "DELETE FROM Gaps WHERE n % 3 = 0;");
  auto c = Open();
  auto rs = Rs(c, Q("Select * From [Gaps]"));
  RecordsetGridModel model(rs, 0, true);
  ASSERT_TRUE(model.UseKeysetPaging(c, Q("Gaps")));
  ASSERT_EQ(model.rowCount(), 667);
  // Every row shows the value the plain recordset has at that place.
  std::vector<long> expected;
  for (long n = 1; n <= 1000; ++n)
    if (n % 3 != 0) expected.push_back(n);
  for (int r : {666, 0, 1, 127, 128, 300, 665})
    EXPECT_EQ(model.Value(r, 0).ToLong(), expected[static_cast<size_t>(r)]) << r;
}

TEST_F(PagingTest, TheRowLimitAndViewsAndSortedQueries) {
  Exec(db,
       "CREATE TABLE T (n INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) INSERT INTO T SELECT x FROM c;"
       "CREATE VIEW V AS SELECT n FROM T WHERE n > 100;");
  auto c = Open();
  {
    RecordsetGridModel model(Rs(c, Q("Select * From [T]")), 300, true);
    ASSERT_TRUE(model.UseKeysetPaging(c, Q("T")));
    EXPECT_EQ(model.rowCount(), 300);
    EXPECT_EQ(model.Value(299, 0).ToLong(), 300);
  }
  {
    // A view has no rowids: its rows come through the recordset's cursor.
    RecordsetGridModel model(Rs(c, Q("Select * From [V]")), 0, true);
    EXPECT_FALSE(model.UseKeysetPaging(c, Q("V")));
    EXPECT_EQ(model.rowCount(), 400);
    EXPECT_EQ(model.Value(399, 0).ToLong(), 500);
    EXPECT_EQ(model.Value(0, 0).ToLong(), 101);
  }
  {
    RecordsetGridModel model(Rs(c, Q("Select * From [T] Order By [n] DESC")), 0, true);
    EXPECT_EQ(model.Value(0, 0).ToLong(), 500);
    EXPECT_EQ(model.Value(499, 0).ToLong(), 1);
    EXPECT_EQ(model.Value(130, 0).ToLong(), 370);
  }
}

TEST_F(PagingTest, ATableTabPagesItsRows) {
  tltest::SessionLocale english("en_US");  // the caption below is an English session's
  Exec(db,
       "CREATE TABLE Big (n INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) INSERT INTO Big SELECT x FROM c;");
  tl::BrowseRowLimit = 1000000;
  auto* w = NewWindow();
  w->ShowTable(Q("Big"), QString(), false, QString());
  tl::clsBrowseTable* tab = Tab(w, Q("Big"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->nRows, 300000);
  EXPECT_EQ(tab->Adodc->Caption(), Q("Big - 300,000 Rows"));
  RecordsetGridModel* model = tab->GridModel();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->KeysetPaging());
  QCoreApplication::processEvents();
  tab->Grid->SetTopRow(300000);
  tab->Grid->SetRow(300000);
  QCoreApplication::processEvents();
  EXPECT_EQ(tab->Grid->TextMatrix(300000, 0), Q("300000"));
  // What was shown, a block or two at either end; never the table.
  EXPECT_LE(model->RowsRead(), 6 * RecordsetGridModel::kBlockRows);
}

// A table holding more rows than the grid's row limit says both numbers.
TEST_F(PagingTest, ATableOverTheRowLimitSaysHowManyItHolds) {
  Exec(db,
       "CREATE TABLE Big (n INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2500) INSERT INTO Big SELECT x FROM c;");
  // The counts in the session's form, as a person reads them.
  struct Case {
    const char* session;
    int rowLimit;
    const char* caption;
  };
  for (const Case& c : {Case{"en_US", 1000, "Big - 1,000 of 2,500 rows shown"}, Case{"en_US", 2500, "Big - 2,500 Rows"},
                        Case{"en_US", 9999, "Big - 2,500 Rows"}, Case{"de_DE", 1000, "Big - 1.000 of 2.500 rows shown"},
                        Case{"de_DE", 9999, "Big - 2.500 Rows"},
                        Case{"fr_FR", 1000, "Big - 1\u202f000 of 2\u202f500 rows shown"},
                        Case{"fr_FR", 9999, "Big - 2\u202f500 Rows"}}) {
    tltest::SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    tl::BrowseRowLimit = c.rowLimit;
    auto* w = NewWindow();
    w->ShowTable(Q("Big"), QString(), false, QString());
    tl::clsBrowseTable* tab = Tab(w, Q("Big"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Adodc->Caption(), Q(c.caption)) << c.session << " " << c.rowLimit;
    tltest::UnloadAllWindows();
  }
}

// Statements of conn that are part-way through their rows (each keeps a read open).
int BusyStatements(const std::shared_ptr<tl::ado::Connection>& conn) {
  sqlite3* handle = tl::ado::SqliteHandle(*conn);
  int busy = 0;
  for (sqlite3_stmt* st = sqlite3_next_stmt(handle, nullptr); st; st = sqlite3_next_stmt(handle, st))
    if (sqlite3_stmt_busy(st)) ++busy;
  return busy;
}

long long CountOn(const std::shared_ptr<tl::ado::Connection>& conn, const char* table) {
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("SELECT count(*) FROM ") + table;
  if (sqlite3_prepare_v2(tl::ado::SqliteHandle(*conn), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
  const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  return n;
}

// However the grid pages (rowid ranges with and without gaps, a sorted query's cursor, a view),
// it keeps no read open between page fetches and edits: rows another connection writes are
// seen on the grid's connection at once.
TEST_F(PagingTest, NoReadStaysOpenBetweenPageFetches) {
  Exec(db,
       "CREATE TABLE T (n INTEGER, t TEXT);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) INSERT INTO T SELECT x, 'r' || x FROM c;"
       "CREATE TABLE Gaps (n INTEGER, t TEXT);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) INSERT INTO Gaps SELECT x, 'r' || x FROM c;"
       "DELETE FROM Gaps WHERE n % 7 = 0;"
       "CREATE VIEW V AS SELECT n FROM T WHERE n > 1000;"
       "CREATE TABLE Other (n INTEGER);");
  const struct {
    const char* what;
    const char* sql;
    const char* keysetTable;  // null: the recordset's cursor
    int row;                  // a row far down, then one back near the top
    long long first;
    long long far;
  } cases[] = {
      {"rowid ranges", "Select * From [T]", "T", 2500, 1, 2501},
      {"rowid ranges with gaps", "Select * From [Gaps]", "Gaps", 2000, 1, 2334},
      {"sorted cursor", "Select * From [T] Order By [n] DESC", nullptr, 2500, 3000, 500},
      {"view cursor", "Select * From [V]", nullptr, 1500, 1001, 2501},
  };
  long long others = 0;
  for (const auto& c : cases) {
    auto conn = Open();
    RecordsetGridModel model(Rs(conn, Q(c.sql)), 0, false);
    if (c.keysetTable) {
      ASSERT_TRUE(model.UseKeysetPaging(conn, Q(c.keysetTable))) << c.what;
    }
    EXPECT_EQ(BusyStatements(conn), 0) << c.what << ": bound";
    EXPECT_EQ(model.Value(0, 0).ToLongLong(), c.first) << c.what;
    EXPECT_EQ(model.Value(c.row, 0).ToLongLong(), c.far) << c.what;
    EXPECT_EQ(model.Value(c.row + RecordsetGridModel::kBlockRows, 0).IsEmpty(), false) << c.what;
    EXPECT_EQ(BusyStatements(conn), 0) << c.what << ": after the fetches";
    if (std::string(c.what) != "view cursor") {
      // The text column: the order of the rows the next cases read stays as it is.
      EXPECT_TRUE(model.setData(model.index(c.row, 1), Q("edited"))) << c.what;
      EXPECT_EQ(model.Value(c.row, 1).ToString(), Q("edited")) << c.what;
      EXPECT_EQ(CountOn(conn, "T WHERE t = 'edited'") + CountOn(conn, "Gaps WHERE t = 'edited'"), 1) << c.what;
      Exec(db, "UPDATE T SET t = 'r' WHERE t = 'edited'; UPDATE Gaps SET t = 'r' WHERE t = 'edited';");
      EXPECT_EQ(BusyStatements(conn), 0) << c.what << ": after an edit";
    }
    // A row written through another connection is seen on the grid's connection.
    Exec(db, "INSERT INTO Other VALUES (1);");
    ++others;
    EXPECT_EQ(CountOn(conn, "Other"), others) << c.what;
    // The rows already shown stay as they were; further fetches still find their rows.
    EXPECT_EQ(model.Value(0, 0).ToLongLong(), c.first) << c.what;
    EXPECT_EQ(model.Value(1000, 0).IsEmpty(), false) << c.what;
    EXPECT_EQ(BusyStatements(conn), 0) << c.what << ": at the end";
  }
}

// The first column of every row of sql on conn, as text.
QStringList ColumnOn(const std::shared_ptr<tl::ado::Connection>& conn, const char* sql) {
  QStringList out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(tl::ado::SqliteHandle(*conn), sql, -1, &st, nullptr) != SQLITE_OK) return out;
  while (sqlite3_step(st) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

// Tables without rowids page by their key and are written by it: across blocks every row shows
// once, in key order; a cell edit changes its one row; a key edit moves the row; a key already
// taken or left empty is refused with the engine's message and nothing changes.
TEST_F(PagingTest, TablesWithoutRowidsPageAndEditByTheirKey) {
  Exec(db,
       "CREATE TABLE Codes (Code TEXT PRIMARY KEY, Name TEXT) WITHOUT ROWID;"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300)"
       " INSERT INTO Codes SELECT printf(CASE x % 3 WHEN 0 THEN 'O''Brien %03d' WHEN 1 THEN 'say \"%03d\"' ELSE 'k %03d' END,"
       " 301 - x), 'n' || x FROM c;"
       "CREATE TABLE Pairs (b TEXT, a INTEGER, v TEXT, PRIMARY KEY (a, b)) WITHOUT ROWID;"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300)"
       " INSERT INTO Pairs SELECT CASE x % 2 WHEN 0 THEN 'y' ELSE 'x''s' END, 1000 - (x + 1) / 2, 'v' || x FROM c;");
  const struct {
    const char* table;
    const char* keysInOrder;  // the key of every row as the grid shows it, in key order
    int keyColumn;            // the key column edited (of Pairs: its first key column a)
    int valueColumn;
    const char* newKey;       // sorts after every other key
    const char* takenKey;     // row 0's key changed to that of row 2
    const char* countEdited;  // rows holding the edited value, and under which key
    const char* countMoved;
  } cases[] = {
      {"Codes", "SELECT Code FROM Codes ORDER BY Code", 0, 1, "zz 'new' \"key\"", "O'Brien 007",
       "Codes WHERE Name = 'edited'", "Codes WHERE Code = 'zz ''new'' \"key\"' AND Name = 'n300'"},
      {"Pairs", "SELECT a || '|' || b FROM Pairs ORDER BY a, b", 1, 2, "2000", "851",
       "Pairs WHERE v = 'edited'", "Pairs WHERE a = 2000 AND b = 'x''s' AND v = 'v299'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    auto conn = Open();
    auto keyOf = [&c](RecordsetGridModel& m, int row) {
      return std::string(c.table) == "Codes" ? m.Value(row, 0).ToString()
                                             : m.Value(row, 1).ToString() + Q("|") + m.Value(row, 0).ToString();
    };
    RecordsetGridModel model(Rs(conn, Q("Select * From [%1]").arg(Q(c.table))), 0, false);
    EXPECT_FALSE(model.UseKeysetPaging(conn, Q(c.table)));
    ASSERT_EQ(model.rowCount(), 300);
    // Block by block from the last row back to the first: each block is sought by its key.
    const QStringList expected = ColumnOn(conn, c.keysInOrder);
    ASSERT_EQ(expected.size(), 300);
    QStringList shown;
    for (int r = 299; r >= 0; --r) shown.prepend(keyOf(model, r));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(BusyStatements(conn), 0);

    ASSERT_TRUE(model.setData(model.index(200, c.valueColumn), Q("edited")));
    EXPECT_EQ(CountOn(conn, c.countEdited), 1);
    EXPECT_EQ(model.Value(200, c.valueColumn).ToString(), Q("edited"));
    EXPECT_EQ(keyOf(model, 200), expected.at(200));

    // The row at 0 takes a key that sorts last: it shows at the end, the others move up.
    const QString valueOfFirst = model.Value(0, c.valueColumn).ToString();
    ASSERT_TRUE(model.setData(model.index(0, c.keyColumn), Q(c.newKey)));
    EXPECT_EQ(CountOn(conn, c.countMoved), 1) << valueOfFirst.toStdString();
    EXPECT_EQ(CountOn(conn, c.table), 300);
    EXPECT_EQ(keyOf(model, 0), expected.at(1));
    EXPECT_EQ(model.Value(299, c.keyColumn).ToString(), Q(c.newKey));
    EXPECT_EQ(model.Value(299, c.valueColumn).ToString(), valueOfFirst);
    EXPECT_EQ(model.Value(199, c.valueColumn).ToString(), Q("edited"));
    EXPECT_EQ(BusyStatements(conn), 0);

    // A key that another row holds, and no key at all: the engine's message, the row as it was.
    const QString before = keyOf(model, 0);
    for (const auto& [value, message] : {std::pair{Q(c.takenKey), Q("UNIQUE constraint failed")},
                                         std::pair{QString(), Q("NOT NULL constraint failed")}}) {
      messages.calls.clear();
      EXPECT_FALSE(model.setData(model.index(0, c.keyColumn), value));
      ASSERT_EQ(messages.calls.size(), 1u);
      EXPECT_TRUE(messages.calls.front().prompt.contains(message)) << messages.calls.front().prompt.toStdString();
      EXPECT_EQ(keyOf(model, 0), before);
      EXPECT_EQ(CountOn(conn, c.table), 300);
    }
    EXPECT_EQ(ColumnOn(conn, c.keysInOrder).mid(0, 299), expected.mid(1));
  }
}

// Block after block, a table without rowids is read about once in all (each block is sought by
// the key of the row before it), and its last block without passing over the others.
TEST_F(PagingTest, ATableWithoutRowidsIsReadBlockByBlock) {
  Exec(db,
       "CREATE TABLE Codes (Code TEXT PRIMARY KEY, Name TEXT) WITHOUT ROWID;"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000)"
       " INSERT INTO Codes SELECT printf('k%06d', x * 7 % 20011), 'n' || x FROM c;");
  auto conn = Open();
  sqlite3* h = tl::ado::SqliteHandle(*conn);
  long long work = 0;  // the engine's work, in units of 10 instructions
  sqlite3_progress_handler(h, 10, [](void* w) { ++*static_cast<long long*>(w); return 0; }, &work);
  {
    auto rs = Rs(conn, Q("Select * From [Codes]"));
    while (!rs->IsEOF()) ASSERT_TRUE(rs->MoveNext().ok());
  }
  const long long pass = work;
  ASSERT_GT(pass, 1000);
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    RecordsetGridModel model(Rs(conn, Q("Select * From [Codes]")), 0, readOnly);
    work = 0;
    EXPECT_EQ(model.Value(19999, 1).IsEmpty(), false);
    EXPECT_LT(work * 10, pass) << work << " against a pass of " << pass;
    if (readOnly) continue;
    work = 0;
    QString last;
    for (int r = 0; r < 20000; r += RecordsetGridModel::kBlockRows) {
      const QString code = model.Value(r, 0).ToString();
      ASSERT_LT(last, code) << r;
      last = code;
    }
    EXPECT_LT(work, 3 * pass) << work << " against a pass of " << pass;
    EXPECT_EQ(BusyStatements(conn), 0);
  }
  sqlite3_progress_handler(h, 0, nullptr, nullptr);
}

// A table tab of a table without rowids opens editable and writes through, sorted or not; a
// view over it stays read-only and says so.
TEST_F(PagingTest, ATableTabOfATableWithoutRowidsIsEditableAndItsViewIsNot) {
  Exec(db,
       "CREATE TABLE Rates (Code TEXT PRIMARY KEY, Rate DOUBLE) WITHOUT ROWID;"
       "INSERT INTO Rates VALUES ('b''s', 2), ('a', 1), ('c', 3);"
       "CREATE VIEW RatesView AS SELECT * FROM Rates;");
  auto* w = NewWindow();
  w->ShowTable(Q("Rates"), QString(), false, QString());
  tl::clsBrowseTable* tab = Tab(w, Q("Rates"));
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->bRO);
  EXPECT_TRUE(tab->Grid->Editable());
  EXPECT_EQ(tab->Grid->TextMatrix(2, 0), Q("b's"));
  QAbstractItemModel* grid = tab->Grid->model();
  ASSERT_TRUE(grid->flags(grid->index(1, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->setData(grid->index(1, 1), Q("5")));
  EXPECT_EQ(CountOn(w->oConn, "Rates WHERE Code = 'b''s' AND Rate = 5"), 1);
  EXPECT_EQ(CountOn(w->oConn, "Rates WHERE Rate = 5"), 1);
  tab->SortGrid(Q("Rate"));
  EXPECT_EQ(tab->Grid->TextMatrix(1, 0), Q("a"));
  EXPECT_TRUE(tab->Grid->model()->setData(tab->Grid->model()->index(1, 1), Q("4")));
  EXPECT_EQ(CountOn(w->oConn, "Rates WHERE Code = 'c' AND Rate = 4"), 1);

  w->ShowTable(Q("RatesView"), QString(), false, QString());
  tl::clsBrowseTable* view = Tab(w, Q("RatesView"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->bRO);
  EXPECT_FALSE(view->Grid->model()->flags(view->Grid->model()->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(view->Grid->model()->setData(view->Grid->model()->index(0, 1), Q("9")));
  EXPECT_TRUE(w->StatusBarPane(2).contains(Q("read-only"))) << w->StatusBarPane(2).toStdString();
  EXPECT_EQ(CountOn(w->oConn, "Rates WHERE Rate = 9"), 0);
}

// An open table tab: rows that another connection adds to another table show when that table
// is opened in a tab of the same window, and in the open tab itself once it reloads.
TEST_F(PagingTest, AnOpenTabDoesNotHideRowsWrittenElsewhere) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->Grid->TextMatrix(1, 0), Q("North"));
  sales->SortGrid(Q("Region"));
  EXPECT_EQ(sales->Grid->TextMatrix(1, 0), Q("East"));
  Exec(db, "INSERT INTO Items VALUES ('C', 3); INSERT INTO Sales VALUES ('Atlantis', 1, 1);");
  w->ShowTable(Q("Items"), QString(), false, QString());
  tl::clsBrowseTable* items = Tab(w, Q("Items"));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->nRows, 3);
  EXPECT_EQ(items->Grid->TextMatrix(3, 0), Q("C"));
  sales->Refresh(false);
  EXPECT_EQ(sales->nRows, 4);
  EXPECT_EQ(sales->Grid->TextMatrix(1, 0), Q("Atlantis"));
  EXPECT_EQ(BusyStatements(w->oConn), 0);
}

// A large result made on the window's connection while a table tab shows its rows: the window
// holds the only connection to the file, so the statement is written past the write-ahead log;
// the tab pages, edits and is read again afterwards, and the log is back.
TEST_F(PagingTest, ATableTabReadsOnAcrossALargeResultWrittenPastTheLog) {
  Exec(db,
       "CREATE TABLE Wide (n INTEGER, t TEXT);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000)"
       " INSERT INTO Wide SELECT x, printf('%0200d', x) FROM c;");
  struct Threshold {
    long long previous = tl::ado::SetLargeResultJournalBytes(0);
    ~Threshold() { tl::ado::SetLargeResultJournalBytes(previous); }
  } threshold;
  auto* w = NewWindow();
  w->ShowTable(Q("Wide"), QString(), false, QString());
  tl::clsBrowseTable* tab = Tab(w, Q("Wide"));
  ASSERT_NE(tab, nullptr);
  RecordsetGridModel* model = tab->GridModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Value(4000, 0).ToLongLong(), 4001);
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(tl::ado::SqliteHandle(*w->oConn), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr),
            SQLITE_OK);

  long long n = 0;
  EXPECT_TRUE(w->oConn->Execute(Q("SELECT [n], [t] INTO [WideCopy] FROM [Wide] ORDER BY [n] DESC"), &n).ok());
  EXPECT_EQ(CountOn(w->oConn, "WideCopy"), 5000);
  // Its 1 MB of pages went into the file, not through the log.
  EXPECT_LT(QFileInfo(db + Q("-wal")).size(), 64 * 1024);
  EXPECT_EQ(ColumnOn(w->oConn, "PRAGMA journal_mode"), QStringList{Q("wal")});

  EXPECT_EQ(model->Value(0, 0).ToLongLong(), 1);
  EXPECT_EQ(model->Value(4999, 0).ToLongLong(), 5000);
  EXPECT_TRUE(model->setData(model->index(2500, 1), Q("edited")));
  EXPECT_EQ(CountOn(w->oConn, "Wide WHERE n = 2501 AND t = 'edited'"), 1);
  EXPECT_EQ(BusyStatements(w->oConn), 0);
}

}  // namespace
}  // namespace tabstest
