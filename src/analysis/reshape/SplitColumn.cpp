#include "analysis/reshape/SplitColumn.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBIConnections.h"
#include "data/table/ServerRowRewrite.h"
#include "data/table/WorkTables.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/TestPause.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QLocale>
#include <QScopeGuard>

#include <optional>

namespace tl {

namespace {

void ShowLastDataError() {
  ShowLastErrorMessage();
}

// The given connection, else the one a table object binds to by default (the main window's).
std::shared_ptr<ado::Connection> ConnectionFor(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  if (conn) return conn;
  clsADOTable tbl;
  (void)tbl.Init(nullptr, nullptr, table);
  return tbl.oConn;
}

QString ServerType(const std::shared_ptr<ado::Connection>& conn, const QString& type) {
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  return dbi ? dbi->MapSQLDataType(type) : type;
}

// A statement as a recorded tlm.ExecSQL argument: double quotes travel as "#034", which ExecSQL
// turns back.
QString ExecSqlArgument(const QString& sql) {
  QString text = sql;
  text.replace(QLatin1Char('"'), QStringLiteral("#034"));
  return ScriptStringLiteral(text);
}

}  // namespace

bool AddSplitColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                    ColumnPart part, const QString& suffix, int n, int start, SplitColumnStatements* made) {
  const std::shared_ptr<ado::Connection> c = ConnectionFor(conn, table);
  const QString source = SqlName(column);
  const QString count = QString::number(n);
  QString expression;
  bool text = true;
  switch (part) {
    case ColumnPart::Left: expression = QStringLiteral("Left(") + source + QLatin1Char(',') + count + QLatin1Char(')'); break;
    case ColumnPart::Right: expression = QStringLiteral("Right(") + source + QLatin1Char(',') + count + QLatin1Char(')'); break;
    case ColumnPart::Mid:
      expression = QStringLiteral("Mid(") + source + QLatin1Char(',') + QString::number(start) + QLatin1Char(',') + count +
                   QLatin1Char(')');
      break;
    case ColumnPart::Year: expression = QStringLiteral("Year(") + source + QLatin1Char(')'); text = false; break;
    case ColumnPart::Month: expression = QStringLiteral("Month(") + source + QLatin1Char(')'); text = false; break;
    case ColumnPart::Day: expression = QStringLiteral("Day(") + source + QLatin1Char(')'); text = false; break;
    case ColumnPart::WeekDay: expression = QStringLiteral("WeekDay(") + source + QLatin1Char(')'); text = false; break;
  }
  const QString added = column + QLatin1Char('_') + suffix;
  const QString type = text ? ServerType(c, QStringLiteral("TEXT")) + QLatin1Char('(') + count + QLatin1Char(')')
                            : ServerType(c, QStringLiteral("INTEGER"));
  const QString alter = QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Add Column ") + SqlName(added) +
                        QLatin1Char(' ') + type;
  if (!svExecCmdWE(c, alter)) {
    ShowLastDataError();
    return false;
  }
  const QString update =
      QStringLiteral("Update ") + SqlName(table) + QStringLiteral(" Set ") + SqlName(added) + QStringLiteral(" = ") + expression;
  if (!svExecCmdWE(c, update)) {
    ShowLastDataError();
    // An empty column would only mislead: the table goes back to how it was.
    const QString text0 = LastErrorText;
    const long number0 = LastErrorNumber;
    (void)svExecSQL(c, QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(added));
    LastErrorText = text0;
    LastErrorNumber = number0;
    return false;
  }
  NoteTableChange(table, GetMessageText(726, QStringLiteral("Add Column ")) + added +
                             GetMessageText(727, QStringLiteral(" Formula=")) + expression);
  if (made) *made = SplitColumnStatements{added, alter, update};
  return true;
}

