// Benchmark of SQL scripts and the SQL Explorer. A script of 10,000 INSERT statements in one
// block and a script of one UPDATE over the 1,000,000-row table, each against the same statements
// run one by one through SQLite's C API on a copy of the same file (bound: 1.2 times). Parsing of
// 10,000 and of 100,000 script lines (it must grow linearly: ratio near 10). A SELECT of every row
// of the big table opened in the Explorer's result window against one of 10,000 rows: time and
// memory to show the first rows (they must not grow with the table).
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"
#include "sqltools/ExplorerText.h"
#include "sqltools/clsBatch.h"
#include "workspace/results/frmBrowseTable.h"

#include <sqlite3.h>

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

QString Copy(long long rows, const QString& name) {
  const QString base = tlbench::BigDatabase(rows);
  const QString path = tlbench::ScratchDir() + QLatin1Char('/') + name + QStringLiteral("-%1.db").arg(rows);
  QFile::remove(path);
  QFile::copy(base, path);
  return path;
}

double CStatements(const QString& path, const std::vector<std::string>& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // The working database's own settings, as the program's connection has them.
  sqlite3_exec(db, ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& s : sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", s.c_str(), err ? err : "");
      sqlite3_free(err);
    }
  }
  const double t = Seconds(t0);
  sqlite3_close(db);
  return t;
}

// A failing statement cancels the run, so that only a whole run is timed.
struct CancelOnError : MessageSink {
  int Show(const QString& prompt, int, const QString&) override {
    std::fprintf(stderr, "%s\n", prompt.toUtf8().constData());
    return vbYes;
  }
  void ShowInDebugger(const QString&, const QString&) override {}
};

double Script(const QString& path, const QString& text) {
  CancelOnError sink;
  MessageSink* old = SetMessageSink(&sink);
  auto conn = svOpenDB(path);
  if (!conn) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  clsBatch batch;
  double t = -1;
  if (batch.InitText(conn, text) && batch.Exec(1) == batch.StatementCount() + 1) t = Seconds(t0);
  else std::fprintf(stderr, "script failed: %s\n", (batch.LastError + QLatin1Char(' ') + LastErrorText).toUtf8().constData());
  svCloseDB(conn);
  SetMessageSink(old);
  return t;
}

struct Line {
  std::string what;
  double ours, bare, bound;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tl::KeepMachineNumbers();
  // "parse": the parse figures only.
  const bool parseOnly = argc > 1 && std::string(argv[1]) == "parse";
  const long long rows = argc > 1 && !parseOnly ? std::atoll(argv[1]) : tlbench::Rows(1000000);
  std::vector<Line> lines;
  // The script's INSERT statements and the lines parsed (a fiftieth in a smoke run).
  const int inserts = static_cast<int>(tlbench::Rows(10000));
  const int parsed = static_cast<int>(tlbench::Rows(100000));

