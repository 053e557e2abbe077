// Benchmark of the test-set engine: a test set whose code runs three SQL blocks over a
// 1,000,000-row table, opened, converted and run through the script host, against the same three
// statements run bare through the data layer on the same connection in the same run (bound 1.2);
// each stock set over a 1,000,000-row invoice table against its best single SQLite statement
// (bound 1.5, paired rounds); and reading and converting test-set texts of 10,000 and 100,000
// lines (the time must grow linearly: about 10 for ten times the lines).
#include "BenchSupport.h"

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParser.h"
#include "testsets/modTestSets.h"

#include <QApplication>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each statement makes its table with INTO, so DropResults has to run before a repeat and must
// name the same tables. On the generated rows TS1 gets 300 groups, TS2 about a tenth of the rows
// and TS3 two groups.
const char* const kStatements[] = {
    "SELECT [Qty], Count(*) AS [N], Sum([Amount]) AS [Total] INTO [TS1] FROM [Big] GROUP BY [Qty]",
    "SELECT [ID], [Name], [Amount] INTO [TS2] FROM [Big] WHERE [Amount] >= 900",
    "SELECT [Flag], Count(*) AS [N], Max([Ratio]) AS [Top] INTO [TS3] FROM [Big] GROUP BY [Flag]",
};

void DropResults(const std::shared_ptr<ado::Connection>& conn) {
  for (const char* t : {"TS1", "TS2", "TS3"})
    if (svTableExists(conn, QString::fromLatin1(t))) svDropTable(conn, QString::fromLatin1(t), false);
}

// A test-set database with one set whose code runs the three statements as SQL blocks.
std::shared_ptr<ado::Connection> TestSetDatabase() {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/bench TestSets.db");
  QFile::remove(path);
  ado::CreateSqliteDatabase(path);
  std::shared_ptr<ado::Connection> t = svOpenDB(path);
  svExecSQL(t, QStringLiteral("CREATE TABLE [TestSets] ([ID] LONG, [Category] TEXT(255), [Name] TEXT(255), [Code] MEMO, "
                              "[Enabled] BIT, [Configured] BIT, [LastRun] DATETIME, [Order] LONG)"));
  svExecSQL(t, QStringLiteral("CREATE TABLE [TestSetMappings] ([TableName] TEXT(255), [ActTableName] TEXT(255), "
                              "[FieldName] TEXT(255), [ActFieldName] TEXT(255), [FieldType] TEXT(50))"));
  // Maps Data to Big and its field Amount to Amount; the pair matches the Data,Amount:N line in
  // the requires block below.
  svExecSQL(t, QStringLiteral("INSERT INTO [TestSetMappings] VALUES ('Data', 'Big', 'Amount', 'Amount', 'N')"));
  QString code = QStringLiteral("<requires>\r\nData,Amount:N\r\n</requires>\r\nStart\r\n");
  for (int i = 0; i < 3; ++i) {
    QString sql = QString::fromLatin1(kStatements[i]);
    sql.replace(QStringLiteral("[Big]"), QStringLiteral("[$Data$]"));
    code += QStringLiteral("<svSQL>\r\n") + sql + QStringLiteral("\r\n</svSQL>\r\n");
  }
  code += QStringLiteral("End\r\n");
  // The code goes into a quoted SQL literal, so its quotes are doubled. The three statements hold
  // none, but one added later may.
  code.replace(QLatin1Char('\''), QStringLiteral("''"));
  // ID 1 is the number main passes to OpenSet.
  svExecSQL(t, QStringLiteral("INSERT INTO [TestSets] VALUES (1, 'Bench', 'Three blocks', '") + code + QStringLiteral("', -1, -1, Null, 0)"));
  return t;
}

// A test-set text of `lines` physical lines: comments, code lines, continued lines and SQL blocks.
QString LongText(int lines) {
  QString t = QStringLiteral("<description>\r\nLong\r\n</description>\r\nStart\r\n");
  // The four opening lines are already counted. A pass through the four kinds adds 1 + 2 + 4 + 1 =
  // 8, and one line is left for End: for 100 lines n reaches 92 after eleven passes, then 93, 95
  // and 99. A new kind must add its true number of physical lines, or the growth figure compares
  // wrong sizes.
  int n = 4;
  for (int i = 0; n < lines - 1; ++i) {
    switch (i % 4) {
      case 0: t += QStringLiteral("; note %1\r\n").arg(i); n += 1; break;
      case 1: t += QStringLiteral("x = x + %1 \\\\\r\n\t+ 1\r\n").arg(i); n += 2; break;
      case 2: t += QStringLiteral("<svSQL>\r\nSELECT [a], '%1' INTO [t%1]\r\nFROM [b]\r\n</svSQL>\r\n").arg(i); n += 4; break;
      default: t += QStringLiteral("\tsv.StatusUpdate \"Step %1\"#013 done\r\n").arg(i); n += 1; break;
    }
  }
  return t + QStringLiteral("End\r\n");
}

