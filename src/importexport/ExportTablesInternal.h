#pragma once
// What the export files of this folder share (ExportTables.cpp, ExportDirectRows.cpp,
// ExportScripts.cpp), internal to it: how an export fails, is cancelled and shows its progress,
// and the rows of a working-database table read straight from SQLite.

#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Variant.h"
#include "shared/WorkFile.h"

#include <QString>

#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <string>

namespace tl::exportdetail {

void ExportFail(const QString& text, long number = -1, bool show = true);
// ExportFail's failure said whatever the Cancel shows: the reason kept as the last error and, when
// show, in its box.
void SayExportFailure(const QString& text, long number = -1, bool show = true);

// Drops the unfinished work file and fails the export (ExportFail's arguments); false.
bool AbandonExport(WorkFile& work, const QString& text, long number = -1, bool show = true);

// The work file could not be made or written: the export fails with the reason in words (a full
// disk, a folder that cannot be written), the work file gone.
bool FailWrite(WorkFile& work);

bool CancelExport(WorkFile& work);

// Puts the finished work file in its target's place in one step (a rename replaces an old file, so
// a kill leaves the old file or the new one, never neither); when that fails, the export fails.
bool PutExportInPlace(WorkFile& work);

std::shared_ptr<ado::Recordset> OpenExportSource(const std::shared_ptr<ado::Connection>& oConn, const QString& table);

// Status every 1000 rows, and a tenth of a second after the last at the latest (rows of many
// long values take their time); false once the user cancelled.
bool ExportTick(long long row, long long total, const QString& lead = QString());

// The value the working database's recordset gives for a column of the type `adoType`.
Variant ColumnVariant(sqlite3_stmt* s, int col, int adoType);

// One value of the current row as the fast writers see it: Null, Yes/No, an ASCII text as SQLite
// holds it, a number or a whole day already in its text form, or anything else (Other), which
// goes through the Variant.
struct Cell {
  enum Kind { Null, Bool, Text, Number, Day, Other } kind = Other;
  bool yes = false;
  const char* text = nullptr;
  int bytes = 0;
  char small[64];  // Number: its text; Day: "yyyy-mm-dd" and, from small + 11, "yyyymmdd"
};

Cell ReadCell(sqlite3_stmt* s, int col, int adoType);

void AppendUtf8(std::string& out, const QString& s);

// The statement over the whole table, or none when the connection is not a working database
// (the writers then read the recordset).
struct DirectRows {
  sqlite3_stmt* st = nullptr;
  DirectRows() = default;
  DirectRows(const DirectRows&) = delete;
  DirectRows& operator=(const DirectRows&) = delete;
  ~DirectRows() { sqlite3_finalize(st); }
  bool Open(const std::shared_ptr<ado::Connection>& conn, const QString& table, int fieldCount) {
    sqlite3* db = conn ? ado::SqliteHandle(*conn) : nullptr;
    if (!db) return false;
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QByteArray sql = (QStringLiteral("SELECT * FROM \"") + quoted + QLatin1Char('"')).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK || sqlite3_column_count(st) != fieldCount) {
      sqlite3_finalize(st);
      st = nullptr;
      return false;
    }
    return true;
  }
  // 1 a row, 0 the end, -1 an error.
  int Step() {
    const int rc = sqlite3_step(st);
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
  }
  QString Error() const { return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))); }
};

constexpr size_t kDirectFlushBytes = size_t{1} << 20;

// The CSV writer on a working database (ExportDirectRows.cpp).
bool WriteCsvDirect(const std::shared_ptr<ado::Connection>& conn, const std::shared_ptr<ado::Recordset>& rs, const QString& table,
                    const QString& path, bool* handled);

}  // namespace tl::exportdetail