  if (!parseOnly) {
    // The same statements in each one's quoting: brackets in the program's dialect.
    const char* create = "CREATE TABLE \"T\" (\"ID\" INTEGER, \"Name\" TEXT(40), \"Amount\" DOUBLE)";
    std::vector<std::string> bare{create};
    QString script = QStringLiteral("sql\r\nCREATE TABLE [T] ([ID] INTEGER, [Name] TEXT(40), [Amount] DOUBLE);\r\n");
    for (int i = 1; i <= inserts; ++i) {
      const std::string values = " VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) + "', " + std::to_string(i % 977) + ".5)";
      bare.push_back("INSERT INTO \"T\"" + values);
      script += QStringLiteral("INSERT INTO [T]") + QString::fromStdString(values) + QStringLiteral(";\r\n");
    }
    script += QStringLiteral("endsql\r\n");
    // Each side twice, in turns, the better run counted: neither gains from going second.
    double ours = 1e9, bare1 = 1e9;
    for (int run = 0; run < tlbench::Runs(2); ++run) {
      bare1 = std::min(bare1, CStatements(Copy(1000, QStringLiteral("i2")), bare));
      ours = std::min(ours, Script(Copy(1000, QStringLiteral("i1")), script));
    }
    lines.push_back({tlbench::Count(inserts) + " INSERT statements in one block", ours, bare1, 1.2});
  }
  if (!parseOnly) {
    // The same statement in each one's quoting: brackets in the program's dialect.
    const char* update = "UPDATE \"Big\" SET \"Ratio\" = \"Ratio\" * 2 WHERE \"Amount\" > 100";
    double ours = 1e9, bare1 = 1e9;
    long long changed[2] = {0, 0};
    for (int run = 0; run < tlbench::Runs(2); ++run) {
      const QString c = Copy(rows, QStringLiteral("u2"));
      bare1 = std::min(bare1, CStatements(c, {update}));
      const QString o = Copy(rows, QStringLiteral("u1"));
      ours = std::min(ours, Script(o, QStringLiteral("sql\r\nUPDATE [Big] SET [Ratio] = [Ratio] * 2 WHERE [Amount] > 100\r\nendsql\r\n")));
      // Both made the same change: the sums of the column agree.
      int k = 0;
      for (const QString& path : {c, o}) {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT CAST(SUM(\"Ratio\") * 1000 AS INTEGER) FROM \"Big\"", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) changed[k] = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        ++k;
      }
      if (changed[0] != changed[1]) std::fprintf(stderr, "the two UPDATEs differ: %lld against %lld\n", changed[1], changed[0]);
    }
    lines.push_back({"one UPDATE over the big table", ours, bare1, 1.2});
  }

  std::printf("%-45s %10s %10s %7s %6s\n", "", "script s", "C API s", "ratio", "bound");
  for (const Line& l : lines)
    std::printf("%-45s %10.3f %10.3f %7.2f %6.1f%s\n", l.what.c_str(), l.ours, l.bare, l.ours / l.bare, l.bound,
                l.ours / l.bare > l.bound ? "  OVER" : "");

  // Parsing: a mix of blocks, labels, jumps, loops and comments, repeated.
  auto parse = [](int n) {
    QString text;
    const char* unit[] = {"# a comment", "label L%1", "if 1 = 1", "sql", "insert into t values (%1);", "update t set a = 1", "endsql",
                          "else", "msgbox \"x, y\"", "end if", "while 0", "exit", "wend", "goto L%1"};
    int made = 0;
    // Whole units only (a unit cut short would leave a block open): n rounded up to 14 lines.
    for (int k = 0; made < n; ++k)
      for (const char* u : unit) {
        QString line = QString::fromUtf8(u);
        line.replace(QStringLiteral("%1"), QString::number(k));
        text += line + QStringLiteral("\r\n");
        ++made;
      }
    // The best of five: the machine's other work and the heap's first growth are not the parse.
    double best = 1e9;
    for (int run = 0; run < tlbench::Runs(5); ++run) {
      clsBatch b;
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = b.InitText(nullptr, text);
      best = std::min(best, Seconds(t0));
      if (!ok) std::fprintf(stderr, "parse of %d lines: %s\n", n, b.LastError.toUtf8().constData());
    }
    return best;
  };
  const double p10 = parse(parsed / 10);
  const double p100 = parse(parsed);
  std::printf("parse %s lines %.4f s, %s lines %.4f s, ratio %.1f (linear: 10)\n", tlbench::Count(parsed / 10).c_str(), p10,
              tlbench::Count(parsed).c_str(), p100, p100 / p10);
  if (parseOnly) return 0;

  // The Explorer's result window: first rows of every row of a table.
  auto browse = [](long long n, double* seconds, long long* kib) {
    const QString path = tlbench::BigDatabase(n);
    auto conn = svOpenDB(path);
    const QString sql = QStringLiteral("select * from Big");
    const long long before = tlbench::RssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    auto window = std::make_unique<frmBrowseTable>();
    const bool ok = StatementReturnsRows(conn, sql) && window->Initialize(conn, nullptr, QString(), 0) &&
                    window->OpenTableEX(QString(), sql, QString(), QString(), false);
    window->show();
    QApplication::processEvents();
    *seconds = Seconds(t0);
    *kib = tlbench::RssKiB() - before;
    if (!ok) std::fprintf(stderr, "browse of %lld rows failed: %s\n", n, LastErrorText.toUtf8().constData());
    window.reset();
    svCloseDB(conn);
  };
  double tSmall = 0, tBig = 0;
  long long mSmall = 0, mBig = 0;
  const long long few = tlbench::Rows(10000);
  browse(few, &tSmall, &mSmall);
  browse(rows, &tBig, &mBig);
  std::printf("Explorer first rows: %s rows %.3f s +%lld KiB; %lld rows %.3f s +%lld KiB\n", tlbench::Count(few).c_str(), tSmall,
              mSmall, rows, tBig, mBig);
  return 0;
}
