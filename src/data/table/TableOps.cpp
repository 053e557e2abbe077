#include "data/table/TableOps.h"
#include "data/table/OdbcTableCopy.h"
#include "data/table/WorkTables.h"

#include "data/ado/OdbcProvider.h"
#include "data/ado/SqliteBind.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTypes.h"

#include "data/ado/AdoTypes.h"
#include "data/access/ColumnTypes.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TextParse.h"
#include "shared/PersonText.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

#include <sqlite3.h>

namespace tl {

std::shared_ptr<clsAuditTrail> oAuditTrail;

namespace {

// Rows sent to the server per batch; progress and the cancel flag are looked at only here.
constexpr long long kBatchRows = 1000;

// The longest table name a connection without a registered back-end is given: the neutral value.
constexpr int kDefaultMaxTableName = 60;

const char* const kNoObject = "Object variable or With block variable not set";

void SetLastError(const QString& routine, long number, const QString& description) {
  LastErrorNumber = number;
  LastErrorText = routine + QStringLiteral(": ") + description;
  WriteSqlLog(LastErrorText);
}

// Keeps the last error across calls that reset it (a drop after a failed open, a close after a
// cancelled copy), so the caller still reads the failure that mattered.
class LastErrorKeeper {
 public:
  LastErrorKeeper() : text_(LastErrorText), number_(LastErrorNumber) {}
  long Number() const { return number_; }
  void Restore() const {
    LastErrorText = text_;
    LastErrorNumber = number_;
  }

