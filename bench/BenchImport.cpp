// Benchmark of the imports, each against a bare tool doing the same work in the same run:
// a 1,000,000-row, 8-column CSV file imported into a working database against the sqlite3
// command line's .import of the same file; ten 100,000-line files joined into one against a bare
// read-line, write-line loop; a generated tree of 100,000 files listed into a table against a
// bare lstat walk that inserts the same rows in one transaction. Prints the ratios and the peak
// memory before and after each.
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "importexport/FileListings.h"
#include "importexport/ImportCSV.h"
#include "shared/Log.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <algorithm>
#include <vector>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

QString NewDatabase(const QString& name) {
  const QString path = tlbench::ScratchDir() + QLatin1Char('/') + name;
  QFile::remove(path);
  if (ado::CreateSqliteDatabase(path)) return QString();
  return path;
}

// ID, Name (quoted, sometimes with a delimiter or a quote inside), Amount, When, Qty, Code
// (leading zeros), Ratio, Notes.
QString MakeCsv(long long rows) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/import-%1.csv").arg(rows);
  std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f) return QString();
  std::fputs("ID,Name,Amount,When,Qty,Code,Ratio,Notes\r\n", f);
  for (long long i = 1; i <= rows; ++i) {
    const char* name = (i % 97 == 0) ? "Smith, \"\"J\"\"" : "Customer";
    std::fprintf(f, "%lld,\"%s %lld\",%lld.%02lld,2023-%02lld-%02lld,%lld,%05lld,%.6f,Note number %lld for the row\r\n", i, name,
                 i % 1000, (i * 37) % 100000, i % 100, i % 12 + 1, i % 28 + 1, i % 50, i % 99991, (i % 1000) / 7.0, i);
  }
  std::fclose(f);
  return path;
}

void ImportBench(long long rows) {
  const QString csv = MakeCsv(rows);
  if (csv.isEmpty()) return;
  // The bare tool first, on a database file of its own that it makes itself.
  const QString bareDb = tlbench::ScratchDir() + QStringLiteral("/bare-import.db");
  QFile::remove(bareDb);
  auto t0 = std::chrono::steady_clock::now();
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {bareDb, QStringLiteral(".mode csv"), QStringLiteral(".import '%1' Bare").arg(csv)});
  p.waitForFinished(-1);
  const double bare = Seconds(t0);
  if (p.exitCode() != 0) std::printf("sqlite3 .import failed: %s\n", p.readAllStandardError().constData());

  const QString db = NewDatabase(QStringLiteral("import.db"));
  auto conn = svOpenDB(db);
  const long long before = tlbench::PeakRssKiB();
  t0 = std::chrono::steady_clock::now();
  const bool ok = ImportCSVTableEngine(conn, db, csv, QStringLiteral("Comma"), true, true);
  const double ours = Seconds(t0);
  const long long after = tlbench::PeakRssKiB();
  const int32_t imported = svRecordCount(conn, ResultTableName);
  svCloseDB(conn);
  std::printf("import %lld rows x 8 columns: %s, %d rows, %.2f s; sqlite3 .import %.2f s; ratio %.2f (at most 1.5); "
              "peak memory %lld KiB before, %lld KiB after\n",
              rows, ok ? "ok" : qPrintable(LastErrorText), imported, ours, bare, ours / bare, before, after);
}