QStringList AddSplitColumnScriptLines(const QString& table, const SplitColumnStatements& made) {
  QStringList lines{QStringLiteral("tlm.RemoveColumn ") + ScriptStringLiteral(table) + QStringLiteral(", ") +
                    ScriptStringLiteral(made.column)};
  for (const QString& sql : {made.alter, made.update})
    lines << QStringLiteral("If Not tlm.ExecSQL(") + ExecSqlArgument(sql) + QStringLiteral(") Then")
          << QStringLiteral("\tEndScript") << QStringLiteral("End If");
  return lines;
}

std::vector<std::optional<QString>> PlaceWords(const QString& text, int nCols, const QString& WordDelimiter,
                                               const QString& WordDelimiterAlt) {
  std::vector<std::optional<QString>> placed(static_cast<size_t>(std::max(nCols, 0)));
  if (text.isEmpty() || nCols < 1) return placed;
  QString value = text;
  if (!WordDelimiterAlt.isEmpty()) value.replace(WordDelimiterAlt, WordDelimiter, Qt::CaseSensitive);
  QStringList parts;
  qsizetype from = 0;
  while (!WordDelimiter.isEmpty() && parts.size() + 1 < nCols) {
    const qsizetype at = value.indexOf(WordDelimiter, from, Qt::CaseInsensitive);
    if (at < 0) break;
    parts << value.mid(from, at - from);
    from = at + WordDelimiter.size();
  }
  parts << value.mid(from);
  const int m = static_cast<int>(parts.size());
  for (int j = 0; j < m - 1; ++j) placed[static_cast<size_t>(j)] = parts[j];
  placed[static_cast<size_t>(m == 1 ? 0 : nCols - 1)] = parts.last();
  return placed;
}

