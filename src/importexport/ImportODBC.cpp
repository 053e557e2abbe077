#include "importexport/ImportODBC.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/backends/DBIConnections.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBInterface.h"
#include "data/table/OdbcTableCopy.h"
#include "data/table/TableOps.h"
#include "datasources/odbc/modDB.h"
#include "importexport/DbaseProvider.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/Log.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

namespace {

QString OdbcScriptLiteral(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

void OdbcImportFail(const QString& text, long number) {
  LastErrorText = text;
  LastErrorNumber = number;
  WriteSqlLog(text);
}

// Opens the source; a refused log-in asks the installed prompt (a replayed macro keeps no
// password) and tries again with the answer, three times at most. Where nobody can answer, the
// refusal says that the password was not kept.
ado::AdoError OpenSource(const std::shared_ptr<ado::Connection>& source, const QString& connectionString) {
  QString text = connectionString;
  ado::AdoError e = source->Open(text);
  // Only a refusal by the source itself is the user's to answer: a data source or driver the
  // driver manager cannot find or load (IM..., or its bare 01000 warning "Can't open lib"), or a
  // source that is no ODBC source at all, is not.
  auto askable = [](const ado::AdoError& err) {
    return !err.sqlState.isEmpty() && !err.sqlState.startsWith(QLatin1String("IM")) && !err.sqlState.startsWith(QLatin1String("01"));
  };
  for (int attempt = 0; e && askable(e) && attempt < 3 && HasODBCPromptHook(); ++attempt) {
    if (!PromptODBCLogIn(text, e.description)) {
      // Unattended, nobody cancelled: the refusal stays the driver's.
      if (!UnattendedRun()) e = ado::AdoError::Make(ado::err::kCancelled, QStringLiteral("Cancelled by user"));
      break;
    }
    e = source->Open(text);
  }
  // A string that names its user (read as the driver reads it, every spelling) but no password.
  if (e && !HasODBCPromptHook() && WithoutODBCPassword(connectionString) == connectionString &&
      !ConnectionUser(connectionString).isEmpty())
    e.description += QStringLiteral(" (the connection string holds no password; recorded macros leave it out)");
  return e;
}

}  // namespace

QString OdbcTextColumnsNote(const QString& table, const QStringList& columns) {
  QStringList named;
  for (const QString& c : columns) named << QLatin1Char('[') + c + QLatin1Char(']');
  if (columns.size() == 1)
    return QStringLiteral("The column %1 of %2 holds values that are no dates: it was imported as text.").arg(named.front(), table);
  return QStringLiteral("The columns %1 of %2 hold values that are no dates: they were imported as text.")
      .arg(named.join(QStringLiteral(", ")), table);
}

bool ODBCNameNeedsQuoting(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name) {
    // Letters, digits, "_" and a schema's "." select unquoted everywhere.
    if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'))) return true;
  }
  return name.at(0).isDigit();
}

