// Benchmark of the table import from an ODBC source and of the exports, each against a bare tool
// doing the same work in the same run, on a 1,000,000-row, 8-column table:
//  - the import from the MariaDB test server (TL_MARIADB_CONNSTR; skipped without one) against a
//    bare unixODBC fetch loop that inserts the same rows into SQLite in one transaction;
//  - the CSV export against the sqlite3 command line in CSV mode;
//  - the .xlsx export against libxlsxwriter alone in constant-memory mode;
//  - the MySQL script against a bare pass writing the same lines.
// Prints the ratios and the peak memory before and after each.
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "importexport/ExportTables.h"
#include "importexport/ImportODBC.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace tl;

namespace {

// The steady clock never jumps when the system time is changed, so both sides of a ratio are
// measured on the same footing.
double Elapsed(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The ratio is the program's time over the bare tool's: 3.0 s against 2.0 s prints 1.50. A bare
// time of zero prints 0.00 instead of dividing by it. The bound is only printed, not enforced, and
// a failed run shows LastErrorText where "ok" would stand.
void Report(const char* what, bool ok, double ours, const char* bareName, double bare, long long before, long long after) {
  std::printf("%s: %s, %.2f s; %s %.2f s; ratio %.2f (at most 1.5); peak memory %lld KiB before, %lld KiB after\n", what,
              ok ? "ok" : qPrintable(LastErrorText), ours, bareName, bare, bare > 0 ? ours / bare : 0.0, before, after);
}

// ---------------------------------------------------------------------------------------------
// Import

bool OdbcExec(SQLHDBC dbc, const char* sql) {
  SQLHSTMT st = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return false;
  const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  // ODBC 3 answers SQL_NO_DATA when a statement ran but touched no rows, which is no failure here.
  return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

// The bare loop: every value fetched as text and inserted into SQLite in one transaction.
bool BareOdbcToSqlite(SQLHDBC dbc, const std::string& table, const QString& dbPath, long long* rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(dbPath).constData(), &db) != SQLITE_OK) return false;
  // When is an SQL keyword, hence the brackets. The declared types matter although every value is
  // bound as text: column affinity turns '79.19' into a number in a DOUBLE column as it is stored.
  sqlite3_exec(db, "CREATE TABLE Bare (ID INTEGER, Name TEXT, Amount DOUBLE, [When] TEXT, Qty INTEGER, Flag INTEGER, Ratio DOUBLE, Notes TEXT)",
               nullptr, nullptr, nullptr);
  // Without the explicit transaction each insert would commit on its own, and the loop would
  // measure commits, not fetching and inserting.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Bare VALUES (?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  const std::string sql = "SELECT * FROM `" + table + "`";
  bool ok = SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
  // Each value has 511 characters and a terminator to fit in. The longest text made by ImportBench
  // is the Notes value, 31 characters at row 1,000,000. A wider column would need a larger buffer.
  char buf[8][512];
  SQLLEN ind[8];
  // ODBC numbers columns from 1, so buf[0] takes column 1. The driver keeps these addresses and
  // writes to them on each SQLFetch, so the arrays must stay in place until the statement handle
  // is freed.
  for (SQLUSMALLINT c = 0; c < 8; ++c) SQLBindCol(st, c + 1, SQL_C_CHAR, buf[c], sizeof buf[c], &ind[c]);
  *rows = 0;
  while (ok && SQL_SUCCEEDED(SQLFetch(st))) {
    // A statement that has been stepped must be reset before it takes new bindings. On the first
    // row this does nothing.
    sqlite3_reset(ins);
    for (int c = 0; c < 8; ++c) {
      // For a NULL only the indicator is set, so the buffer may still hold the previous row's text
      // and must not be read. Other values are copied by SQLITE_TRANSIENT, because the next fetch
      // overwrites the buffer.
      if (ind[c] == SQL_NULL_DATA) sqlite3_bind_null(ins, c + 1);
      else sqlite3_bind_text(ins, c + 1, buf[c], -1, SQLITE_TRANSIENT);
    }
    ok = sqlite3_step(ins) == SQLITE_DONE;
    ++*rows;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  // The insert has to be finalized before the close: sqlite3_close refuses a connection that still
  // has prepared statements.
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ok;
}

// Both sides read the same server table, made here and dropped at the end. The connection dbc
// serves the setup, the bare loop and the final drop, while the program's import is given the
// connection string.
void ImportBench(long long rows) {
  const QString server = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (server.isEmpty()) {
    std::printf("ODBC import: skipped, TL_MARIADB_CONNSTR is not set (scripts/mariadb-test-server.sh start)\n");
    return;
  }
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The ODBC version has to be set on the environment before a connection handle can be allocated
  // from it.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const QByteArray cs = server.toUtf8();
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cs.constData())), SQL_NTS, nullptr, 0,
                                      nullptr, SQL_DRIVER_NOPROMPT))) {
    std::printf("ODBC import: skipped, the server does not answer\n");
    return;
  }
  // The process id keeps two runs on one server from dropping or reading each other's table.
  const std::string table = "tlbench" + std::to_string(QCoreApplication::applicationPid()) + "_big";
  // seq_1_to_N is a virtual table of MariaDB's Sequence engine, so the server makes the rows
  // without any upload. Row 1 becomes 'Name 1', 7919 / 100.0 = 79.19 and 2020-01-02; row 1096
  // wraps round to 2020-01-01.
  const std::string create = "CREATE TABLE `" + table +
                             "` AS SELECT seq AS ID, CONCAT('Name ', seq % 977) AS Name, ((seq * 7919) % 100000) / 100.0 AS Amount, "
                             "DATE_ADD('2020-01-01', INTERVAL seq % 1096 DAY) AS `When`, CAST(seq % 100 AS SIGNED) AS Qty, "
                             "seq % 2 AS Flag, seq / 7.0 AS Ratio, CONCAT('Note number ', seq, ' for the row') AS Notes FROM seq_1_to_" +
                             std::to_string(rows);
  OdbcExec(dbc, ("DROP TABLE IF EXISTS `" + table + "`").c_str());
  if (!OdbcExec(dbc, create.c_str())) {
    std::printf("ODBC import: skipped, the server's table could not be made\n");
    return;
  }
  const QString bareDb = tlbench::ScratchDir() + QStringLiteral("/bare-odbc.db");
  QFile::remove(bareDb);
  long long bareRows = 0;
  auto t0 = std::chrono::steady_clock::now();
  const bool bareOk = BareOdbcToSqlite(dbc, table, bareDb, &bareRows);
  const double bare = Elapsed(t0);

  const QString db = tlbench::ScratchDir() + QStringLiteral("/odbc-import.db");
  QFile::remove(db);
  ado::CreateSqliteDatabase(db);
  auto conn = svOpenDB(db);
  // Taken after the bare loop, which runs in this same process, and after the database is opened,
  // so neither is counted as growth during the import.
  const long long before = tlbench::PeakRssKiB();
  t0 = std::chrono::steady_clock::now();
  const long long got = ImportODBCTableEngine(conn, server, QString::fromStdString(table), QStringLiteral("*"), QString());
  const double ours = Elapsed(t0);
  const long long after = tlbench::PeakRssKiB();
  svCloseDB(conn);
  OdbcExec(dbc, ("DROP TABLE IF EXISTS `" + table + "`").c_str());
  // The order is fixed by ODBC: disconnect, then free the connection, then the environment it came
  // from.
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::printf("ODBC import of %lld rows (%lld imported, bare loop %lld%s)\n", rows, got, bareRows, bareOk ? "" : ", bare loop FAILED");
  // Success is judged by the row count alone: the import must return exactly as many rows as the
  // server's table was made with.
  Report("ODBC import", got == rows, ours, "bare unixODBC fetch into SQLite", bare, before, after);
}