// GetNextLine moves p on and sets it to -1 at the end of the text, so p is tested before the line
// is counted. Reading and converting are timed together; the character count only shows that
// something was read.
double ReadAndConvert(const QString& text) {
  clsTestSetParser parser;
  const auto t0 = std::chrono::steady_clock::now();
  int p = 1;
  long long count = 0;
  for (;;) {
    const QString line = parser.GetNextLine(p, text);
    if (p == -1) break;
    count += line.size();
  }
  const QString script = parser.ConvertToVBScript(text);
  const double s = Seconds(t0);
  if (count == 0 || script.isEmpty()) std::printf("reading: nothing read\n");
  return s;
}

// The stock sets, each with the best single statement that makes its result on SQLite.
struct StockCase {
  // name finds the set in the stock database, result is the table counted after its runs, and best
  // is placed after CREATE TABLE BareResult AS, so it must be a single SELECT.
  const char* name;
  const char* result;
  const char* best;
};
const StockCase kStockCases[] = {
    {"Duplicate invoice numbers", "Duplicate Invoices",
     "SELECT InvoiceNo, count(*), sum(Amount) FROM Invoices GROUP BY InvoiceNo HAVING count(*) > 1"},
    {"Gaps in invoice numbers", "Invoice Gaps",
     "SELECT No + 1, NextNo - 1 FROM (SELECT InvoiceNo AS No, lead(InvoiceNo) OVER (ORDER BY InvoiceNo) AS NextNo "
     "FROM Invoices WHERE InvoiceNo IS NOT NULL) WHERE NextNo > No + 1"},
    {"Large invoices", "Large Invoices", "SELECT * FROM Invoices WHERE Amount >= 9000"},
    {"Totals by customer", "Customer Totals", "SELECT CustomerID, count(*), sum(Amount) FROM Invoices GROUP BY CustomerID"},
};