namespace {

// The words shown as not written: too long for the new columns.
void ShowWordsTooLong(long long tooLong, int colWidth) {
  if (tooLong > 0)
    ShowMessage(QString::number(tooLong) +
                    GetMessageText(-1, QStringLiteral(" words were longer than the %1 characters of the new columns "
                                                      "and were not written."))
                        .arg(colWidth),
                vbExclamation);
}

// The words of source by new column (PlaceWords), none where a word is longer than colWidth:
// such words are counted in tooLong and leave their column of the row as it is.
std::vector<std::optional<QString>> WordsThatFit(const QString& source, int nCols, int colWidth, const QString& WordDelimiter,
                                                 const QString& WordDelimiterAlt, long long& tooLong) {
  std::vector<std::optional<QString>> words = PlaceWords(source, nCols, WordDelimiter, WordDelimiterAlt);
  for (std::optional<QString>& word : words) {
    if (word && word->size() > colWidth) {
      ++tooLong;
      word.reset();
    }
  }
  return words;
}

// The step a test of a moment holds the split at (shared/TestPause.h): the Cancel is read next,
// rowsDone rows having their words.
void PauseBeforeCancelRead(long long rowsDone) {
  TestPausePoint(QStringLiteral("Splitting words at row ") + QString::number(rowsDone));
}

// Says a Cancel of the split once, in words left as the last error with the cancel's number, so
// that the run it stops (a macro's) says it no second time. kept: the new columns stay, with the
// words of the first rowsDone rows, or of every row when rowsDone is nullopt (the Cancel was read
// once all was written; none when 0, where the columns cannot go again); without, nothing stays
// and the words are "Operation Cancelled".
void SayWordsCancelled(const QString& table, const QString& newColName, int nCols, bool kept,
                       std::optional<long long> rowsDone) {
  HideStatus(QString(), false);
  QString words = GetMessageText(544, QStringLiteral("Operation Cancelled"));
  if (kept && nCols >= 1) {
    const QString first = newColName + QStringLiteral("_1");
    words += QStringLiteral(". ") +
             (nCols == 1 ? GetMessageText(-1, QStringLiteral("The new column %1 of %2 was kept with the words of ")).arg(first, table)
                         : GetMessageText(-1, QStringLiteral("The new columns %1 to %2 of %3 were kept with the words of "))
                               .arg(first, newColName + QLatin1Char('_') + QString::number(nCols), table)) +
             (!rowsDone ? GetMessageText(-1, QStringLiteral("every row."))
              : *rowsDone > 0 ? GetMessageText(-1, QStringLiteral("the first %1 rows; the other rows have none."))
                                    .arg(PersonNumber(static_cast<double>(*rowsDone), 0))
                              : GetMessageText(-1, QStringLiteral("no row.")));
  }
  LastErrorNumber = ado::err::kCancelled;
  LastErrorText = words;
  ShowMessage(words, vbInformation);
}

// The status window's first line while a column is split into words, on every route (the dialog
// shows the same before it starts): a macro's split found the window with the last command's line
// ("Opening <database>") above its rows.
QString SplittingCaption(const QString& colName) { return GetMessageText(725, QStringLiteral("Splitting ")) + colName; }

// On a MariaDB/MySQL server, whose Alter Table commits by itself and whose rows of a table without
// a key cannot be found one by one: the columns are added to a numbered copy of the table, the
// words written into it by number and the copy swapped in whole (ServerRowRewrite). A failure or
// a kill leaves the table as it was, without the new columns.
bool SplitWordsByCopy(const std::shared_ptr<ado::Connection>& c, const QString& TableName, const QString& colName, int colWidth,
                      int nCols, const QString& newColName, const QString& WordDelimiter, const QString& WordDelimiterAlt) {
  SetStatus(SplittingCaption(colName), GetMessageText(985, QStringLiteral("Adding new columns...")));
  ServerRowRewrite copy(c, TableName);
  if (!copy.Make()) {
    if (copy.RefusedWithWords())
      ShowMessage(LastErrorText, vbCritical);
    else
      ShowLastDataError();
    return false;
  }
  QStringList notes, names, clears, held;
  for (int k = 1; k <= nCols; ++k) {
    const QString name = newColName + QLatin1Char('_') + QString::number(k);
    // A column left by an earlier run is used again, emptied first.
    if (svColumnExists(c, copy.WorkName(), name))
      clears << SqlName(name) + QStringLiteral(" = Null");
    else if (svExecSQL(c, QStringLiteral("Alter Table ") + SqlName(copy.WorkName()) + QStringLiteral(" Add Column ") + SqlName(name) +
                              QStringLiteral(" TEXT(") + QString::number(colWidth) + QLatin1Char(')')))
      notes << GetMessageText(726, QStringLiteral("Add Column ")) + name + GetMessageText(986, QStringLiteral(" Split ")) +
                   QString::number(k) + GetMessageText(987, QStringLiteral(" from ")) + colName;
    else {
      ShowLastDataError();
      return false;
    }
    names << name;
    held << QStringLiteral("LONGTEXT CHARACTER SET utf8mb4");
  }
  if (!clears.isEmpty() &&
      !svExecSQL(c, QStringLiteral("Update ") + SqlName(copy.WorkName()) + QStringLiteral(" Set ") + clears.join(QStringLiteral(", ")))) {
    ShowLastDataError();
    return false;
  }
  long long tooLong = 0;
  long long seen = 0;
  RowRewriteCounts counts;
  // The copy reads the Cancel before every row: the first read is the one before any word.
  PauseBeforeCancelRead(0);
  // A Cancel keeps the rows read so far: their words are written and the copy swapped in.
  const auto placeRow = [&](const Variant& source, std::vector<Variant>& values) {
    if (source.IsNull() || source.IsEmpty()) return RowRewrite::Keep;
    const std::vector<std::optional<QString>> words =
        WordsThatFit(source.ToString(), nCols, colWidth, WordDelimiter, WordDelimiterAlt, tooLong);
    bool any = false;
    for (size_t k = 0; k < words.size(); ++k) {
      if (!words[k]) continue;
      values[k] = Variant(*words[k]);
      any = true;
    }
    return any ? RowRewrite::Write : RowRewrite::Keep;
  };
  const bool collected = copy.Collect(
      colName, held,
      [&](const Variant& source, std::vector<Variant>& values) {
        const RowRewrite verdict = placeRow(source, values);
        if (++seen % 1000 == 0) PauseBeforeCancelRead(seen);
        return verdict;
      },
      counts);
  // Read before the first row: nothing is kept (the copy goes with the object).
  if (collected && counts.cancelled && counts.rowsDone == 0) {
    SayWordsCancelled(TableName, newColName, nCols, false, std::nullopt);
    return false;
  }
  SetStatus(std::nullopt, GetMessageText(988, QStringLiteral("Updating...")), Variant(), 100);
  if (!collected || (counts.rowsWritten > 0 && !copy.Apply(names)) || !copy.Complete()) {
    if (copy.RefusedWithWords())
      ShowMessage(LastErrorText, vbCritical);
    else
      ShowLastDataError();
    return false;
  }
  for (const QString& note : notes) NoteTableChange(TableName, note);
  if (counts.cancelled || StatusCancelled()) {
    SayWordsCancelled(TableName, newColName, nCols, true,
                      counts.cancelled ? std::optional<long long>(counts.rowsDone) : std::nullopt);
    return false;
  }
  HideStatus(QString(), false);
  ShowWordsTooLong(tooLong, colWidth);
  return true;
}

}  // namespace

