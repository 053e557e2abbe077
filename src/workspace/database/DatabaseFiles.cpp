#include "workspace/database/DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <sqlite3.h>

#include "data/access/DataAccess.h"
#include "shared/Paths.h"

namespace tl {

namespace {

FileStepHook& StepHook() {
  static FileStepHook hook;
  return hook;
}

bool Fail(const QString& text, long number = 1) {
  LastErrorText = text;
  LastErrorNumber = number;
  return false;
}

bool StepAllowed(const QString& step, const QString& file) {
  const FileStepHook& hook = StepHook();
  return !hook || hook(step, file);
}

// A free name beside path for a file being made: ".~" + name + ".part", numbered when taken.
QString TemporaryBeside(const QString& path, const QString& what) {
  const QFileInfo fi(path);
  const QString base = fi.absolutePath() + QStringLiteral("/.~") + fi.fileName() + QLatin1Char('.') + what;
  QString candidate = base;
  for (int n = 1; QFileInfo::exists(candidate); ++n) candidate = base + QString::number(n);
  return candidate;
}

// The files that belong to a database file besides itself: a write-ahead log and its index, or a
// rollback journal. They always move with it, so no file ever meets another file's log.
const char* const kSidecars[] = {"-wal", "-shm", "-journal"};

// Renames a database file with its sidecar files; on any failure everything is put back.
bool Rename(const QString& from, const QString& to) {
  if (!StepAllowed(QStringLiteral("rename"), from) || QFileInfo::exists(to) || !QFile::rename(from, to))
    return Fail(QStringLiteral("Could not rename '%1' to '%2'").arg(from, to));
  std::vector<QString> moved;
  for (const char* suffix : kSidecars) {
    const QString side = from + QLatin1String(suffix);
    if (!QFileInfo::exists(side)) continue;
    if (QFileInfo::exists(to + QLatin1String(suffix)) || !QFile::rename(side, to + QLatin1String(suffix))) {
      for (const QString& s : moved) QFile::rename(to + s, from + s);
      QFile::rename(to, from);
      return Fail(QStringLiteral("Could not rename '%1' to '%2'").arg(side, to + QLatin1String(suffix)));
    }
    moved.push_back(QLatin1String(suffix));
  }
  return true;
}

void RemoveWithSidecars(const QString& path) {
  QFile::remove(path);
  for (const char* suffix : kSidecars) QFile::remove(path + QLatin1String(suffix));
}

QString SqliteMessage(sqlite3* db) { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }

// The names of the tables, views and indexes of the database, sorted, or an error.
bool SchemaNames(sqlite3* db, QStringList& names) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT type || ':' || name FROM sqlite_master ORDER BY 1", -1, &st, nullptr) != SQLITE_OK)
    return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

struct Db {
  sqlite3* handle = nullptr;
  ~Db() { sqlite3_close(handle); }
};

bool OpenFile(const QString& path, int flags, Db& db) {
  if (sqlite3_open_v2(path.toUtf8().constData(), &db.handle, flags, nullptr) != SQLITE_OK)
    return Fail(QStringLiteral("Could not open '%1': ").arg(path) + SqliteMessage(db.handle));
  sqlite3_busy_timeout(db.handle, 2000);
  return true;
}

// Writes the compacted copy of inPath into the new file made (a name not in use), and checks it.
bool WriteCheckedCopy(const QString& inPath, const QString& made) {
  if (!QFileInfo(inPath).isFile()) return Fail(QStringLiteral("Could not find file '%1'.").arg(inPath), 3024);
  QStringList sourceNames;
  {
    Db source;
    // Opened for writing although nothing is written: the last connection to close folds a
    // write-ahead log back into the file and removes it, which a read-only one cannot do.
    if (!OpenFile(inPath, SQLITE_OPEN_READWRITE, source)) return false;
    if (!SchemaNames(source.handle, sourceNames))
      return Fail(QStringLiteral("'%1' is not a database file: ").arg(inPath) + SqliteMessage(source.handle));
    if (!StepAllowed(QStringLiteral("copy"), made)) return Fail(QStringLiteral("Could not write '%1'").arg(made));
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(source.handle, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      const QByteArray target = made.toUtf8();
      sqlite3_bind_text(st, 1, target.constData(), static_cast<int>(target.size()), SQLITE_TRANSIENT);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
      const QString message = SqliteMessage(source.handle);
      RemoveWithSidecars(made);
      return Fail(QStringLiteral("Could not compact '%1': ").arg(inPath) + message);
    }
  }
  // The copy must be a sound database with everything the source had.
  bool sound = StepAllowed(QStringLiteral("check"), made);
  if (sound) {
    Db copy;
    sound = OpenFile(made, SQLITE_OPEN_READWRITE, copy);
    QStringList copyNames;
    sqlite3_stmt* st = nullptr;
    sound = sound && sqlite3_prepare_v2(copy.handle, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW &&
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == QLatin1String("ok");
    sqlite3_finalize(st);
    sound = sound && SchemaNames(copy.handle, copyNames) && copyNames == sourceNames;
  }
  if (!sound) {
    RemoveWithSidecars(made);
    return Fail(QStringLiteral("The compacted copy of '%1' failed its check; nothing was changed.").arg(inPath));
  }
  return true;
}

}  // namespace

FileStepHook SetFileStepHook(FileStepHook hook) {
  FileStepHook previous = std::move(StepHook());
  StepHook() = std::move(hook);
  return previous;
}

QString CompactBackupPath(const QString& path) {
  const QFileInfo fi(path);
  const QString name = fi.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString backupName = dot <= 0 ? name + QStringLiteral("-backup") : name.left(dot) + QStringLiteral("-backup") + name.mid(dot);
  return QDir(fi.path()).filePath(backupName);
}

bool CompactDatabaseFile(const QString& inPath, const QString& outPath) {
  LastErrorNumber = 0;
  LastErrorText.clear();
  if (QFileInfo(inPath).absoluteFilePath() == QFileInfo(outPath).absoluteFilePath())
    return Fail(QStringLiteral("You may not overwrite the currently open database file."));
  const QString made = TemporaryBeside(outPath, QStringLiteral("part"));
  if (!WriteCheckedCopy(inPath, made)) return false;
  // The old destination steps aside until the new file stands in its place.
  QString aside;
  if (QFileInfo::exists(outPath)) {
    aside = TemporaryBeside(outPath, QStringLiteral("old"));
    if (!Rename(outPath, aside)) {
      RemoveWithSidecars(made);
      return false;
    }
  }
  if (!Rename(made, outPath)) {
    const QString text = LastErrorText;
    RemoveWithSidecars(made);
    if (!aside.isEmpty()) Rename(aside, outPath);
    return Fail(text);
  }
  if (!aside.isEmpty()) RemoveWithSidecars(aside);
  return true;
}

bool CompactDatabaseInPlace(const QString& path, const QString& backupPath) {
  LastErrorNumber = 0;
  LastErrorText.clear();
  const QString made = TemporaryBeside(path, QStringLiteral("compacted"));
  if (!WriteCheckedCopy(path, made)) return false;
  QString olderBackup;
  const auto undo = [&](const QString& text) {
    RemoveWithSidecars(made);
    if (!olderBackup.isEmpty()) Rename(olderBackup, backupPath);
    return Fail(text);
  };
  if (QFileInfo::exists(backupPath)) {
    olderBackup = TemporaryBeside(backupPath, QStringLiteral("old"));
    if (!Rename(backupPath, olderBackup)) {
      olderBackup.clear();
      return undo(LastErrorText);
    }
  }
  if (!Rename(path, backupPath)) return undo(LastErrorText);
  if (!Rename(made, path)) {
    const QString text = LastErrorText;
    // The database goes back to its own name before anything else.
    if (!Rename(backupPath, path))
      return undo(text + QStringLiteral(". The database is kept as '%1'.").arg(backupPath));
    return undo(text);
  }
  if (!olderBackup.isEmpty()) RemoveWithSidecars(olderBackup);
  return true;
}

}  // namespace tl