// ---------------------------------------------------------------------------------------------
// Exports

void CsvBench(const std::shared_ptr<ado::Connection>& conn, const QString& dbPath) {
  const QString dir = tlbench::ScratchDir() + QStringLiteral("/csv");
  QDir().mkpath(dir);
  const QString bareOut = dir + QStringLiteral("/bare.csv");
  auto t0 = std::chrono::steady_clock::now();
  QProcess p;
  // The shell runs these arguments in order, so the headers, mode and output file must be set
  // before the SELECT. The time includes starting the process.
  p.start(QStringLiteral("sqlite3"), {dbPath, QStringLiteral(".headers on"), QStringLiteral(".mode csv"),
                                      QStringLiteral(".output '%1'").arg(bareOut), QStringLiteral("SELECT * FROM Big")});
  // -1 waits without limit; Qt's default of 30 seconds could stop the clock before a long export
  // is done.
  p.waitForFinished(-1);
  const double bare = Elapsed(t0);
  QFile::remove(dir + QStringLiteral("/Big.csv"));
  const long long before = tlbench::PeakRssKiB();
  t0 = std::chrono::steady_clock::now();
  // For "Text" the destination is a folder and the file name goes in the argument before it; the
  // Excel and MySQL exports below pass the full file path instead.
  const bool ok = ExportTableToISAM(conn, QStringLiteral("Big"), QStringLiteral("Big.csv"), dir, QStringLiteral("Text"));
  const double ours = Elapsed(t0);
  Report("CSV export", ok, ours, "sqlite3 -csv", bare, before, tlbench::PeakRssKiB());
}