 private:
  QString text_;
  long number_;
};

// Text types whose width limits a column: a wider source column becomes long text instead of
// being narrowed to 255 characters, so no value is cut on the way into the new table.
bool IsSizedTextType(int type) {
  return type == adVarWChar || type == adVarChar || type == adWChar || type == adChar || type == adBSTR;
}

// The column of the new table for one source field.
ado::FieldInfo NewColumnFor(const ado::FieldInfo& src) {
  ado::FieldInfo col;
  col.name = src.name;
  col.type = svNewTableType(Variant(src.type)).ToLong();
  // A column of days stays one: the new table's back-end writes its day type for it.
  if (ado::IsDayDateColumn(src)) col.declaredType = src.declaredType;
  const bool isBoolean = col.type == adBoolean;
  // Booleans keep the provider's default; every other column accepts Null so that copied rows
  // with gaps are not refused.
  if (!isBoolean) col.attributes |= ado::adColNullable;
  // The class of the new type, not of the source's: adVarNumeric is character data as a source
  // but becomes a decimal column, which needs its precision and scale to keep fractions.
  if (svColumnClass(Variant(col.type)).ToString() == QLatin1String("N")) {
    col.defaultValue = Variant(0);
    if (src.numericScale <= 38) col.numericScale = src.numericScale;
    if (src.precision <= 38) col.precision = src.precision;
  }
  if (!isBoolean) {
    if (IsSizedTextType(col.type) && src.definedSize > 255) {
      col.type = adLongVarWChar;
      col.definedSize = src.definedSize;
    } else if (IsSizedTextType(col.type) && src.definedSize <= 0) {
      // A width the source does not report: Text(0) would be refused by the server.
      col.definedSize = 255;
    } else {
      col.definedSize = src.definedSize < 256 ? src.definedSize : 255;
    }
  }
  return col;
}

// "[My Table]" -> "My Table"; other names unchanged.
QString WithoutEnclosingBrackets(const QString& name) {
  if (name.size() >= 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
    return name.mid(1, name.size() - 2);
  return name;
}

// The status a copy into a new table starts with: the test-set status during a run, else the
// status window.
void ShowSavingTable(const QString& NewName) {
  if (bTestSetRunning) {
    RelayTestSetStatus(std::nullopt, GetMessageText(846, QStringLiteral("Saving Table...")), -1);
    RelayTestSetProgress(-1);
  } else {
    ShowStatus(GetMessageText(847, QStringLiteral("Saving Table ")) + NewName + QStringLiteral("..."), std::nullopt,
               Variant(), 0);
  }
}

}  // namespace

bool svRsToTable(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Recordset>& oRs,
                 const QString& NewName) {
  const QString routine = QStringLiteral("svRsToTable");
  LastErrorNumber = 0;
  if (!oRs) {
    SetLastError(routine, ado::err::kObjectNotSet, QString::fromLatin1(kNoObject));
    return false;
  }
  if (oRs->State() != ado::adStateOpen) {
    SetLastError(routine, ado::err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    return false;
  }
  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn);
  if (!backEnd) {
    SetLastError(routine, ado::err::kObjectNotSet,
                 QString::fromLatin1(kNoObject) + QStringLiteral(" (the connection is not registered)"));
    return false;
  }

  // The table is made under a work name and renamed once its rows are in, so that a kill part-way
  // (between the table and its rows, or between two batches of rows) leaves no table under the
  // name, empty or part-filled: the work table goes when the database is next opened. A name that
  // is a work name already is filled as it is; so is a name that is taken, whose creation then
  // fails as it always did.
  const bool workNameGiven = NewName.startsWith(QLatin1String("svTempT"), Qt::CaseInsensitive) ||
                             NewName.startsWith(QLatin1String("tlTempT"), Qt::CaseInsensitive);
  const QString built = workNameGiven || svTableExists(oConn, NewName) ? NewName : svWorkTableName(oConn, NewName);
  auto putInPlace = [&]() {
    if (built == NewName || svRenameTable(oConn, built, NewName)) return true;
    const LastErrorKeeper renameError;
    (void)svDropTable(oConn, built, false);
    renameError.Restore();
    return false;
  };

  // A whole table into another working database: the engine makes the table with the source's own
  // definition and moves the stored rows in one statement, many times faster than a copy that
  // looks at each row. It counts no rows on the way; a Cancel stops it and keeps nothing.
  const bool intoOtherDatabase = oRs->CanCopyRowsWithin(*oConn) && oRs->ActiveConnection() != oConn;
  if (intoOtherDatabase && oRs->CanCopyTableInto(*oConn)) {
    const bool statusWasVisible = StatusVisible();
    ShowSavingTable(NewName);
    long long copied = 0;
    const ado::AdoError e = oRs->CopyTableInto(*oConn, built, &copied);
    const bool cancelled = e.number == ado::err::kCancelled;
    if (bTestSetRunning) {
      RelayTestSetProgress(100);
    } else if (cancelled) {
      SetStatus(std::nullopt, QStringLiteral("Processing Cancelled"), Variant(), std::nullopt);
    } else if (!e) {
      SetStatus(std::nullopt, GetMessageText(849, QStringLiteral("Processing Complete")), Variant(), 100);
    }
    if (!statusWasVisible) HideStatus(QString(), false);
    if (cancelled) {
      SetLastError(routine, ado::err::kCancelled, QStringLiteral("Operation cancelled; nothing of [") + NewName + QStringLiteral("] is kept."));
      return false;
    }
    if (e) {
      SetLastError(routine, e.number ? e.number : ado::err::kUnspecified, e.description);
      return false;
    }
    return putInPlace();
  }

  ado::CatalogTable table;
  table.name = built;
  table.type = QStringLiteral("TABLE");
  const int fieldCount = oRs->FieldCount();
  table.columns.reserve(static_cast<size_t>(fieldCount));
  for (int i = 0; i < fieldCount; ++i) table.columns.push_back(NewColumnFor(oRs->Field(i)));

  if (!backEnd->CreateTable(table)) {
    ShowMessage(LastErrorText);
    return false;
  }

  const bool statusWasVisible = StatusVisible();
  auto hideOwnStatus = [statusWasVisible]() {
    if (!statusWasVisible) HideStatus(QString(), false);
  };
  ShowSavingTable(NewName);

  std::shared_ptr<ado::Recordset> target =
      svOpenRs(oConn, QStringLiteral("SELECT * FROM [") + built + QLatin1Char(']'), QStringLiteral("BatchUpdate"));
  if (!target) {
    const LastErrorKeeper openError;
    (void)svDropTable(oConn, built, true);
    openError.Restore();
    hideOwnStatus();
    return false;
  }

  // The count only feeds the progress text: a sorted or grouped source is not run twice for it.
  const long long total = oRs->CheapRecordCount();
  long long counter = 1;
  // Only the move to the first row matters here. A move to the last row first would make a
  // provider that counts lazily count now, but the count has already been read; on a static
  // cursor it costs a full pass over the source, on a forward-only one it fails anyway.
  (void)oRs->MoveFirst();

  const int columns = std::min(fieldCount, target->FieldCount());
  bool cancelled = false;
  ado::AdoError firstBatchError;
  // Progress and cancel after every batch of rows, whichever way the rows travel.
  auto batchDone = [&](long long rowsDone) {
    if (bTestSetRunning) {
      RelayTestSetProgress(-1);
    } else {
      // Only shown: with an unknown (-1) or stale count the value falls outside 0..100 and is
      // ignored by the status window.
      const int percent =
          total > 0 ? static_cast<int>(RoundHalfEven(static_cast<double>(rowsDone) / static_cast<double>(total) * 100.0)) : -1;
      SetStatus(std::nullopt, ProcessingRowText(rowsDone, total), Variant(), percent);
    }
    if (StatusCancelled()) cancelled = true;
    return !cancelled;
  };
  // Rows the provider refused make the copy a failure: the incomplete table goes again and the
  // provider's message is the last error.
  auto refused = [&](const ado::AdoError& e) {
    svCloseRS(target);
    (void)svDropTable(oConn, built, false);
    SetLastError(routine, e.number ? e.number : ado::err::kUnspecified,
                 QStringLiteral("rows refused by the provider: ") + e.description);
    hideOwnStatus();
    return false;
  };
  // The last word of the status window (or of the test set's progress).
  const auto showEnd = [&] {
    if (bTestSetRunning) {
      RelayTestSetProgress(100);
    } else if (cancelled) {
      SetStatus(std::nullopt, QStringLiteral("Processing Cancelled"), Variant(), std::nullopt);
    } else {
      SetStatus(std::nullopt, GetMessageText(849, QStringLiteral("Processing Complete")), Variant(), 100);
    }
  };
  // When source and table are in the same database the engine copies the rows itself, with the
  // same batches of progress and the same cancel: many times faster than a round trip per row.
  if (oRs->CanCopyRowsWithin(*oConn) && columns == fieldCount) {
    long long copied = 0;
    svCloseRS(target);
    // The first batch ends after 999 rows, as the row loop's counter (which starts at 1) has it.
    if (const ado::AdoError e = oRs->CopyRowsWithin(*oConn, built, kBatchRows - 1, kBatchRows,
                                                    [&](long long rowsDone) { return batchDone(rowsDone + 1); },
                                                    &copied))
      return refused(e);
    if (!putInPlace()) {
      hideOwnStatus();
      return false;
    }
    counter = copied + 1;
    showEnd();
    hideOwnStatus();
    if (cancelled)
      SetLastError(routine, ado::err::kCancelled,
                   QStringLiteral("Operation cancelled; [") + NewName + QStringLiteral("] holds the first ") +
                       PersonNumber(copied, 0) + RowsAfterCount(copied, QStringLiteral(" rows.")));
    return true;
  }
  Variant value;
  while (!oRs->IsEOF()) {
    // A value the column refuses shows when the row is written (at Update or UpdateBatch).
    ado::AdoError rowError = target->AddNew();
    if (!rowError) {
      for (int f = 0; f < columns; ++f) {
        if (!oRs->GetValue(f, value)) (void)target->SetValue(f, value);
      }
      rowError = target->Update();
    }
    if (rowError && firstBatchError.ok()) firstBatchError = rowError;
    // A source that fails before its end would leave a silently short copy.
    if (const ado::AdoError e = oRs->MoveNext()) return refused(e);
    ++counter;
    if (counter % kBatchRows == 0) {
      const bool goOn = batchDone(counter);
      if (const ado::AdoError e = target->UpdateBatch(); e && firstBatchError.ok()) firstBatchError = e;
      if (!goOn) break;
    }
  }
  if (const ado::AdoError e = target->UpdateBatch(); e && firstBatchError.ok()) firstBatchError = e;
  if (firstBatchError) return refused(firstBatchError);

  showEnd();
  svCloseRS(target);
  hideOwnStatus();
  if (!putInPlace()) return false;
  if (cancelled) {
    // The copy stays (the rows written so far are saved) and the answer stays true for callers
    // that only ask whether a table exists; the last error tells the rest.
    SetLastError(routine, ado::err::kCancelled,
                 QStringLiteral("Operation cancelled; [") + NewName + QStringLiteral("] holds the first ") +
                     PersonNumber(counter - 1, 0) + RowsAfterCount(counter - 1, QStringLiteral(" rows.")));
  }
  return true;
}

OdbcCopyOutcome svOdbcQueryToTable(const std::shared_ptr<ado::Connection>& oConn,
                                   const std::shared_ptr<ado::Connection>& source, const QString& sql,
                                   const QString& NewName, long long* rows, OdbcCopyNotes* notes) {
  const QString routine = QStringLiteral("svOdbcQueryToTable");
  if (rows) *rows = 0;
  if (notes) *notes = OdbcCopyNotes{};
  LastErrorNumber = 0;
  sqlite3* db = oConn ? ado::SqliteHandle(*oConn) : nullptr;
  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn);
  if (!db || !backEnd || !source || !ado::OdbcRowReader::Serves(*source)) return OdbcCopyOutcome::NotApplicable;

