// Benchmark of the query command and of calculated columns on a 1,000,000-row table, each
// against the bare SQLite work that gives the same result on a copy of the same file: the query
// forms against the equivalent CREATE TABLE / CREATE VIEW statements, a Number formula column
// against ALTER TABLE and one UPDATE, and each row filler against one pass of prepared
// rowid-keyed UPDATEs in one transaction over the C API computing the same values. Memory of a
// filler at two row counts (it must not grow with the rows).
#include "BenchSupport.h"

#include "columns/CalculatedColumn.h"
#include "columns/ColumnFillers.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"
#include "sqltools/QueryCommand.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tl;
using tlbench::CStatements;
using tlbench::Exec;
using tlbench::Line;
using tlbench::Ours;
using tlbench::Seconds;

namespace {

// A fresh copy of the big table's file, with a number column N of 7 and 8 digit dates (mdY).
QString Copy(long long rows, const QString& name) {
  // Packs a date as month * 1000000 + day * 10000 + year, with months 1 to 12, days 1 to 28 and
  // years 2000 to 2024. Stopping at day 28 keeps the date valid in February. ID 1 gives 2022001 (2
  // February 2001) and ID 11 gives 12122011 (12 December 2011).
  return tlbench::CopyOfBig(rows, name,
                            "ALTER TABLE \"Big\" ADD COLUMN \"N\" INTEGER; UPDATE \"Big\" SET \"N\" = (1 + \"ID\" % 12) * 1000000 + (1 + \"ID\" % 28) * 10000 + 2000 + \"ID\" % 25;");
}

// One pass of prepared rowid-keyed UPDATEs in one transaction: value(row) gives the new value of
// each row read by `select` (rowid first, then the source); bind writes it.
using Binder = std::function<void(sqlite3_stmt* read, sqlite3_stmt* write)>;
// The clock starts once the file is open and stops after COMMIT, so adding the column, preparing,
// reading and writing are counted, and opening and closing are not. bind has to set parameter 1 of
// write for each row; parameter 2, the rowid, is set here.
double CPass(const QString& path, const char* alter, const char* select, const char* update, const Binder& bind) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const auto t0 = std::chrono::steady_clock::now();
  // The column has to exist before the UPDATE is prepared, since preparing a statement that names
  // an unknown column fails.
  Exec(db, alter);
  Exec(db, "BEGIN");
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(db, select, -1, &read, nullptr);
  sqlite3_prepare_v2(db, update, -1, &write, nullptr);
  // The scan and the updates share one table and one connection. An update changes neither the
  // rowid nor the number of rows, so the scan still meets each row once.
  while (sqlite3_step(read) == SQLITE_ROW) {
    bind(read, write);
    sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
    sqlite3_step(write);
    // A stepped statement must be reset before it can be bound again. The reset keeps the old
    // bindings, so a binder that skipped parameter 1 would write the previous row's value.
    sqlite3_reset(write);
  }
  // Finalized before sqlite3_close, which refuses to close a connection that still has unfinalized
  // statements.
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  Exec(db, "COMMIT");
  const double s = Seconds(t0);
  sqlite3_close(db);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  const long long rows = argc > 1 ? std::atoll(argv[1]) : tlbench::Rows(1000000);
  std::vector<Line> lines;
  auto query = [&](const char* what, QueryRequest r, const std::vector<const char*>& bare) {
    const double ours = Ours(Copy(rows, QStringLiteral("q1")), [&](const auto& conn) { return QueryCommand(r, conn); });
    lines.push_back({what, ours, CStatements(Copy(rows, QStringLiteral("q2")), bare), 1.2});
  };
  QueryRequest r;
  r.table = QStringLiteral("Big");
  r.criteria = QStringLiteral("[Amount] > 300");
  r.outputFieldList = QStringLiteral("*");
  r.bXLS = false;
  query("query into a table", r, {"CREATE TABLE \"D\" AS SELECT * FROM \"Big\" WHERE \"Amount\" > 300"});
  QueryRequest top = r;
  top.limit = 100000;
  top.outputFieldList = QStringLiteral("[ID],[Name],[Amount]");
  top.orderByList = QStringLiteral("[Amount] DESC");
  query("query, top 100,000 of three columns in an order", top,
        {"CREATE TABLE \"D\" AS SELECT \"ID\", \"Name\", \"Amount\" FROM \"Big\" WHERE \"Amount\" > 300 ORDER BY \"Amount\" DESC LIMIT 100000"});
  // Copied from r rather than top, so the view has no limit or order, like the bare CREATE VIEW.
  QueryRequest view = r;
  view.bQuery = true;
  query("query saved as a view", view, {"CREATE VIEW \"D\" AS SELECT * FROM \"Big\" WHERE \"Amount\" > 300"});