// Each stock set on Invoices (made from Big: invoice numbers with a gap after every 7th, some
// numbers twice, 5,000 customers) through the engine, against its best statement run bare on a
// connection of its own.
void StockSets(const QString& dataPath, const std::shared_ptr<ado::Connection>& data, long long rows) {
  const QString stock = tlbench::ScratchDir() + QStringLiteral("/stock TestSets.db");
  QFile::remove(stock);
  if (!QFile::copy(QString::fromStdString(tlbench::StockTestSets()), stock)) {
    std::printf("stock sets: no stock test-set database at %s\n", tlbench::StockTestSets().c_str());
    return;
  }
  // QFile::copy carries the source's permissions over, so a read-only original would give a copy
  // that cannot be written.
  QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
  std::shared_ptr<ado::Connection> sets = svOpenDB(stock);
  sqlite3* bare = nullptr;
  sqlite3_open(dataPath.toUtf8().constData(), &bare);
  sqlite3_exec(bare, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  // Made in the data file itself, where both connections see it. IDs 6 and 7 get numbers 6 and 8,
  // leaving 7 out; 999 and 1000 both get 1141, as 1000 + 142 - 1 = 1141. Amount is ten times
  // Big's, so the test for 9000 picks about a tenth of the rows.
  sqlite3_exec(bare,
               "DROP TABLE IF EXISTS Invoices; CREATE TABLE Invoices (InvoiceNo INTEGER, CustomerID INTEGER, Amount DOUBLE); "
               "INSERT INTO Invoices SELECT ID + ID / 7 - (ID % 1000 = 0), ID % 5000, Amount * 10 FROM Big",
               nullptr, nullptr, nullptr);
  for (const StockCase& c : kStockCases) {
    const long long id = FindTestSetId(sets, QStringLiteral("Invoices"), QString::fromLatin1(c.name));
    const tlbench::Rounds r = tlbench::PairedRounds(
        3,
        [&] {
          const auto t0 = std::chrono::steady_clock::now();
          const bool ok = RunTestSetById(data, sets, id, Variant());
          return ok ? Seconds(t0) : -1.0;
        },
        [&] {
          // The old result goes before the clock starts: the CREATE would fail on it, and its
          // removal is not part of the work measured.
          sqlite3_exec(bare, "DROP TABLE IF EXISTS BareResult", nullptr, nullptr, nullptr);
          const auto t0 = std::chrono::steady_clock::now();
          // The bare side stores its rows in a table too, as the set does, so both pay for
          // writing.
          const QByteArray sql = QByteArray("CREATE TABLE BareResult AS ") + c.best;
          const bool ok = sqlite3_exec(bare, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
          return ok ? Seconds(t0) : -1.0;
        });
    const Variant n = svExecSQLValue(data, QStringLiteral("SELECT Count(*) FROM [") + QString::fromLatin1(c.result) + QLatin1Char(']'));
    std::printf("stock set \"%s\", %lld rows: ratio %.2f (median of %zu rounds, %.2f-%.2f; best %.2f s against %.2f s)%s "
                "(bound 1.5); %lld result rows\n",
                c.name, rows, r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare, r.failed ? " FAILED" : "",
                static_cast<long long>(n.ToLongLong()));
  }
  sqlite3_exec(bare, "DROP TABLE IF EXISTS BareResult; DROP TABLE IF EXISTS Invoices", nullptr, nullptr, nullptr);
  sqlite3_close(bare);
  svCloseDB(sets);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, which picks its platform plugin then; offscreen
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tl::KeepMachineNumbers();
  // Installed before any set runs, and static so that it outlives main's locals; the first message
  // it took is printed at the end.
  static RecordingMessageSink sink;
  SetMessageSink(&sink);
  oTallomirO = std::make_shared<clsTallomirO>();
  SetAutomationObject(oTallomirO);
  InstallTestSets();

  const long long rows = tlbench::Rows(1000000);
  const QString dataPath = tlbench::BigDatabase(rows);
  std::shared_ptr<ado::Connection> data = svOpenDB(dataPath);
  std::shared_ptr<ado::Connection> tsConn = TestSetDatabase();
  if (!data || !tsConn) {
    std::printf("test sets: cannot open the databases: %s\n", qPrintable(LastErrorText));
    return 1;
  }

  double bare = 1e9, engine = 1e9;
  for (int round = 0; round < tlbench::Runs(3); ++round) {
    // Both sides make the same TS tables, so these are dropped before each side and outside its
    // timing.
    DropResults(data);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    // The call stands left of && so that a failed statement does not keep the later ones from
    // running.
    for (const char* sql : kStatements) ok = svExecSQL(data, QString::fromLatin1(sql)) && ok;
    bare = std::min(bare, Seconds(t0));
    if (!ok) std::printf("bare statements failed: %s\n", qPrintable(LastErrorText));

    DropResults(data);
    t0 = std::chrono::steady_clock::now();
    // A new object each round, so that opening and converting are paid for each time along with
    // the run. RunSet is skipped when OpenSet fails.
    auto set = std::make_shared<ts::clsTestSet>();
    ok = set->OpenSet(data, tsConn, 1) && set->RunSet();
    engine = std::min(engine, Seconds(t0));
    if (!ok) std::printf("test set run failed: %s\n", qPrintable(ScriptErrorDescription));
  }
  // Counts what the last engine run left: 10,000 of every 100,000 rows have an Amount of 900 or
  // more, so a full run shows 100,000.
  const Variant n = svExecSQLValue(data, QStringLiteral("SELECT Count(*) FROM [TS2]"));
  std::printf("test set of three SQL blocks, %lld rows: open, convert and run %.2f s, bare statements %.2f s, ratio %.2f (bound 1.2); %lld rows in TS2\n",
              rows, engine, bare, engine / bare, static_cast<long long>(n.ToLongLong()));
  DropResults(data);

  StockSets(dataPath, data, rows);

  const int lines = static_cast<int>(tlbench::Rows(100000));
  const QString small = LongText(lines / 10);
  const QString large = LongText(lines);
  double s10 = 1e9, s100 = 1e9;
  for (int round = 0; round < tlbench::Runs(3); ++round) {
    s10 = std::min(s10, ReadAndConvert(small));
    s100 = std::min(s100, ReadAndConvert(large));
  }
  // Linear work gives a growth of about 10 here, quadratic work about 100.
  std::printf("reading and converting: %.3f s at %s lines, %.3f s at %s lines (growth %.1f for 10 times the lines)\n", s10,
              tlbench::Count(lines / 10).c_str(), s100, tlbench::Count(lines).c_str(), s100 / s10);
  if (!sink.calls.empty()) std::printf("messages: %s\n", qPrintable(sink.calls.front().prompt));
  return 0;
}
