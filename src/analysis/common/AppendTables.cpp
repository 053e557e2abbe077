#include "analysis/common/AppendTables.h"

#include <QStringList>

#include <algorithm>
#include <memory>

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

namespace {

const QString kAppended = QStringLiteral("Rows Appended From ");

QString AppendingText(const QString& table) {
  return GetMessageText(816, QStringLiteral("Appending rows from ")) + table;
}

// The shared columns in the target's and in the source's spelling.
void SharedColumns(const std::shared_ptr<ado::Connection>& conn, const QString& target, const QString& source,
                   QStringList& targetNames, QStringList& sourceNames) {
  clsADOTable to, from;
  if (!to.Init(conn, nullptr, target) || !from.Init(conn, nullptr, source)) return;
  for (int i = 0; i < to.ColumnsCount(); ++i) {
    const std::optional<ado::FieldInfo> column = to.Columns(Variant(static_cast<int32_t>(i)));
    if (!column) continue;
    // The source's own spelling of a name that matches ignoring letter case.
    const std::optional<ado::FieldInfo> match = from.Columns(Variant(column->name));
    if (!match) continue;
    targetNames << SqlName(column->name);
    sourceNames << SqlName(match->name);
  }
}

// The target's columns are named too: rows go into the columns of the same names on every
// back-end, also when the source has fewer columns than the target.
QString InsertStatement(const std::shared_ptr<ado::Connection>& conn, const QString& target, const QString& source) {
  QStringList targetNames, sourceNames;
  SharedColumns(conn, target, source, targetNames, sourceNames);
  return QStringLiteral("Insert Into ") + SqlName(target) + QStringLiteral(" (") + targetNames.join(QLatin1Char(',')) +
         QStringLiteral(") Select ") + sourceNames.join(QLatin1Char(',')) + QStringLiteral(" From ") + SqlName(source);
}

// A Cancel that stopped the command, said once and left as the last error with the cancel's number,
// so that the run it stops (a macro's) does not say it again: "Operation Cancelled", and the tables
// whose rows went into the target and stay there, when there are any.
void SayCancelKept(const QStringList& kept, const QString& target) {
  QString words = GetMessageText(544, QStringLiteral("Operation Cancelled"));
  if (!kept.isEmpty())
    words += QStringLiteral(". ") + GetMessageText(-1, QStringLiteral("The rows of %1 were appended to %2 and kept."))
                                        .arg(kept.join(QStringLiteral(", ")), target);
  LastErrorNumber = ado::err::kCancelled;
  LastErrorText = words;
  ShowMessage(words, vbInformation);
}

}  // namespace

QString CommonColumnList(const std::shared_ptr<ado::Connection>& conn, const QString& target, const QString& source) {
  QStringList targetNames, sourceNames;
  SharedColumns(conn, target, source, targetNames, sourceNames);
  return sourceNames.join(QLatin1Char(','));
}

bool AppendTablesCommand(const std::shared_ptr<ado::Connection>& conn, const CountFirstArray& tableList,
                         const QString& appendToTable, QString& resultTable) {
  const int n = static_cast<int>(tableList.size()) - 1;
  if (n < (appendToTable.isEmpty() ? 2 : 1)) return false;
  auto table = [&tableList](int i) { return tableList[static_cast<size_t>(i)].ToString(); };

  const QString first = table(1);
  // A new table is made and filled under a work name and appears under its own name once the
  // last table is appended: an append cut short leaves no partial "AppendedTables".
  std::unique_ptr<ResultTableBuild> build;
  QString target = appendToTable;
  QString into = target;
  QString sql;
  if (!target.isEmpty()) {
    sql = InsertStatement(conn, target, first);
  } else {
    target = svUniqueTableName(conn, QString(), QStringLiteral("AppendedTables"));
    build = std::make_unique<ResultTableBuild>(conn, target);
    into = build->WorkName();
    sql = QStringLiteral("Select * Into ") + SqlName(into) + QStringLiteral(" From ") + SqlName(first);
  }

  ShowStatus(GetMessageText(815, QStringLiteral("Appending Tables...")));
  // The size of the work is the number of tables: the bar moves on as each one goes in.
  const auto percentBefore = [n](int i) { return static_cast<int>((i - 1) * 100LL / std::max(n, 1)); };
  SetStatus(std::nullopt, AppendingText(first), Variant(), percentBefore(1));
  if (!svExecCmdWE(conn, sql)) {
    HideStatus();
    // A Cancel, and a cancel the server has not confirmed, are said in their own words alone:
    // neither a number nor the statement.
    if (LastErrorCancelled() || LastErrorCancelUnconfirmed()) {
      ShowLastErrorMessage();
      return false;
    }
    ShowMessage(LastErrorText + QLatin1Char(' ') + QLatin1Char('(') + QString::number(LastErrorNumber) +
                    QStringLiteral(")\n\n") + sql,
                vbCritical);
    return false;
  }
  if (!build) NoteTableChange(target, kAppended + first);
  // The later tables whose rows went in; a table whose statement failed is not noted as appended,
  // even when the user goes on.
  QStringList appended;
  bool stopped = false;
  // A Cancel read after a statement that went through (also one pressed while it ran, which the
  // statement did not stop): the tables in so far stay in an existing target.
  bool cancelled = StatusCancelled();
  // A later statement whose cancel the server has not confirmed: it may still complete there.
  bool unconfirmed = false;
  for (int i = 2; i <= n && !cancelled; ++i) {
    const QString source = table(i);
    SetStatus(std::nullopt, AppendingText(source), Variant(), percentBefore(i));
    sql = InsertStatement(conn, into, source);
    if (!svExecCmdWE(conn, sql)) {
      // A Cancel stops the command at once: nobody is asked whether to go on.
      if (LastErrorCancelled() || LastErrorCancelUnconfirmed()) {
        cancelled = true;
        unconfirmed = LastErrorCancelUnconfirmed();
        break;
      }
      const int answer = CurrentMessageSink().Show(
          LastErrorText + QStringLiteral("\n\n") + sql + QStringLiteral("\n\n") + GetMessageText(817, QStringLiteral("Continue?")),
          vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm")));
      if (answer == vbNo) {
        stopped = true;
        break;
      }
      continue;
    }
    appended << source;
    // An existing target is noted as each table goes in, as before.
    if (!build) NoteTableChange(target, kAppended + source);
    cancelled = StatusCancelled();
  }
  if (cancelled) {
    HideStatus();
    // Said in the provider's words alone, as on the first table; a new target goes all the same.
    if (unconfirmed) {
      ShowLastErrorMessage();
      return false;
    }
    // A new target is made only by the whole command: a Cancel leaves none. An existing one keeps
    // the rows of the tables that went in.
    const QStringList kept = build ? QStringList() : QStringList{first} + appended;
    build.reset();
    SayCancelKept(kept, target);
    return false;
  }

  if (build) {
    // Named and recorded in one step; filed below once the append went through.
    build->fileWhenKept = false;
    if (!build->CompleteRecorded(QString(), QString(), kAppended + first)) {
      HideStatus();
      ShowLastErrorMessage();
      return false;
    }
    for (const QString& source : appended) NoteTableChange(target, kAppended + source);
  }
  if (stopped) {
    HideStatus();
    return false;
  }

  SetStatus(std::nullopt, std::nullopt, Variant(), 100);
  HideStatus();
  resultTable = target;
  if (const auto& keep = GetAnalysisOutputHooks().keepTable) keep(target);
  return true;
}

}  // namespace tl