  std::unique_ptr<ado::OdbcRowReader> reader;
  if (const ado::AdoError e = ado::OdbcRowReader::Open(*source, sql, reader)) {
    SetLastError(routine, e.number ? e.number : ado::err::kUnspecified, e.description + QStringLiteral("\n\nSQL: ") + sql);
    return OdbcCopyOutcome::NotOpened;
  }
  const bool statusWasVisible = StatusVisible();
  const auto hideOwnStatus = [statusWasVisible] {
    if (!statusWasVisible) HideStatus(QString(), false);
  };
  ShowSavingTable(NewName);
  // Date columns whose values decide how they are read are read through first.
  {
    const ado::AdoError e = reader->SurveyDates(
        [&](long long done) {
          if (bTestSetRunning) RelayTestSetProgress(-1);
          else SetStatus(std::nullopt, ProcessingRowText(done), Variant(), -1);
          return !StatusCancelled();
        },
        notes ? &notes->textColumns : nullptr);
    if (e) {
      reader.reset();
      const bool cancelled = e.number == ado::err::kCancelled;
      if (cancelled && !bTestSetRunning) SetStatus(std::nullopt, QStringLiteral("Processing Cancelled"), Variant(), std::nullopt);
      hideOwnStatus();
      if (cancelled) {
        SetLastError(routine, ado::err::kCancelled, QStringLiteral("Operation cancelled; nothing of [") + NewName + QStringLiteral("] is kept."));
        return OdbcCopyOutcome::Cancelled;
      }
      SetLastError(routine, e.number ? e.number : ado::err::kUnspecified, QStringLiteral("the source failed: ") + e.description);
      return OdbcCopyOutcome::Failed;
    }
  }
  const std::vector<ado::FieldInfo>& fields = reader->Fields();
  ado::CatalogTable table;
  table.name = NewName;
  table.type = QStringLiteral("TABLE");
  for (const ado::FieldInfo& f : fields) table.columns.push_back(NewColumnFor(f));
  if (!backEnd->CreateTable(table)) {
    hideOwnStatus();
    ShowMessage(LastErrorText);
    return OdbcCopyOutcome::Failed;
  }

