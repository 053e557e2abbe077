// Whole processes, as a user waits for them: the program started on a working database with a
// one-line macro (`brivex --quit-after-start db macro.tl`), the command run, the program closed
// with its database (the close's checkpoint included), against the sqlite3 command-line shell
// doing the same work with its best statements, also as a whole process. Each figure is the
// median of paired rounds (tlbench::PairedRounds), 8 by default (TL_BENCH_WHOLE_RUNS):
//  - the split by group of a 1,000,000-row table into 20 tables (bound 1.2), against the shell's
//    20 CREATE TABLE ... AS SELECT ... WHERE statements in one transaction on the same file;
//  - the copy of a 1,000,000-row table into another working database, made by the copy (bound
//    1.5), against the shell's ATTACH and INSERT ... SELECT into a new file.
// What each run made is dropped (or its file removed) between runs, untimed.
#include "BenchSupport.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One run of a program (looked for on PATH when the name has no slash), its output to
// /dev/null; seconds from the start of the process to its end, -1 when it did not end with 0.
double RunWhole(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double seconds = tlbench::Seconds(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The groups of the split: 20, 4 of them in a smoke run (a table each).
const int kGroups = static_cast<int>(tlbench::Rows(20, 4));

// The big table with a key of kGroups values ("Grp"), once.
QString GroupedCopy(long long rows) {
  const QByteArray setup =
      QStringLiteral("ALTER TABLE \"Big\" ADD COLUMN \"Grp\" INTEGER; UPDATE \"Big\" SET \"Grp\" = \"ID\" %1 %2;")
          .arg(QLatin1Char('%'))
          .arg(kGroups)
          .toUtf8();
  const QString path = tlbench::CopyOfBig(rows, QStringLiteral("whole-split"), setup.constData());
  return path;
}

// Drops the tables whose names start with `prefix` and empties the log; untimed.
void DropTablesLike(const QString& path, const char* prefix) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE ?1 || '%'", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, prefix, -1, SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const std::string& n : names) tlbench::Exec(db, ("DROP TABLE \"" + n + "\"").c_str());
  sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_close(db);
}

long long CountOf(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  long long n = -1;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

void RemoveDatabase(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

bool WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

void PrintRounds(const char* what, long long rows, double bound, const tlbench::Rounds& r) {
  std::printf("%s, %lld rows, whole processes: ratio %.2f (bound %.1f; median of %zu rounds, from %.2f to %.2f); best "
              "runs %.2f s, the sqlite3 shell %.2f s%s\n",
              what, rows, r.median, bound, r.counted, r.low, r.high, r.bestOurs, r.bestBare,
              r.failed ? "  UNEXPECTED RESULT" : "");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  const char* runsEnv = std::getenv("TL_BENCH_WHOLE_RUNS");
  const int runs = tlbench::Runs(runsEnv && std::atoi(runsEnv) > 0 ? std::atoi(runsEnv) : 8);
  const long long rows = argc > 1 ? std::atoll(argv[1]) : tlbench::Rows(1000000);
  const std::string program = tlbench::BrivexProgram();
  const QString dir = tlbench::ScratchDir();
  if (RunWhole({"sqlite3", "-version"}) < 0) {
    std::printf("whole processes: the sqlite3 shell cannot be run; nothing measured\n");
    return 0;
  }
  // The program's settings and data folder stay in the scratch folder; no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  qputenv("HOME", dir.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toLocal8Bit());

  // Split by group into kGroups tables.
  {
    const QString path = GroupedCopy(rows);
    const QString macro = dir + QStringLiteral("/split.tl");
    const QString script = dir + QStringLiteral("/split.sql");
    WriteFile(macro, "tlm.SplitByGroup \"Big\", \"Grp\", False, True\n");
    QByteArray sql = "BEGIN;\n";
    for (int g = 0; g < kGroups; ++g)
      sql += QStringLiteral("CREATE TABLE \"Shell%1\" AS SELECT * FROM \"Big\" WHERE \"Grp\" = %1;\n").arg(g).toUtf8();
    sql += "COMMIT;\n";
    WriteFile(script, sql);
    const std::string db = path.toStdString();
    auto ours = [&] {
      const double s = RunWhole({program, "--quit-after-start", db, macro.toStdString()});
      const long long made = CountOf(path, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'BigSplit%'");
      DropTablesLike(path, "BigSplit");
      return made == kGroups ? s : -1.0;
    };
    auto bare = [&] {
      const double s = RunWhole({"sqlite3", db, ".read " + script.toStdString()});
      const long long made = CountOf(path, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'Shell%'");
      DropTablesLike(path, "Shell");
      return made == kGroups ? s : -1.0;
    };
    // The first run fills the settings and the page cache; a smoke run's figures are not judged.
    if (!tlbench::Smoke()) (void)ours();
    const std::string what = "split by group into " + std::to_string(kGroups) + " tables";
    PrintRounds(what.c_str(), rows, 1.2, tlbench::PairedRounds(runs, ours, bare));
  }

  // Copy into another working database, which the copy makes.
  {
    const QString source = tlbench::BigDatabase(rows);
    const QString ourTarget = dir + QStringLiteral("/copy-target.db");
    const QString shellTarget = dir + QStringLiteral("/copy-shell.db");
    const QString macro = dir + QStringLiteral("/copy.tl");
    WriteFile(macro, QStringLiteral("tlm.ExportTable \"Big\", \"Big\", \"%1\", \"Tallomir Database\"\n").arg(ourTarget).toUtf8());
    QByteArray create;
    {
      sqlite3* db = nullptr;
      sqlite3_open(source.toUtf8().constData(), &db);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE name = 'Big'", -1, &st, nullptr);
      if (sqlite3_step(st) == SQLITE_ROW) create = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    const std::string shellSql = "ATTACH '" + source.toStdString() + "' AS src; " + create.toStdString() +
                                 "; INSERT INTO \"Big\" SELECT * FROM src.\"Big\";";
    const std::string db = source.toStdString();
    auto ours = [&] {
      RemoveDatabase(ourTarget);
      const double s = RunWhole({program, "--quit-after-start", db, macro.toStdString()});
      return CountOf(ourTarget, "SELECT count(*) FROM \"Big\"") == rows ? s : -1.0;
    };
    auto bare = [&] {
      RemoveDatabase(shellTarget);
      const double s = RunWhole({"sqlite3", shellTarget.toStdString(), shellSql});
      return CountOf(shellTarget, "SELECT count(*) FROM \"Big\"") == rows ? s : -1.0;
    };
    if (!tlbench::Smoke()) (void)ours();
    PrintRounds("copy into another working database", rows, 1.5, tlbench::PairedRounds(runs, ours, bare));
    RemoveDatabase(ourTarget);
    RemoveDatabase(shellTarget);
  }
  return 0;
}