  // Does for a calculated column what query does for a request. The bare side is a function from
  // the path of its copy to seconds, because a filler needs a row loop and not just a list of
  // statements.
  auto column = [&](const char* what, const char* name, const char* kind, const char* width, const char* formula,
                    const std::function<double(const QString&)>& bare, double bound) {
    const double ours = Ours(Copy(rows, QStringLiteral("c1")), [&](const auto& conn) {
      return AddCalculatedColumnCommand(QStringLiteral("Big"), QString::fromUtf8(name), QString::fromUtf8(kind),
                                        QString::fromUtf8(width), QString::fromUtf8(formula), conn);
    });
    lines.push_back({what, ours, bare(Copy(rows, QStringLiteral("c2"))), bound});
  };
  column("Number formula column", "Net", "Number", "2", "[Amount] * 0.9", [](const QString& p) {
    return CStatements(p, {"ALTER TABLE \"Big\" ADD COLUMN \"Net\" DECIMAL(18,2)", "UPDATE \"Big\" SET \"Net\" = round(\"Amount\" * 0.9, 2)"});
  }, 1.2);
  column("regular-expression replacement filler", "Short", "Text", "30", "@regexreplace(Name,\\d+,#)", [](const QString& p) {
    // Built before CPass starts its clock and shared by the rows, so constructing it is not part
    // of the bare time.
    const tlRegExp re(QStringLiteral("\\d+"));
    return CPass(p, "ALTER TABLE \"Big\" ADD COLUMN \"Short\" TEXT(30)", "SELECT rowid, \"Name\" FROM \"Big\"",
                 "UPDATE \"Big\" SET \"Short\" = ?1 WHERE rowid = ?2", [&re](sqlite3_stmt* read, sqlite3_stmt* write) {
                   const QString v = re.Replace(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 1))), QStringLiteral("#"));
                   const QByteArray u = v.toUtf8();
                   // SQLITE_TRANSIENT makes SQLite copy the bytes at once: u is destroyed when
                   // this lambda returns, before CPass steps the statement.
                   sqlite3_bind_text(write, 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
                 });
  }, 1.5);
  column("regular-expression match filler", "Digits", "Text", "30", "@regexmatch(Name,(\\d+))", [](const QString& p) {
    const tlRegExp re(QStringLiteral("(\\d+)"));
    return CPass(p, "ALTER TABLE \"Big\" ADD COLUMN \"Digits\" TEXT(30)", "SELECT rowid, \"Name\" FROM \"Big\"",
                 "UPDATE \"Big\" SET \"Digits\" = ?1 WHERE rowid = ?2", [&re](sqlite3_stmt* read, sqlite3_stmt* write) {
                   const auto m = re.Execute(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 1))));
                   // No match, or a group that took no part in it, has to be bound as NULL
                   // explicitly; left unbound, the row would repeat the digits of the row before
                   // it.
                   if (m.empty() || m[0].SubMatches.empty() || !m[0].SubMatches[0]) {
                     sqlite3_bind_null(write, 1);
                     return;
                   }
                   const QByteArray u = m[0].SubMatches[0]->toUtf8();
                   sqlite3_bind_text(write, 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
                 });
  }, 1.5);
  column("number-to-date filler", "Date", "NumberToDate", "MDY", "N", [](const QString& p) {
    const auto order = ParseDateMask(QStringLiteral("MDY"));
    return CPass(p, "ALTER TABLE \"Big\" ADD COLUMN \"Date\" DATETIME", "SELECT rowid, \"N\" FROM \"Big\"",
                 "UPDATE \"Big\" SET \"Date\" = ?1 WHERE rowid = ?2", [order](sqlite3_stmt* read, sqlite3_stmt* write) {
                   const auto d = NumberToDateValue(Variant(static_cast<double>(sqlite3_column_int64(read, 1))), order);
                   if (d) sqlite3_bind_double(write, 1, *d);
                   else sqlite3_bind_null(write, 1);
                 });
  }, 1.5);
  column("running-total filler", "Run", "AccumulatedValue", "2", "Amount", [](const QString& p) {
    // Lives outside the row lambda, which captures it by reference, so the sum carries from row to
    // row.
    double total = 0;
    return CPass(p, "ALTER TABLE \"Big\" ADD COLUMN \"Run\" DECIMAL(18,2)", "SELECT rowid, \"Amount\" FROM \"Big\"",
                 "UPDATE \"Big\" SET \"Run\" = ?1 WHERE rowid = ?2", [&total](sqlite3_stmt* read, sqlite3_stmt* write) {
                   // A NULL Amount adds nothing, but its row still gets the total so far.
                   if (sqlite3_column_type(read, 1) != SQLITE_NULL) total += sqlite3_column_double(read, 1);
                   // Rounding applies to the stored value and not to total. Amounts of 0.004 in
                   // three rows store 0.00, 0.01 and 0.01; adding up rounded values would stay at
                   // 0.00.
                   sqlite3_bind_double(write, 1, RoundHalfEven(total, 2));
                 });
  }, 1.5);
  column("row-number filler", "Row", "RowNumber", "", "", [](const QString& p) {
    // Incremented before it is bound, so the first row read gets 1.
    long long n = 0;
    return CPass(p, "ALTER TABLE \"Big\" ADD COLUMN \"Row\" INTEGER", "SELECT rowid FROM \"Big\"",
                 "UPDATE \"Big\" SET \"Row\" = ?1 WHERE rowid = ?2", [&n](sqlite3_stmt*, sqlite3_stmt* write) { sqlite3_bind_int64(write, 1, ++n); });
  }, 1.5);
  column("random-number filler", "Rnd", "RandomNumber", "3", "", [](const QString& p) {
    // The fixed seed makes the bare pass write the same sequence in each run.
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> u(0, 1);
    return CPass(p, "ALTER TABLE \"Big\" ADD COLUMN \"Rnd\" DECIMAL(18,3)", "SELECT rowid FROM \"Big\"",
                 "UPDATE \"Big\" SET \"Rnd\" = ?1 WHERE rowid = ?2",
                 [&](sqlite3_stmt*, sqlite3_stmt* write) { sqlite3_bind_double(write, 1, RoundHalfEven(u(gen), 3)); });
  }, 1.5);

  tlbench::PrintLines(rows, lines, 50);

  // Memory of a filler at two row counts.
  std::map<long long, long long> growth;
  // The smaller table comes first, because memory left resident by the large run could hide what
  // the small one needs.
  for (long long n : {rows / 10, rows}) {
    const QString path = Copy(n, QStringLiteral("m"));
    auto conn = svOpenDB(path);
    // Read after the connection is open, so that opening it is not counted as the filler's memory.
    const long long before = tlbench::RssKiB();
    (void)AddCalculatedColumnCommand(QStringLiteral("Big"), QStringLiteral("Run"), QStringLiteral("AccumulatedValue"), QStringLiteral("2"),
                                     QStringLiteral("Amount"), conn);
    // Taken while the connection is still open. It compares current resident memory and not a
    // peak, so it can be negative if memory was given back.
    growth[n] = tlbench::RssKiB() - before;
    svCloseDB(conn);
  }
  std::printf("running-total filler memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", growth[rows / 10], rows / 10,
              growth[rows], rows);
  return 0;
}