  // The columns as the new table reads them back: their types decide how values are stored.
  std::vector<int> types;
  QStringList names;
  {
    std::shared_ptr<ado::Recordset> target =
        svOpenRs(oConn, QStringLiteral("SELECT * FROM [") + NewName + QLatin1Char(']'), QStringLiteral("ReadOnly"));
    for (int i = 0; target && i < target->FieldCount(); ++i) {
      types.push_back(target->Field(i).type);
      names << QLatin1Char('"') + QString(target->Field(i).name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    if (target) svCloseRS(target);
  }
  const int columns = std::min(static_cast<int>(fields.size()), static_cast<int>(types.size()));
  auto quoted = [](const QString& n) { return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
  QString insert = QStringLiteral("INSERT INTO ") + quoted(NewName) + QStringLiteral(" (") + names.mid(0, columns).join(QLatin1Char(',')) +
                   QStringLiteral(") VALUES (");
  for (int i = 0; i < columns; ++i) insert += i ? QStringLiteral(",?") : QStringLiteral("?");
  insert += QLatin1Char(')');

  // Ends a copy that keeps nothing: its rows and its table go, the reason stays the last error.
  auto discard = [&](long number, const QString& why, bool begun) {
    if (begun) sqlite3_exec(db, "ROLLBACK TO tl_odbc_copy; RELEASE tl_odbc_copy", nullptr, nullptr, nullptr);
    reader.reset();
    (void)svDropTable(oConn, NewName, false);
    SetLastError(routine, number, why);
  };
  sqlite3_stmt* ins = nullptr;
  if (columns == 0 || sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &ins, nullptr) != SQLITE_OK) {
    const QString why = columns == 0 ? QStringLiteral("the new table cannot be read") : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(ins);
    discard(ado::err::kUnspecified, why, false);
    hideOwnStatus();
    return OdbcCopyOutcome::Failed;
  }
  // A savepoint is a transaction of its own outside any, and nests inside the caller's.
  if (sqlite3_exec(db, "SAVEPOINT tl_odbc_copy", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const QString why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(ins);
    discard(ado::err::kUnspecified, why, false);
    hideOwnStatus();
    return OdbcCopyOutcome::Failed;
  }

  const bool utf8 = reader->TextIsUtf8();
  std::vector<ado::OdbcRowReader::Kind> kinds;
  for (int c = 0; c < columns; ++c) kinds.push_back(reader->ColumnKind(c));
  long long copied = 0;
  const long long total = reader->KnownRowCount();
  bool cancelled = false;
  QString failure;
  long failureNumber = 0;
  QString why;
  for (;;) {
    bool got = false, restarted = false;
    if (const ado::AdoError e = reader->Next(got, restarted)) {
      failure = QStringLiteral("the source failed: ") + e.description;
      failureNumber = e.number;
      break;
    }
    if (!got) break;
    if (restarted) {
      // The source is read again from its first row, value by value: the rows so far go.
      sqlite3_exec(db, "ROLLBACK TO tl_odbc_copy", nullptr, nullptr, nullptr);
      copied = 0;
      for (int c = 0; c < columns; ++c) kinds[static_cast<size_t>(c)] = reader->ColumnKind(c);
    }
    bool bound = true;
    for (int c = 0; c < columns && bound; ++c) {
      const int param = c + 1;
      const int type = types[static_cast<size_t>(c)];
      if (reader->IsNull(c)) {
        sqlite3_bind_null(ins, param);
        continue;
      }
      const ado::OdbcRowReader::Kind kind = kinds[static_cast<size_t>(c)];
      double number = 0;
      if (kind == ado::OdbcRowReader::Kind::Text && IsTextAdoType(type)) {
        // The buffers stay put until the next fetch, after this row is written.
        if (utf8) {
          const std::string_view t = reader->Utf8(c);
          sqlite3_bind_text(ins, param, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        } else {
          const std::u16string_view t = reader->Utf16(c);
          ado::SqliteBindText16(ins, param, t.data(), t.size(), true);
        }
      } else if (kind == ado::OdbcRowReader::Kind::Number && reader->Number(c, number)) {
        bound = ado::SqliteBindValue(ins, param, Variant(number), type, &why);
      } else {
        bound = ado::SqliteBindValue(ins, param, reader->Value(c), type, &why);
      }
    }
    const int rc = bound ? sqlite3_step(ins) : SQLITE_MISMATCH;
    if (rc != SQLITE_DONE && bound) why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(ins);
    if (rc != SQLITE_DONE) {
      failure = QStringLiteral("rows refused by the provider: ") + why;
      failureNumber = ado::err::kUnspecified;
      break;
    }
    ++copied;
    if (copied % kBatchRows == 0) {
      if (bTestSetRunning) {
        RelayTestSetProgress(-1);
      } else if (total > 0) {
        // The rows are known when a survey of the dates has read them or the driver tells them.
        SetStatus(std::nullopt, ProcessingRowText(copied, total), Variant(),
                  static_cast<int>(std::min(100.0, RoundHalfEven(static_cast<double>(copied) / static_cast<double>(total) * 100.0))));
      } else {
        SetStatus(std::nullopt, ProcessingRowText(copied), Variant(), -1);
      }
      if (StatusCancelled()) {
        cancelled = true;
        break;
      }
    }
  }
  sqlite3_finalize(ins);
  if (failure.isEmpty() && !cancelled && sqlite3_exec(db, "RELEASE tl_odbc_copy", nullptr, nullptr, nullptr) != SQLITE_OK) {
    failure = QString::fromUtf8(sqlite3_errmsg(db));
    failureNumber = ado::err::kUnspecified;
  }
  if (bTestSetRunning) {
    RelayTestSetProgress(100);
  } else if (cancelled) {
    SetStatus(std::nullopt, QStringLiteral("Processing Cancelled"), Variant(), std::nullopt);
  } else if (failure.isEmpty()) {
    SetStatus(std::nullopt, GetMessageText(849, QStringLiteral("Processing Complete")), Variant(), 100);
  }
  hideOwnStatus();
  if (cancelled) {
    discard(ado::err::kCancelled, QStringLiteral("Operation cancelled; nothing of [") + NewName + QStringLiteral("] is kept."), true);
    return OdbcCopyOutcome::Cancelled;
  }
  if (!failure.isEmpty()) {
    discard(failureNumber ? failureNumber : ado::err::kUnspecified, failure, true);
    return OdbcCopyOutcome::Failed;
  }
  if (rows) *rows = copied;
  return OdbcCopyOutcome::Copied;
}

bool svCopyTableToConnection(const std::shared_ptr<ado::Connection>& SrcConn, const QString& Table,
                             const std::shared_ptr<ado::Connection>& DstConn, const QString& NewName) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(SrcConn, QStringLiteral("Select * From [") + Table + QLatin1Char(']'), QStringLiteral("ReadOnly"));
  if (!rs) return false;
  const QString name = svUniqueTableName(DstConn, QString(), NewName);
  const bool result = svRsToTable(DstConn, rs, name);
  const LastErrorKeeper copyOutcome;
  svCloseRS(rs);
  // A cancel or failure of the copy outranks a clean close.
  if (copyOutcome.Number() != 0) copyOutcome.Restore();
  return result;
}

void svSelectInto(const std::shared_ptr<ado::Connection>& oConn, const QString& SourceTable, const QString& NewTable) {
  (void)svExecSQL(oConn,
                  QStringLiteral("SELECT * INTO [") + NewTable + QStringLiteral("] FROM [") + SourceTable + QLatin1Char(']'),
                  false);
}

bool svRenameTable(const std::shared_ptr<ado::Connection>& oConn, const QString& OldName, const QString& NewName) {
  LastErrorNumber = 0;
  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn);
  if (!backEnd) {
    SetLastError(QStringLiteral("svRenameTable"), ado::err::kObjectNotSet,
                 QString::fromLatin1(kNoObject) + QStringLiteral(" (the connection is not registered)"));
    return false;
  }
  backEnd->RenameTable(OldName, NewName);
  return LastErrorNumber == 0;
}

bool svDropTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, bool bAuditTrail) {
  const QString sql = Table.startsWith(QLatin1Char('[')) ? QStringLiteral("DROP TABLE ") + Table
                                                          : QStringLiteral("DROP TABLE [") + Table + QLatin1Char(']');
  if (svTableExists(oConn, Table)) {
    // A table another session dropped between the look and the drop (two programs clearing the
    // same leftover work table on a server) is gone, as asked: no failure.
    if (!svExecSQL(oConn, sql, false) && svTableExists(oConn, Table)) {
      ShowLastErrorMessage(QString(), vbCritical, false);
      return false;
    }
  }
  // The audit trail stores bare names: a bracketed one would never match its row, which would
  // then outlive the table and vouch for a later table of the same name.
  if (bAuditTrail && oAuditTrail) oAuditTrail->RemoveTable(WithoutEnclosingBrackets(Table));
  return true;
}

bool svCreateDatabase(const std::shared_ptr<ado::Connection>& oConn, const QString& Name) {
  QString sql = Name.startsWith(QLatin1Char('[')) ? QStringLiteral("CREATE DATABASE ") + Name
                                                   : QStringLiteral("CREATE DATABASE [") + Name + QLatin1Char(']');
  sql += QLatin1Char(';');
  if (!svExecSQL(oConn, sql, false)) {
    ShowLastErrorMessage(QString(), vbCritical, false);
    return false;
  }
  return true;
}

bool svTableExists(const std::shared_ptr<ado::Connection>& oConn, const QString& Table) {
  if (!oConn) return false;
  QString name = Table;
  name.remove(QLatin1Char('['));
  name.remove(QLatin1Char(']'));
  // The list alone: looking at the columns as well would make a view over a dropped table look
  // absent, and its name would then be handed out again.
  std::vector<ado::CatalogTable> tables;
  if (oConn->Tables(tables)) return false;
  for (const ado::CatalogTable& t : tables)
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool svColumnExists(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, const QString& Column) {
  if (!oConn) return false;
  ado::CatalogTable table;
  if (oConn->Table(Table, table)) return false;
  for (const ado::FieldInfo& c : table.columns)
    if (c.name.compare(Column, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool svIsSystemTable(const QString& Name) {
  const QString folders = QStringLiteral("TallomirFolders");
  const std::array<QString, 6> names = {QStringLiteral("TallomirAuditTrail"), QStringLiteral("TallomirViews"),
                                        DocumentsTableName,                   DocumentsSaveTableName,
                                        folders,                              folders + QLatin1Char('T')};
  const QString lower = Name.toLower();
  for (const QString& n : names)
    if (lower == n.toLower()) return true;
  return false;
}

int svFieldIndex(const std::shared_ptr<ado::Recordset>& oRs, const QString& Name) {
  if (!oRs) return 0;
  const QString lower = Name.toLower();
  for (int i = 0; i < oRs->FieldCount(); ++i)
    if (oRs->Field(i).name.toLower() == lower) return i;
  return 0;
}

QString svUniqueTableName(const std::shared_ptr<ado::Connection>& oConn, const QString& Prefix, const QString& Name) {
  QString candidate = Name.startsWith(Prefix, Qt::CaseSensitive) ? Name : Prefix + Name;
  for (const QChar c : QStringLiteral(" /\\?*.'$\"[]`")) candidate.remove(c, Qt::CaseSensitive);

  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn);
  const int maxLength = backEnd ? backEnd->MaxTableNameLength() : kDefaultMaxTableName;
  if (candidate.size() > maxLength) candidate.truncate(maxLength);

  if (!svTableExists(oConn, candidate)) return candidate;

  // "Sales(3)" taken: number from "Sales" again, whatever the parentheses held.
  if (candidate.size() >= 2 && candidate.endsWith(QLatin1Char(')'))) {
    const qsizetype open = candidate.lastIndexOf(QLatin1Char('('), candidate.size() - 2);
    if (open >= 0) candidate.truncate(open);
  }
  for (long long n = 1;; ++n) {
    // The number counts towards the limit: the name before it gives way.
    const QString suffix = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    const QString numbered = candidate.left(std::max<qsizetype>(1, maxLength - suffix.size())) + suffix;
    if (!svTableExists(oConn, numbered)) return numbered;
  }
}

QString svUniqueColumnName(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, const QString& Name) {
  if (Table.isEmpty() || Name.isEmpty()) return Name;
  if (!svColumnExists(oConn, Table, Name)) return Name;
  QString digits;
  const QString base = StripTrailingDigits(Name, digits);
  bool ok = false;
  unsigned long long n = digits.toULongLong(&ok);
  if (!ok) n = 0;  // no digits, or more than fit in 64 bits
  while (svColumnExists(oConn, Table, base + QString::number(n))) ++n;
  return base + QString::number(n);
}

QString svUniqueFieldName(const std::shared_ptr<ado::Recordset>& oRs, const QString& Name) {
  if (!oRs || oRs->FieldIndex(Name) < 0) return Name;
  for (int n = 2; n <= 255; ++n) {
    const QString candidate = Name + QString::number(n);
    if (oRs->FieldIndex(candidate) < 0) return candidate;
  }
  return Name;
}

ado::FieldInfo svFieldLike(const QString& Name, const ado::FieldInfo& Model) {
  ado::FieldInfo f;
  f.name = Name;
  f.type = Model.type;
  f.definedSize = Model.definedSize;
  f.precision = Model.precision;
  f.numericScale = Model.numericScale;
  f.declaredType = Model.declaredType;
  return f;
}

bool svCheckRecordset(std::shared_ptr<ado::Recordset>& oRs, bool bShowMsg) {
  if (!oRs) {
    if (bShowMsg && LastErrorNumber == ado::err::kCancelled) {
      // The user stopped the selection's statement from the status window: a cancel, not a failure.
      HideStatus(GetMessageText(544, QStringLiteral("Operation Cancelled")), true);
    } else if (bShowMsg) {
      HideStatus(QString(), false);
      ShowLastErrorMessage();
    }
    return false;
  }
  if (oRs->IsEOF()) {
    if (bShowMsg) {
      HideStatus(QString(), false);
      ShowMessage(GetMessageText(854, QStringLiteral("No Records Returned")), vbCritical);
    }
    svCloseRS(oRs);
    return false;
  }
  return true;
}

Variant svNz(const Variant& v) { return v.IsNull() ? Variant(QString()) : v; }

QString svFieldSeparator(const std::shared_ptr<ado::Connection>& oConn, int ADOType) {
  if (const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(oConn)) return backEnd->FieldSeparator(ADOType);
  // No back-end: the neutral answer, an apostrophe around every literal.
  return MakeNeutralDBInterface()->FieldSeparator(ADOType);
}

}  // namespace tl
