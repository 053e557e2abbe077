// Benchmark of the column tools on a 1,000,000-row table, each against the bare SQLite work that
// gives the same column on a copy of the same file: the statement adjustments (trim, upper case)
// and the type conversion against the equivalent UPDATE and table rebuild; the row-loop
// adjustments (proper case, keep digits, regular-expression replacement) against one pass of
// prepared rowid-keyed UPDATEs in one transaction over the C API computing the same values (rows
// whose value does not change are not written, by either side); rename and remove against the
// bare ALTER statements. Memory of a row loop at two row counts (it must not grow with the rows).
#include "BenchSupport.h"

#include "columns/ColumnCommands.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tl;
using tlbench::CStatements;
using tlbench::Exec;
using tlbench::Line;
using tlbench::Ours;
using tlbench::Seconds;

namespace {

// A fresh copy of the big table's file with a text column T that every row adjustment changes
// ("  the NAME of 123 ").
QString Copy(long long rows, const QString& name) {
  return tlbench::CopyOfBig(rows, name,
                            "ALTER TABLE \"Big\" ADD COLUMN \"T\" VARCHAR(40) COLLATE NOCASE; "
                            "UPDATE \"Big\" SET \"T\" = '  the NAME of ' || (\"ID\" % 977) || ' '");
}

// One pass of prepared rowid-keyed UPDATEs of T in one transaction, with change(old) as the new
// value; unchanged values are not written.
double CPass(const QString& path, const std::function<QString(const QString&)>& change) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const auto t0 = std::chrono::steady_clock::now();
  Exec(db, "BEGIN");
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, \"T\" FROM \"Big\"", -1, &read, nullptr);
  sqlite3_prepare_v2(db, "UPDATE \"Big\" SET \"T\" = ?1 WHERE rowid = ?2", -1, &write, nullptr);
  while (sqlite3_step(read) == SQLITE_ROW) {
    if (sqlite3_column_type(read, 1) == SQLITE_NULL) continue;
    const QString old = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 1)));
    const QString next = change(old);
    if (next == old) continue;
    const QByteArray u = next.toUtf8();
    sqlite3_bind_text(write, 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
    sqlite3_step(write);
    sqlite3_reset(write);
  }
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
  const long long rows = argc > 1 ? std::atoll(argv[1]) : tlbench::Rows(1000000);
  std::vector<Line> lines;
  auto adjust = [&](const char* what, int code, const char* parm, const std::function<double(const QString&)>& bare,
                    double bound) {
    const double ours = Ours(Copy(rows, QStringLiteral("a1")), [&](const auto& conn) {
      return AdjustColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), code, QString::fromUtf8(parm), conn);
    });
    lines.push_back({what, ours, bare(Copy(rows, QStringLiteral("a2"))), bound});
  };
  adjust("trim both ends (one statement)", 2, "", [](const QString& p) {
    return CStatements(p, {"UPDATE \"Big\" SET \"T\" = trim(ifnull(\"T\", ''), ' ')"});
  }, 1.2);
  adjust("upper case (one statement)", 5, "", [](const QString& p) {
    return CStatements(p, {"UPDATE \"Big\" SET \"T\" = upper(ifnull(\"T\", ''))"});
  }, 1.2);
  adjust("convert to Number(12,2) (table rebuilt)", 12, "Number|12|2", [](const QString& p) {
    return CStatements(p, {"BEGIN",
                           "CREATE TABLE \"B2\" (\"ID\" INTEGER, \"Name\" VARCHAR(30) COLLATE NOCASE, \"Amount\" CURRENCY, "
                           "\"When\" DATETIME, \"Qty\" SMALLINT, \"Flag\" BIT, \"Ratio\" DOUBLE, \"Notes\" LONGTEXT COLLATE NOCASE, "
                           "\"T\" DECIMAL(12,2))",
                           "INSERT INTO \"B2\" SELECT * FROM \"Big\"", "DROP TABLE \"Big\"",
                           "ALTER TABLE \"B2\" RENAME TO \"Big\"", "COMMIT"});
  }, 1.2);
  adjust("proper case (row loop)", 7, "", [](const QString& p) { return CPass(p, [](const QString& s) { return AdjustText(7, s); }); },
         1.5);
  adjust("keep digits (row loop)", 10, "", [](const QString& p) { return CPass(p, [](const QString& s) { return AdjustText(10, s); }); },
         1.5);
  adjust("regular-expression replace (row loop)", 11, "\\d+{regexp}#", [](const QString& p) {
    const tlRegExp re(QStringLiteral("\\d+"));
    return CPass(p, [&re](const QString& s) { return re.Replace(s, QStringLiteral("#")); });
  }, 1.5);

  const double renameOurs = Ours(Copy(rows, QStringLiteral("r1")), [](const auto& conn) {
    return RenameColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), QStringLiteral("Text"), conn);
  });
  lines.push_back({"rename", renameOurs,
                   CStatements(Copy(rows, QStringLiteral("r2")), {"ALTER TABLE \"Big\" RENAME COLUMN \"T\" TO \"Text\""}), 1.2});
  const double removeOurs = Ours(Copy(rows, QStringLiteral("d1")), [](const auto& conn) {
    return RemoveColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), conn);
  });
  lines.push_back({"remove", removeOurs, CStatements(Copy(rows, QStringLiteral("d2")), {"ALTER TABLE \"Big\" DROP COLUMN \"T\""}), 1.2});

  tlbench::PrintLines(rows, lines, 45);

  // Memory of a row loop at two row counts.
  std::map<long long, long long> growth;
  for (long long n : {rows / 10, rows}) {
    auto conn = svOpenDB(Copy(n, QStringLiteral("m")));
    const long long before = tlbench::RssKiB();
    (void)AdjustColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), 7, QString(), conn);
    growth[n] = tlbench::RssKiB() - before;
    svCloseDB(conn);
  }
  std::printf("proper-case row loop memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", growth[rows / 10], rows / 10,
              growth[rows], rows);
  return 0;
}