void JoinBench(int files, long long lines) {
  std::vector<QString> inputs{QString()};
  for (int k = 0; k < files; ++k) {
    const QString path = tlbench::ScratchDir() + QStringLiteral("/join-%1.csv").arg(k);
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    std::fputs("ID,Name,Amount\r\n", f);
    for (long long i = 0; i < lines - 1; ++i) std::fprintf(f, "%lld,Name %lld,%lld.25\r\n", i, i % 977, i % 10000);
    std::fclose(f);
    inputs.push_back(path);
  }
  // The bare loop: read a line, write it with CR LF, headers after the first file dropped.
  const QString bareOut = tlbench::ScratchDir() + QStringLiteral("/joined-bare.csv");
  auto bareLoop = [&] {
    std::ofstream out(QFile::encodeName(bareOut).constData(), std::ios::binary);
    std::string line;
    for (int k = 1; k <= files; ++k) {
      std::ifstream in(QFile::encodeName(inputs[static_cast<size_t>(k)]).constData(), std::ios::binary);
      bool first = true;
      while (std::getline(in, line)) {
        if (first && k > 1) {
          first = false;
          continue;
        }
        first = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        out << line << "\r\n";
      }
    }
  };
  const QString out = tlbench::ScratchDir() + QStringLiteral("/joined.csv");
  // The two take turns three times (once in a smoke run) and each counts its best run: the kernel
  // writes the pages the last run left behind while the next one runs, and that must not be
  // charged to either.
  double bare = 1e9, ours = 1e9;
  bool ok = true;
  const long long before = tlbench::PeakRssKiB();
  for (int round = 0; round < tlbench::Runs(3); ++round) {
    auto t0 = std::chrono::steady_clock::now();
    bareLoop();
    bare = std::min(bare, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    ok = AppendCSVFilesEngine(out, inputs, files, true) && ok;
    ours = std::min(ours, Seconds(t0));
  }
  const long long after = tlbench::PeakRssKiB();
  const bool same = QFileInfo(out).size() == QFileInfo(bareOut).size();
  std::printf("join %d files of %lld lines: %s, %s as the bare loop's output, %.2f s; bare loop %.2f s; ratio %.2f "
              "(at most 1.5); peak memory %lld KiB before, %lld KiB after\n",
              files, lines, ok ? "ok" : "failed", same ? "same size" : "NOT the same size", ours, bare, ours / bare, before,
              after);
}

// The bare walk: lstat every entry, one row of the same 17 values per item, one transaction.
long long BareWalk(sqlite3* db, sqlite3_stmt* st, const std::string& dir, int depth) {
  long long n = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> subs;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat sb {};
    if (lstat(path.c_str(), &sb) != 0) continue;
    const bool folder = S_ISDIR(sb.st_mode);
    sqlite3_bind_text(st, 1, (dir + "/").c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, sb.st_size);
    sqlite3_bind_int64(st, 4, sb.st_size >> 20);
    for (int c = 5; c <= 7; ++c) sqlite3_bind_double(st, c, 45000.5 + static_cast<double>(sb.st_mtime % 1000));
    sqlite3_bind_text(st, 8, folder ? "folder" : "plain text document", -1, SQLITE_STATIC);
    for (int c = 9; c <= 16; ++c) sqlite3_bind_int(st, c, c == 13 ? int(folder) : 0);
    sqlite3_bind_int(st, 17, depth);
    sqlite3_step(st);
    sqlite3_reset(st);
    ++n;
    if (folder) subs.push_back(path);
  }
  closedir(d);
  for (const std::string& s : subs) n += BareWalk(db, st, s, depth + 1);
  return n;
}

void ListingBench(int folders, int filesPerFolder) {
  const QString root = tlbench::ScratchDir() + QStringLiteral("/tree");
  for (int k = 0; k < folders; ++k) {
    const QString dir = root + QStringLiteral("/f%1/g%2").arg(k / 10).arg(k);
    QDir().mkpath(dir);
    for (int i = 0; i < filesPerFolder; ++i) {
      std::FILE* f = std::fopen(QFile::encodeName(dir + QStringLiteral("/file%1.txt").arg(i)).constData(), "wb");
      if (f) std::fclose(f);
    }
  }
  const QString bareDb = NewDatabase(QStringLiteral("bare-listing.db"));
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(bareDb).constData(), &db);
  sqlite3_exec(db,
               "CREATE TABLE L (Path TEXT, Name TEXT, Size NUMERIC, SizeMB NUMERIC, DateCreated DATETIME, "
               "DateLastAccessed DATETIME, DateLastModified DATETIME, Type TEXT, Normal INTEGER, ReadOnly INTEGER, Hidden "
               "INTEGER, System INTEGER, Directory INTEGER, Archive INTEGER, Alias INTEGER, Compressed INTEGER, FolderLevel "
               "INTEGER)",
               nullptr, nullptr, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO L VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  const long long bareRows = BareWalk(db, st, QFile::encodeName(root).toStdString(), 0);
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double bare = Seconds(t0);
  sqlite3_close(db);

  const QString listDb = NewDatabase(QStringLiteral("listing.db"));
  auto conn = svOpenDB(listDb);
  const long long before = tlbench::PeakRssKiB();
  t0 = std::chrono::steady_clock::now();
  const bool ok = ImportFileAndFolderListings(conn, root, QStringLiteral("*.*"), false, true, false, true);
  const double ours = Seconds(t0);
  const long long after = tlbench::PeakRssKiB();
  const int32_t listed = svRecordCount(conn, QStringLiteral("FileAndFolderListings"));
  svCloseDB(conn);
  std::printf("listing %lld items (%d folders of %d files): %s, %d rows, %.2f s; bare lstat walk %.2f s; ratio %.2f "
              "(at most 2); peak memory %lld KiB before, %lld KiB after\n",
              bareRows, folders, filesPerFolder, ok ? "ok" : "failed", listed, ours, bare, ours / bare, before, after);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink sink;
  SetMessageSink(&sink);
  // An argument names one part ("import", "join", "listing"); none runs all three.
  const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (only.isEmpty() || only == QStringLiteral("import")) ImportBench(tlbench::Rows(1000000));
  if (only.isEmpty() || only == QStringLiteral("join")) JoinBench(10, tlbench::Rows(100000));
  // 100 folders of 1,000 files; in a smoke run 20 of 100, a fiftieth of the files.
  if (only.isEmpty() || only == QStringLiteral("listing"))
    ListingBench(static_cast<int>(tlbench::Rows(100, 20)), static_cast<int>(tlbench::Rows(1000, 100)));
  return 0;
}