bool SplitColumnWords(const std::shared_ptr<ado::Connection>& conn, const QString& TableName, const QString& colName,
                      int colWidth, int nCols, const QString& newColName, const QString& WordDelimiter,
                      const QString& WordDelimiterAlt) {
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  const std::shared_ptr<ado::Connection> c = ConnectionFor(conn, TableName);
  if (c && svIsMySqlServer(c) && nCols >= 1)
    return SplitWordsByCopy(c, TableName, colName, colWidth, nCols, newColName, WordDelimiter, WordDelimiterAlt);
  // On a working database the new columns, the clearing and every batch of words are one
  // transaction: a kill or a failure part-way leaves the table as it was, never columns half
  // filled, and so does a Cancel read before the first row. A Cancel read part-way commits the
  // words of the rows done and says so: the other rows have none. The audit notes of the columns
  // follow the commit.
  std::optional<WriteTransaction> group;
  if (c && ado::SqliteHandle(*c)) {
    group.emplace(c);
    if (!group->Began()) {
      ShowLastDataError();
      return false;
    }
  }
  QStringList notes;
  SetStatus(SplittingCaption(colName), GetMessageText(985, QStringLiteral("Adding new columns...")));
  QStringList columns, clears;
  for (int k = 1; k <= nCols; ++k) {
    const QString name = newColName + QLatin1Char('_') + QString::number(k);
    // A column left by an earlier run is refused here and used again.
    if (svExecSQL(c, QStringLiteral("Alter Table ") + SqlName(TableName) + QStringLiteral(" Add Column ") + SqlName(name) +
                         QStringLiteral(" TEXT(") + QString::number(colWidth) + QLatin1Char(')')))
      notes << GetMessageText(726, QStringLiteral("Add Column ")) + name + GetMessageText(986, QStringLiteral(" Split ")) +
                   QString::number(k) + GetMessageText(987, QStringLiteral(" from ")) + colName;
    if (!group) {
      for (const QString& note : notes) NoteTableChange(TableName, note);
      notes.clear();
    }
    columns << SqlName(name);
    clears << SqlName(name) + QStringLiteral(" = Null");
  }
  // Words of an earlier run would otherwise stay wherever this run writes none.
  if (nCols >= 1 && !svExecSQL(c, QStringLiteral("Update ") + SqlName(TableName) + QStringLiteral(" Set ") +
                                      clears.join(QStringLiteral(", ")))) {
    ShowLastDataError();
    return false;
  }
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(c,
               QStringLiteral("Select ") + SqlName(colName) + QLatin1Char(',') + columns.join(QLatin1Char(',')) +
                   QStringLiteral(" from ") + SqlName(TableName),
               QStringLiteral("BatchUpdate"));
  if (!rs) {
    ShowLastDataError();
    return false;
  }
  auto close = qScopeGuard([&rs] { svCloseRS(rs); });
  long long total = -1;
  if (const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(c)) total = dbi->recordCount(rs, TableName, QString());
  const QString rowsText = GetMessageText(621, QStringLiteral(" rows processed"));
  // A batch a Cancel stopped is said as the Cancel, once: the group takes back every row's words.
  auto sendFailed = [](const ado::AdoError& e) {
    LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
    LastErrorText = e.description;
    if (LastErrorCancelled())
      ShowLastDataError();
    else
      ShowMessage(e.description + QStringLiteral(" (") + QString::number(e.number) + QLatin1Char(')'), vbCritical);
    return false;
  };

  long long tooLong = 0;
  // The Cancel is read before the first row and after every 1000 rows, once their words are sent
  // and the progress shown (whose events take a click made meanwhile).
  long long done = 0;
  PauseBeforeCancelRead(0);
  if (StatusCancelled()) {
    close.dismiss();
    svCloseRS(rs);
    // Nothing written yet: with the group, the new columns go again as it rolls back.
    SayWordsCancelled(TableName, newColName, nCols, !group, 0);
    return false;
  }
  bool cancelled = false;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    if (done > 0 && done % 1000 == 0) {
      if (const ado::AdoError e = rs->UpdateBatch()) return sendFailed(e);
      PauseBeforeCancelRead(done);
      SetStatus(std::nullopt, FormatLocal(Variant(static_cast<double>(done)), QStringLiteral("#,###")) + rowsText, Variant(),
                total > 0 ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)) : 0);
      if (StatusCancelled()) {
        cancelled = true;
        break;
      }
    }
    ++done;
    Variant source;
    if (rs->GetValue(0, source) || source.IsNull() || source.IsEmpty()) continue;
    const std::vector<std::optional<QString>> words =
        WordsThatFit(source.ToString(), nCols, colWidth, WordDelimiter, WordDelimiterAlt, tooLong);
    bool changed = false;
    for (size_t k = 0; k < words.size(); ++k) {
      // A value the server refuses leaves this column of the row as it is.
      if (words[k] && !rs->SetValue(static_cast<int>(k) + 1, Variant(*words[k]))) changed = true;
    }
    if (changed && rs->Update()) (void)rs->CancelUpdate();
  }
  SetStatus(std::nullopt, GetMessageText(988, QStringLiteral("Updating...")), Variant(), 100);
  if (const ado::AdoError e = rs->UpdateBatch()) return sendFailed(e);
  close.dismiss();
  svCloseRS(rs);
  if (group && !group->Commit()) {
    ShowLastDataError();
    return false;
  }
  for (const QString& note : notes) NoteTableChange(TableName, note);
  hide.dismiss();
  // Read part-way, the words of the rows done are kept; read now, every row's are.
  if (cancelled || StatusCancelled()) {
    SayWordsCancelled(TableName, newColName, nCols, true, cancelled ? std::optional<long long>(done) : std::nullopt);
    return false;
  }
  HideStatus(QString(), false);
  ShowWordsTooLong(tooLong, colWidth);
  return true;
}

bool RemoveTableColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column) {
  const std::shared_ptr<ado::Connection> c = ConnectionFor(conn, table);
  if (!svColumnExists(c, table, column)) return true;
  if (!svExecSQL(c, QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(column))) {
    ShowLastDataError();
    return false;
  }
  NoteTableChange(table, GetMessageText(820, QStringLiteral("Removed Column ")) + column);
  return true;
}

QString SplitColumnWordsScriptLine(const QString& table, const QString& column, int colWidth, double nWords,
                                   const QString& base, const QString& WordDelimiter, const QString& WordDelimiterAlt) {
  return QStringLiteral("tlm.SplitColumnIntoWords ") +
         QStringList{ScriptStringLiteral(table), ScriptStringLiteral(column), QString::number(colWidth),
                     QString::number(nWords, 'g', QLocale::FloatingPointShortest), ScriptStringLiteral(base),
                     ScriptStringLiteral(WordDelimiter), ScriptStringLiteral(WordDelimiterAlt)}
             .join(QLatin1Char(','));
}

}  // namespace tl