long long ImportODBCTableEngine(const std::shared_ptr<ado::Connection>& destination, const QString& connectionString,
                                const QString& tableName, const QString& columnList, const QString& customSQL) {
  LastErrorText.clear();
  LastErrorNumber = 0;
  RegisterDbaseProvider();
  if (!destination) {
    OdbcImportFail(QStringLiteral("ImportODBCTable: no database is open"), -1);
    return -1;
  }
  // An empty column list names no column: the fallback forms would import every column instead.
  if (customSQL.trimmed().isEmpty() && columnList.trimmed().isEmpty()) {
    OdbcImportFail(QStringLiteral("ImportODBCTable: no column of %1 is chosen to import.").arg(tableName), -1);
    return -1;
  }
  const QString newName = svUniqueTableName(destination, QString(), tableName);
  auto source = ado::Connection::Create();
  WriteSqlLog(QStringLiteral("++++"));
  WriteSqlLog(QStringLiteral("svImportODBCTable(") + tableName + QStringLiteral(" from ") +
              MaskODBCPassword(connectionString) + QLatin1Char(')'));
  if (const ado::AdoError e = OpenSource(source, connectionString)) {
    OdbcImportFail(e.description, e.number);
    return -1;
  }
  const QString reported = source->ConnectionString();
  WriteSqlLog(QStringLiteral("  ConnectionString: ") + MaskODBCPassword(reported));
  clsDBIConnections::Add(source, connectionString);

  long long result = -1;
  QStringList statements;
  if (!customSQL.trimmed().isEmpty()) {
    statements << customSQL;
  } else {
    const QString& cols = columnList;
    // A name with a blank or another character a statement cannot take bare is bracketed in the
    // first form already, so the chosen columns are kept; the back-end translates the brackets.
    const QString first = ODBCNameNeedsQuoting(tableName) ? QLatin1Char('[') + tableName + QLatin1Char(']') : tableName;
    statements << QStringLiteral("Select ") + cols + QStringLiteral(" From ") + first
               << QStringLiteral("Select * From [") + tableName + QLatin1Char(']')
               << QStringLiteral("Select * From `") + tableName + QLatin1Char('`')
               << QStringLiteral("Select * From '") + tableName + QLatin1Char('\'');
  }
  // Copied under a work name and renamed once whole: a kill or a failure part-way leaves nothing
  // under the table's name (a work table goes with build, or with the next opening).
  ResultTableBuild build(destination, newName);
  const QString work = build.WorkName();
  auto finish = [&](long long rows) -> long long {
    // Named and recorded in one step.
    // The source goes in as a value, kept as it is ("%1" or an apostrophe in a path included).
    if (!FinishResultTable(build, QString(), QString(), QStringLiteral("ODBC Import Source = %p1"), false, true,
                           Variant(MaskODBCPassword(reported)))) {
      OdbcImportFail(LastErrorText.isEmpty() ? QStringLiteral("ImportODBCTable: the table could not be named ") + newName
                                             : LastErrorText,
                     LastErrorNumber ? LastErrorNumber : -1);
      return -1;
    }
    ResultTableName = newName;
    return rows;
  };
  std::shared_ptr<ado::Recordset> rs;
  std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(source);
  if (ado::OdbcRowReader::Serves(*source) && ado::SqliteHandle(*destination)) {
    // From an ODBC source into a working database the rows go straight from the driver's
    // buffers into the new table: no recordset, no count asked of the server beforehand.
    OdbcCopyOutcome outcome = OdbcCopyOutcome::NotOpened;
    long long rows = 0;
    OdbcCopyNotes notes;
    for (const QString& sql : statements) {
      const QString translated = backEnd ? backEnd->TranslateSQL(sql).at(1).ToString() : sql;
      WriteSqlLog(QStringLiteral("  SQL: ") + translated);
      outcome = svOdbcQueryToTable(destination, source, translated, work, &rows, &notes);
      if (outcome != OdbcCopyOutcome::NotOpened) break;
    }
    if (outcome == OdbcCopyOutcome::Copied) {
      WriteSqlLog(QStringLiteral("  RecordCount: ") + QString::number(rows));
      result = finish(rows);
      if (result >= 0 && !notes.textColumns.isEmpty()) ShowMessage(OdbcTextColumnsNote(newName, notes.textColumns), vbInformation);
    } else if (LastErrorText.isEmpty()) {
      OdbcImportFail(QStringLiteral("ImportODBCTable: the rows could not be copied"), -1);
    }
  } else {
    for (const QString& sql : statements) {
      rs = svOpenRs(source, sql, QStringLiteral("ReadOnlyClient"));
      if (rs) break;
    }
  }
  if (rs) {
    result = backEnd ? backEnd->recordCount(rs, tableName, QString()) : -1;
    WriteSqlLog(QStringLiteral("  RecordCount: ") + QString::number(result));
    if (result < 0) {
      if (LastErrorText.isEmpty()) OdbcImportFail(QStringLiteral("ImportODBCTable: the source does not say how many rows it has"), -1);
      result = -1;
    } else {
      const bool copied = svRsToTable(destination, rs, work);
      if (!copied || LastErrorNumber == ado::err::kCancelled) {
        // A partial copy is no import: nothing of it stays (its work table goes with build).
        const QString why = LastErrorText;
        const long number = LastErrorNumber;
        LastErrorText = why.isEmpty() ? QStringLiteral("ImportODBCTable: the rows could not be copied") : why;
        LastErrorNumber = number ? number : -1;
        result = -1;
      } else {
        result = finish(result);
        // A dBASE numeric value that is no number arrived as Null: the import says how many.
        const QString note = result >= 0 ? DbaseRefusedNote(newName, DbaseRefusedNumbers(*source, tableName)) : QString();
        if (!note.isEmpty()) ShowMessage(note, vbExclamation);
      }
    }
  }
  if (rs && rs->State() == ado::adStateOpen) rs->Close();
  rs.reset();
  clsDBIConnections::Remove(source);
  source->Close();
  return result;
}

QStringList ImportODBCTableMacroLines(const QString& connectionString, const QString& tableName) {
  const QString tab = QStringLiteral("\t");
  return {QStringLiteral("If tlm.ImportODBCTable(") + OdbcScriptLiteral(WithoutODBCPassword(connectionString)) +
              QStringLiteral(", _"),
          tab + OdbcScriptLiteral(tableName) + QStringLiteral(") = -1 Then"),
          tab + QStringLiteral("svMsgBox ") + OdbcScriptLiteral(QStringLiteral("Unable to import ") + tableName),
          tab + QStringLiteral("EndScript"), QStringLiteral("End If")};
}

}  // namespace tl
