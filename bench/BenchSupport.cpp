#include "BenchSupport.h"

#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace tlbench {

QString ScratchDir() {
  static std::unique_ptr<QTemporaryDir> dir;
  if (!dir) dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tallomir-bench-XXXXXX"));
  return dir->path();
}

QString BigDatabase(long long rows) {
  const QString path = ScratchDir() + QStringLiteral("/big-%1.db").arg(rows);
  if (QFileInfo::exists(path)) return path;
  if (tl::ado::CreateSqliteDatabase(path)) return QString();
  auto conn = tl::ado::Connection::Create();
  if (conn->Open(path)) return QString();
  const QString create = QStringLiteral(
      "CREATE TABLE [Big] ([ID] LONG, [Name] TEXT(30), [Amount] CURRENCY, [When] DATETIME, [Qty] SHORT, "
      "[Flag] YESNO, [Ratio] DOUBLE, [Notes] MEMO)");
  long long n = 0;
  if (conn->Execute(create, &n)) return QString();
  // Generated in SQL itself so that building ten million rows takes seconds, not minutes.
  auto* db = tl::ado::SqliteHandle(*conn);
  const QByteArray fill = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO \"Big\" SELECT i, 'Name ' || (i % 977), ((i * 7919) % 100000) / 100.0, 43831 + (i % 1096), "
      "i % 300, CASE WHEN i % 3 = 0 THEN -1 ELSE 0 END, (i % 1000) / 7.0, 'Note ' || (i % 13) FROM n")
                              .arg(rows)
                              .toUtf8();
  if (sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return QString();
  conn->Close();
  return path;
}

namespace {
long long StatusField(const char* name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long long value = -1;
  const size_t len = std::strlen(name);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, name, len) == 0) {
      value = std::atoll(line + len);
      break;
    }
  }
  std::fclose(f);
  return value;
}
}  // namespace

long long RssKiB() { return StatusField("VmRSS:"); }
long long PeakRssKiB() { return StatusField("VmHWM:"); }

}  // namespace tlbench