void XlsxBench(const std::shared_ptr<ado::Connection>& conn, const QString& dbPath) {
  const QString bareOut = tlbench::ScratchDir() + QStringLiteral("/bare.xlsx");
  QFile::remove(bareOut);
  auto t0 = std::chrono::steady_clock::now();
  {
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one is begun, so cells must be written in row
    // order. The loop below does so, as row only grows.
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(bareOut);
    lxw_workbook* wb = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Big");
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Big", -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sqlite3_column_name(st, c), nullptr);
    // Row 0 holds the column names; the increment before each write puts the first record in row
    // 1.
    lxw_row_t row = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++row;
      for (int c = 0; c < n; ++c) {
        const int t = sqlite3_column_type(st, c);
        // A NULL leaves its cell unwritten. Of the rest, texts go in as strings and everything
        // else as numbers, with the date format only on the fourth column (c == 3).
        if (t == SQLITE_NULL) continue;
        if (t == SQLITE_TEXT) worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), reinterpret_cast<const char*>(sqlite3_column_text(st, c)), nullptr);
        else worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), sqlite3_column_double(st, c), c == 3 ? dateFormat : nullptr);
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Closing is what assembles and writes the .xlsx file, so it must happen before the bare time
    // is taken.
    workbook_close(wb);
  }
  const double bare = Elapsed(t0);
  const QString out = tlbench::ScratchDir() + QStringLiteral("/ours.xlsx");
  QFile::remove(out);
  const long long before = tlbench::PeakRssKiB();
  t0 = std::chrono::steady_clock::now();
  const bool ok = ExportTableToISAM(conn, QStringLiteral("Big"), QStringLiteral("Big"), out, QStringLiteral("Excel 2007"));
  const double ours = Elapsed(t0);
  Report(".xlsx export", ok, ours, "libxlsxwriter constant memory", bare, before, tlbench::PeakRssKiB());
}

void ScriptBench(const std::shared_ptr<ado::Connection>& conn, const QString& dbPath) {
  // The bare pass: the same lines, values as SQLite gives them, texts quoted and escaped.
  const QString bareOut = tlbench::ScratchDir() + QStringLiteral("/bare.sql");
  auto t0 = std::chrono::steady_clock::now();
  {
    std::FILE* f = std::fopen(QFile::encodeName(bareOut).constData(), "wb");
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Big", -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    std::vector<std::string> names;
    for (int c = 0; c < n; ++c) names.push_back(std::string("`") + sqlite3_column_name(st, c) + "`");
    std::fputs("\r\nCreate Table `Big` (\r\n", f);
    // Every column but the last is followed by a comma: with 8 columns, c = 7 gives 8 < 8, false,
    // and no comma.
    for (int c = 0; c < n; ++c) std::fprintf(f, "%s text%s\r\n", names[static_cast<size_t>(c)].c_str(), c + 1 < n ? "," : "");
    std::fputs(");\r\n\r\n\r\n", f);
    std::string line;
    while (sqlite3_step(st) == SQLITE_ROW) {
      line = "Insert Into `Big` Set ";
      for (int c = 0; c < n; ++c) {
        if (c) line += ',';
        line += names[static_cast<size_t>(c)];
        line += " = ";
        // The type is read before sqlite3_column_text, since that call may convert the value and
        // leave its type undefined. For a NULL the text pointer is null, so v is used only in the
        // other branches.
        const int t = sqlite3_column_type(st, c);
        const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        if (t == SQLITE_NULL) {
          line += "NULL";
        } else if (t == SQLITE_TEXT) {
          line += '\'';
          for (const char* p = v; *p; ++p) {
            // Quotes and backslashes are doubled, as MySQL reads a backslash in a string as an
            // escape by default: O'Neil becomes 'O''Neil'.
            if (*p == '\'' || *p == '\\') line += *p;
            line += *p;
          }
          line += '\'';
        } else {
          line += v;
        }
      }
      line += ";\r\n";
      std::fwrite(line.data(), 1, line.size(), f);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::fclose(f);
  }
  const double bare = Elapsed(t0);
  const QString out = tlbench::ScratchDir() + QStringLiteral("/ours.sql");
  QFile::remove(out);
  const long long before = tlbench::PeakRssKiB();
  t0 = std::chrono::steady_clock::now();
  const bool ok = ExportTableToISAM(conn, QStringLiteral("Big"), QStringLiteral("Big"), out, QStringLiteral("mySQL"));
  const double ours = Elapsed(t0);
  Report("MySQL script export", ok, ours, "bare pass", bare, before, tlbench::PeakRssKiB());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  const long long rows = tlbench::Rows(1000000);
  // The import makes its own databases, so it runs before the big one is built and does not depend
  // on it.
  ImportBench(rows);
  const QString dbPath = tlbench::BigDatabase(rows);
  // The three exports share this connection, while each bare side opens the same file by its path.
  auto conn = svOpenDB(dbPath);
  if (!conn) {
    std::printf("exports: skipped, the database could not be opened\n");
    return 0;
  }
  CsvBench(conn, dbPath);
  XlsxBench(conn, dbPath);
  ScriptBench(conn, dbPath);
  svCloseDB(conn);
  return 0;
}
