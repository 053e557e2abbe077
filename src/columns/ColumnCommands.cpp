#include "columns/ColumnCommands.h"
#include "columns/ColumnCommandsInternal.h"

#include "analysis/common/AnalysisOutput.h"
#include "columns/ColumnFillers.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/TableOps.h"
#include "data/table/ServerRowRewrite.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/NumberForms.h"
#include "shared/PersonText.h"
#include "shared/ScriptText.h"
#include "shared/TextChecks.h"
#include "shared/TextParse.h"
#include "shared/VbFormat.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include <optional>

namespace tl {

namespace {

const QString kViews = QStringLiteral("TallomirViews");

using namespace columndetail;

}  // namespace

namespace columndetail {

QString ErrorWithNumber() { return LastErrorMessage(); }

}  // namespace columndetail

namespace {

// An SQL text literal: apostrophes doubled, so a name holding "'" finds its own rows.
QString TextLiteral(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString ViewRowsWhere(const QString& table, const QString& column) {
  return QStringLiteral(" Where [svTableName] = ") + TextLiteral(table) + QStringLiteral(" And [svFieldName] = ") +
         TextLiteral(column);
}

// The saved layout rows of the column: deleted, or moved to newName. Only where the layouts
// table exists, so a database without one gets no error in its log.
void ChangeViewRows(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                    const std::optional<QString>& newName) {
  if (!conn || conn->IsReadOnly() || !svTableExists(conn, kViews)) return;
  const QString where = ViewRowsWhere(table, column);
  if (newName)
    (void)svExecSQL(conn, QStringLiteral("Update [") + kViews + QStringLiteral("] Set [svFieldName] = ") + TextLiteral(*newName) + where,
                    false);
  else
    (void)svExecSQL(conn, QStringLiteral("Delete From [") + kViews + QLatin1Char(']') + where, false);
}

// A dropped column's layout row goes, and the columns after it move up one place, so the saved
// order has no gap (a gap would put the last columns out of range when the layout is applied).
void DropViewRow(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column) {
  if (!conn || conn->IsReadOnly() || !svTableExists(conn, kViews)) return;
  const Variant position = svExecSQLValue(conn, QStringLiteral("Select [svPosition] From [") + kViews + QLatin1Char(']') +
                                                    ViewRowsWhere(table, column));
  ChangeViewRows(conn, table, column, std::nullopt);
  if (!position.IsNumeric() || position.ToDouble() < 0) return;
  (void)svExecSQL(conn, QStringLiteral("Update [") + kViews + QStringLiteral("] Set [svPosition] = [svPosition] - 1 Where [svTableName] = ") +
                            TextLiteral(table) + QStringLiteral(" And [svPosition] > ") +
                            QString::number(static_cast<long long>(position.ToDouble())),
                  false);
}

// A blank-run collapse: every run of two or more blanks becomes one blank.
QString CollapseBlanks(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool lastBlank = false;
  for (const QChar c : text) {
    const bool blank = c == QLatin1Char(' ');
    if (blank && lastBlank) continue;
    out += c;
    lastBlank = blank;
  }
  return out;
}

// The characters of Windows-1252's codes 128 to 159 (the rest of 160 to 255 is Latin-1).
bool In1252Upper(char16_t u) {
  static const char16_t kHigh[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                                   0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
                                   0x0161, 0x203A, 0x0153, 0x017E, 0x0178,
                                   // the five unassigned codes, which Windows maps to themselves
                                   0x0081, 0x008D, 0x008F, 0x0090, 0x009D};
  if (u >= 0xA0 && u <= 0xFF) return true;
  for (const char16_t h : kHigh)
    if (h == u) return true;
  return false;
}

long long RowCount(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  return svExecSQLValue(conn, QStringLiteral("Select Count(*) From ") + SqlName(table)).ToLongLong();
}

}  // namespace

namespace columndetail {

// The rows a rewrite's progress is shown against. On a working database the table's largest row
// address, one step down its tree where the count reads every page: at least the count (rows
// deleted leave gaps), so the percentage only ever runs short of 100 until the end shows it.
long long ProgressTotal(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  if (sqlite3* db = ado::SqliteHandle(*conn)) {
    const QString address = ado::SqliteRowAddress(db, table);
    if (!address.isEmpty()) {
      const Variant top = svExecSQLValue(conn, QStringLiteral("Select Max(") + SqlName(address) + QStringLiteral(") From ") + SqlName(table));
      if (LastErrorNumber == 0 && !top.IsNull()) return std::max<long long>(0, top.ToLongLong());
      if (LastErrorNumber == 0) return 0;  // an empty table
    }
  }
  return RowCount(conn, table);
}

}  // namespace columndetail

bool ParseReplaceParameter(const QString& parm, QString& find, QString& replacement, bool& regExp) {
  const QString regexpMarker = QStringLiteral("{regexp}");
  const QString plainMarker = QStringLiteral("{repl}");
  qsizetype at = parm.indexOf(regexpMarker, 0, Qt::CaseInsensitive);
  qsizetype length = regexpMarker.size();
  regExp = at >= 0;
  if (at < 0) {
    at = parm.indexOf(plainMarker, 0, Qt::CaseInsensitive);
    length = plainMarker.size();
  }
  if (at < 0) {
    find.clear();
    replacement.clear();
    return false;
  }
  find = parm.left(at);
  replacement = parm.mid(at + length);
  return true;
}

QString AdjustmentDescription(int code, const QString& parm) {
  switch (code) {
    case 0: return GetMessageText(822, QStringLiteral("Remove trailing spaces"));
    case 1: return GetMessageText(823, QStringLiteral("Remove leading spaces"));
    case 2: return GetMessageText(824, QStringLiteral("Remove trailing and leading spaces"));
    case 3: return GetMessageText(827, QStringLiteral("Remove all spaces"));
    case 4: return GetMessageText(454, QStringLiteral("Replace multiple spaces with single space"));
    case 5: return GetMessageText(825, QStringLiteral("Convert to uppercase"));
    case 6: return GetMessageText(826, QStringLiteral("Convert to lowercase"));
    case 7: return GetMessageText(828, QStringLiteral("Convert to Propercase"));
    case 8: return GetMessageText(829, QStringLiteral("Remove Non Alphamuneric characters"));
    case 9: return GetMessageText(830, QStringLiteral("Remove Non Printing Characters"));
    case 10: return GetMessageText(-1, QStringLiteral("Remove Non Numeric characters"));
    case 11: return GetMessageText(-1, QStringLiteral("Replace"));
    case 12: return GetMessageText(831, QStringLiteral("Convert to ")) + parm.section(QLatin1Char('|'), 0, 0);
    default: return QString();
  }
}

QString KeepPrintable1252(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 32 && u <= 126)
      out += c;
    else if (u >= 128 && !In1252Upper(u))
      out += QLatin1Char('?');  // the code page cannot hold it: Windows writes "?" (code 63)
  }
  return out;
}

QString AdjustText(int code, const QString& text) {
  switch (code) {
    case 3: {
      QString t = text;
      t.removeIf([](QChar c) { return c.category() == QChar::Separator_Space; });
      return t;
    }
    case 4: return CollapseBlanks(text);
    case 7: return ProperCase(text);
    case 8: return KeepAlphanumeric(text);
    case 9: return KeepPrintable1252(text);
    case 10: return KeepDigits(text);
    default: return text;
  }
}

namespace {

QString AdjustNote(const QString& column, int code, const QString& parm) {
  return GetMessageText(-1, QStringLiteral("Adjust Column ")) + column + QStringLiteral(" - ") + AdjustmentDescription(code, parm);
}

// The failure of a rewrite whose table was left as it was: the audit says so, the user sees why.
// withNumber false: the failure is the program's own refusal in words (a pattern too slow, a
// right the server user lacks ...), shown without the last error's number, which scripts read.
bool RewriteFailed(const QString& table, const QString& column, int code, const QString& parm, bool withNumber = true) {
  const QString error = withNumber ? ErrorWithNumber() : LastErrorText;
  const LastErrorKept kept;  // the audit line's writing leaves what failed for a script
  NoteTableChange(table, AdjustNote(column, code, parm) + GetMessageText(-1, QStringLiteral(" (failed: ")) + error + QLatin1Char(')'));
  ShowMessage(error, vbCritical);
  return false;
}

// What a row's change says beside the new text: a row whose value cannot be worked out keeps
// it (Fail), and Refuse stops the whole change with the last error's text.
enum class RowVerdict { Change, Fail, Refuse };

// Codes 3, 4 and 7 to 11: every row's new text by `change` (the same text: the row stays), in one
// transaction. False with the message shown when the change could not be made.

// A name as the server's own SQL writes it.
QString MySqlColumnName(const QString& name) {
  QString inner = name;
  inner.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + inner + QLatin1Char('`');
}

}  // namespace

namespace columndetail {

bool IsTextColumn(int adoType) {
  return adoType == adVarWChar || adoType == adVarChar || adoType == adWChar || adoType == adChar || adoType == adLongVarWChar ||
         adoType == adLongVarChar;
}

}  // namespace columndetail

namespace {

// A MariaDB/MySQL server: the new texts worked out by `change` are written into a numbered copy
// of the table swapped in whole (ServerRowRewrite), so that a table without a key needs no search
// per row and a kill leaves the table as it was or whole. A Cancel keeps the rows done, as on a
// working database: the copy is swapped in with them.
bool RewriteColumnByCopy(const std::shared_ptr<ado::Connection>& c, const QString& table, const QString& column, int adoType,
                         const QString& title, const std::function<QString(const QString&, RowVerdict&)>& change, int code,
                         const QString& parm, AdjustResult& result, bool nullAsEmpty = false) {
  ShowStatus(title);
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  long width = 0;  // a text the column cannot hold keeps the row's value and counts as failed
  if (IsTextColumn(adoType) && adoType != adLongVarWChar && adoType != adLongVarChar) {
    std::vector<ado::FieldInfo> columns;
    if (!c->Columns(table, columns))
      for (const ado::FieldInfo& f : columns)
        if (f.name.compare(column, Qt::CaseInsensitive) == 0) width = f.definedSize;
  }
  ServerRowRewrite copy(c, table);
  if (!copy.Make()) return RewriteFailed(table, column, code, parm, !copy.RefusedWithWords());
  RowRewriteCounts counts;
  std::optional<std::pair<QString, long>> refusal;  // the change refused the run: its last error
  const bool collected = copy.Collect(
      column, {QStringLiteral("LONGTEXT CHARACTER SET utf8mb4")},
      [&](const Variant& value, std::vector<Variant>& values) {
        if (value.IsNull() || value.IsEmpty()) {
          if (!nullAsEmpty) return RowRewrite::Keep;
          values[0] = Variant(QString());
          return RowRewrite::Write;
        }
        const QString text = value.ToString();
        RowVerdict verdict = RowVerdict::Change;
        const QString next = change(text, verdict);
        if (verdict == RowVerdict::Refuse) {
          refusal.emplace(LastErrorText, LastErrorNumber);
          return RowRewrite::Refuse;
        }
        if (verdict == RowVerdict::Fail) return RowRewrite::Fail;
        if (next == text) return RowRewrite::Keep;  // unchanged rows are not written
        if (width > 0 && next.size() > width) return RowRewrite::Fail;
        values[0] = Variant(next);
        return RowRewrite::Write;
      },
      counts);
  result.cancelled = counts.cancelled;
  result.rowsDone = counts.rowsDone;
  result.rowsFailed = counts.rowsFailed;
  if (!collected) {
    if (!refusal) return RewriteFailed(table, column, code, parm, !copy.RefusedWithWords());
    // The reading's clean-up does not change what refused the run.
    LastErrorText = refusal->first;
    LastErrorNumber = refusal->second;
    return RewriteFailed(table, column, code, parm, false);
  }
  if (counts.rowsWritten == 0) return true;  // nothing to change: the copy goes, the table stays
  if (!copy.Apply({column}) || !copy.Complete()) return RewriteFailed(table, column, code, parm);
  result.rowsChanged = counts.rowsWritten;
  return true;
}

bool RewriteColumnRows(const std::shared_ptr<ado::Connection>& c, const QString& table, const QString& column, int adoType,
                       const QString& title, const std::function<QString(const QString&, RowVerdict&)>& change,
                       int code, const QString& parm, AdjustResult& result) {
  if (ado::SqliteHandle(*c)) {
    ShowStatus(title);
    auto hide = qScopeGuard([] { HideStatus(QString(), false); });
    RowRewriteProgress progress(ProgressTotal(c, table), true);
    ado::ColumnRewriteCounts counts;
    long long failed = 0;  // rows whose value could not be worked out (they keep it)
    std::optional<std::pair<QString, long>> refusal;  // the change refused the run: its last error
    const ado::AdoError e = ado::RewriteColumnValues(
        *c, table, column, adoType,
        [&](const Variant& value, Variant& answer, bool again) {
          // Cancelled: the rows changed so far stay; the rest are passed over unread.
          if (!again && !progress.Next()) return ado::RewriteAnswer::KeepRest;
          if (value.IsNull() || value.IsEmpty()) return ado::RewriteAnswer::Keep;
          const QString text = value.ToString();
          RowVerdict verdict = RowVerdict::Change;
          const QString next = change(text, verdict);
          if (verdict == RowVerdict::Refuse) {
            refusal.emplace(LastErrorText, LastErrorNumber);
            answer = Variant(LastErrorText);
            return ado::RewriteAnswer::Refuse;
          }
          if (verdict == RowVerdict::Fail) {
            if (!again) ++failed;
            return ado::RewriteAnswer::Keep;
          }
          if (next == text) return ado::RewriteAnswer::Keep;  // unchanged rows are not written
          answer = Variant(next);
          return ado::RewriteAnswer::Write;
        },
        &counts);
    progress.Finish();
    result.cancelled = progress.Cancelled();
    result.rowsDone = progress.Rows();
    if (e) {
      if (refusal) {
        LastErrorText = refusal->first;
        LastErrorNumber = refusal->second;
        return RewriteFailed(table, column, code, parm, false);
      }
      LastErrorText = e.description;
      LastErrorNumber = e.number;
      return RewriteFailed(table, column, code, parm);
    }
    result.rowsChanged = counts.rowsWritten;
    result.rowsFailed = counts.rowsChanged - counts.rowsWritten + failed;
    if (counts.rowsChanged > 0 && counts.rowsWritten == 0) {
      LastErrorText = GetMessageText(-1, QStringLiteral("No row of ")) + table +
                      GetMessageText(-1, QStringLiteral(" could be changed; the column is as it was."));
      LastErrorNumber = 0;
      return RewriteFailed(table, column, code, parm);
    }
    return true;
  }
  if (svIsMySqlServer(c)) return RewriteColumnByCopy(c, table, column, adoType, title, change, code, parm, result);
  // A server: the row loop inside one transaction.
  WriteTransaction group(c);
  if (!group.Began()) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  long long changed = 0;
  bool refused = false;  // the change refused the whole run (its last error says why)
  auto row = [&](const std::vector<Variant>& v) -> RowValue {
    const Variant& value = v.front();
    if (value.IsNull() || value.IsEmpty()) return RowValue::None();
    const QString text = value.ToString();
    RowVerdict verdict = RowVerdict::Change;
    const QString next = change(text, verdict);
    if (verdict == RowVerdict::Refuse) {
      refused = true;
      return RowValue::Refuse();
    }
    if (verdict == RowVerdict::Fail) return RowValue::Fail();
    if (next == text) return RowValue::None();  // unchanged rows are not written
    ++changed;
    return RowValue::Of(Variant(next));
  };
  const FillResult fill = FillColumnRows(c, table, FillSelect(c, table, {column}, column), title, row, 1);
  result.cancelled = fill.cancelled;
  result.rowsDone = fill.rowsDone;
  result.rowsFailed = fill.rowsFailed;
  result.rowsChanged = fill.rowsWritten;
  if (!fill.ok) {
    const LastErrorKept kept;  // the rollback does not change what failed
    group.Rollback();
    return RewriteFailed(table, column, code, parm, !refused);
  }
  if (changed > 0 && fill.rowsWritten == 0) {
    group.Rollback();
    LastErrorText = GetMessageText(-1, QStringLiteral("No row of ")) + table +
                    GetMessageText(-1, QStringLiteral(" could be changed; the column is as it was."));
    LastErrorNumber = 0;
    return RewriteFailed(table, column, code, parm);
  }
  if (!group.Commit()) return RewriteFailed(table, column, code, parm);
  return true;
}

}  // namespace


bool AdjustColumnCommand(const QString& TableName, const QString& ColumnName, int AdjustmentType,
                         const QString& AdjustmentParm, const std::shared_ptr<ado::Connection>& conn, StatusForm* form,
                         AdjustResult* resultOut) {
  AdjustResult result;
  auto give = qScopeGuard([&] {
    if (resultOut) *resultOut = result;
  });
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  const QString table = tbl.TableName;
  const std::shared_ptr<ado::Connection>& c = tbl.oConn;
  // A view's rows are its tables' rows: one code would change them through the view and another
  // could not, so no code adjusts a view.
  if (svIsView(c, table)) {
    LastErrorText = table + GetMessageText(-1, QStringLiteral(" is a view: Adjust Columns changes the columns of tables only. "
                                                              "Nothing was changed."));
    LastErrorNumber = ado::err::kFeatureNotAvailable;
    ShowMessage(LastErrorText, vbCritical);
    return false;
  }
  const int index = tbl.ColumnIndex(ColumnName);
  if (index < 0) {
    ShowMessage(ColumnName + GetMessageText(-1, QStringLiteral(" is not a column of ")) + table, vbCritical);
    return false;
  }
  const std::optional<ado::FieldInfo> field = tbl.Columns(Variant(static_cast<int32_t>(index)));
  const int adoType = field ? field->type : adVarWChar;
  const QString title = GetMessageText(821, QStringLiteral("Adjusting ")) + ColumnName;
  const QString col = SqlName(ColumnName);
  const QString update = QStringLiteral("Update ") + SqlName(table) + QStringLiteral(" Set ") + col + QStringLiteral(" = ");
  // The column joined with an empty text, so that a Null becomes "": Jet's & does that; a server's
  // concatenation of a Null gives Null, so there it is Coalesce.
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(c);
  const bool jet = !dbi || dbi->dbType.compare(QLatin1String("JET"), Qt::CaseInsensitive) == 0;
  const QString joined = jet ? col + QStringLiteral(" & \"\"") : QStringLiteral("Coalesce(") + col + QStringLiteral(", '')");
  QString statement;
  switch (AdjustmentType) {
    case 0: statement = update + QStringLiteral("RTrim(") + joined + QLatin1Char(')'); break;
    case 1: statement = update + QStringLiteral("LTrim(") + joined + QLatin1Char(')'); break;
    // Trim alone: it cuts both ends already, and an LTrim inside it would be one more function
    // call per row for nothing.
    case 2: statement = update + QStringLiteral("Trim(") + joined + QLatin1Char(')'); break;
    case 5:
    case 6:
      // A MariaDB/MySQL server's own letter case differs from the program's (it keeps "ß" where a
      // working database gives "SS"): the program's texts go into a copy swapped in whole.
      if (svIsMySqlServer(c)) {
        const bool upper = AdjustmentType == 5;
        if (!RewriteColumnByCopy(
                c, table, ColumnName, adoType, title,
                [upper](const QString& text, RowVerdict&) { return upper ? text.toUpper() : text.toLower(); },
                AdjustmentType, AdjustmentParm, result, true))
          return false;
        break;
      }
      statement = update + (AdjustmentType == 5 ? QStringLiteral("UCase(") : QStringLiteral("LCase(")) + joined + QLatin1Char(')');
      break;
    case 12: {
      QString problem;
      const QString type = ConvertTypeSql(c, AdjustmentParm, &problem);
      const std::optional<ColumnConversion> to = ParseColumnConversion(AdjustmentParm);
      if (type.isEmpty() || !to) {
        ShowMessage(problem, vbCritical);
        return false;
      }
      const QString alter =
          QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Alter Column ") + col + QLatin1Char(' ') + type;
      if (!ConvertColumn(c, table, ColumnName, adoType, title, *to, AdjustmentParm, alter, form,
                         result))
        return false;
      break;
    }
    case 3: case 4: case 7: case 8: case 9: case 10: case 11: {
      QString find, replacement;
      bool regExp = false;
      std::optional<tlRegExp> re;
      if (AdjustmentType == 11) {
        // An empty find or replacement is refused: replacing by nothing is never asked for here.
        if (!ParseReplaceParameter(AdjustmentParm, find, replacement, regExp) || find.isEmpty() || replacement.isEmpty()) {
          ShowMessage(GetMessageText(-1, QStringLiteral("A parameter is missing")), vbCritical);
          return false;
        }
        if (regExp) {
          re.emplace(find, true, true, false);
          if (!re->IsValid()) {
            ShowMessage(GetMessageText(-1, QStringLiteral("Invalid regular expression ")) + find + QStringLiteral("\n\n") +
                            re->ErrorText(),
                        vbCritical);
            return false;
          }
        }
      }
      const int code = AdjustmentType;
      // On a MariaDB/MySQL server a plain replacement is the server's own REPLACE, which gives
      // exactly the same texts, in one statement (a text column; a replacement no longer than
      // what it replaces, so that every new value fits the column as on a working database).
      // A Cancel stops the statement and leaves the column as it was.
      if (svIsMySqlServer(c) && IsTextColumn(adoType) && code == 11 && !regExp && replacement.size() <= find.size()) {
        const QString name = MySqlColumnName(ColumnName);
        const QString value = QStringLiteral("REPLACE(") + name + QStringLiteral(", ") + ServerRowRewrite::Literal(Variant(find)) +
                              QStringLiteral(", ") + ServerRowRewrite::Literal(Variant(replacement)) + QLatin1Char(')');
        ShowStatus(title);
        const bool ran = svExecCmdWE0(c, QStringLiteral("UPDATE ") + MySqlColumnName(table) + QStringLiteral(" SET ") + name +
                                             QStringLiteral(" = ") + value,
                                      form);
        const bool cancelled = !ran && StatusCancelled();
        HideStatus(QString(), false);
        if (!ran && cancelled) return RewriteFailed(table, ColumnName, code, AdjustmentParm);
        // A text the server cannot compare with the column's (another character set) goes the
        // way of the other codes.
        if (ran) break;
      }
      long long asked = 0;
      const auto change = [&](const QString& text, RowVerdict& verdict) {
        if (code != 11) return AdjustText(code, text);
        if (!regExp) return QString(text).replace(find, replacement, Qt::CaseSensitive);
        // A pattern that hits the backtracking limit on the first rows, or costs too much time on
        // them, is refused before any row is changed; later a row that hits the limit keeps its
        // value and is counted as failed.
        const bool probing = asked++ < tlRegExp::kProbeRows;
        bool limitHit = false;
        QString next = re->Replace(text, replacement, &limitHit);
        const bool slow = probing && !limitHit && re->TooSlow();
        if (limitHit || slow) {
          if (probing) {
            LastErrorText = slow ? re->SlowRefusalText(ColumnName) : re->LimitRefusalText(ColumnName);
            LastErrorNumber = 5017;
          }
          verdict = probing ? RowVerdict::Refuse : RowVerdict::Fail;
        }
        return next;
      };
      if (!RewriteColumnRows(c, table, ColumnName, adoType, title, change, code, AdjustmentParm, result)) return false;
      break;
    }
    default:
      ShowMessage(QString::number(AdjustmentType) +
                      GetMessageText(-1, QStringLiteral(" is not an adjustment code; the codes are 0 to 12.")),
                  vbCritical);
      return false;
  }

  if (!statement.isEmpty()) {
    ShowStatus(title);
    const bool ran = svExecCmdWE(c, statement, form);
    HideStatus(QString(), false);
    if (!ran) {
      ShowMessage(ErrorWithNumber(), vbCritical);
      return false;
    }
  }

  ChangeViewRows(c, TableName, ColumnName, std::nullopt);
  QString note = AdjustNote(ColumnName, AdjustmentType, AdjustmentParm);
  if (result.cancelled)
    note += GetMessageText(-1, QStringLiteral(" (cancelled after ")) + PersonNumber(result.rowsDone, 0) +
            GetMessageText(-1, QStringLiteral(" rows)"));
  if (result.rowsFailed > 0)
    note += QStringLiteral(" (") + PersonNumber(result.rowsFailed, 0) +
            RowsAfterCount(result.rowsFailed, GetMessageText(-1, QStringLiteral(" rows failed)")));
  NoteTableChange(table, note);
  // The Cancel says what it kept, once: left as the last error with the cancel's number, so that
  // the run it stops (a macro's) does not say it again.
  if (result.cancelled) {
    LastErrorText = GetMessageText(-1, QStringLiteral("Cancelled after ")) + PersonNumber(result.rowsDone, 0) +
                    GetMessageText(-1, QStringLiteral(" rows; ")) + PersonNumber(result.rowsChanged, 0) +
                    GetMessageText(-1, QStringLiteral(" rows were changed and keep their new values."));
    LastErrorNumber = ado::err::kCancelled;
    ShowMessage(LastErrorText, vbExclamation);
  }
  if (result.rowsFailed > 0)
    ShowMessage(result.rowsFailed == 1
                    ? GetMessageText(-1, QStringLiteral("1 row of ")) + ColumnName +
                          GetMessageText(-1, QStringLiteral(" could not be changed and keeps its value."))
                    : PersonNumber(result.rowsFailed, 0) + GetMessageText(-1, QStringLiteral(" rows of ")) + ColumnName +
                          GetMessageText(-1, QStringLiteral(" could not be changed and keep their values.")),
                vbExclamation);
  result.ok = true;
  return true;
}

QString RenameColumnSql(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                        const QString& newName) {
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  if (dbi && dbi->dbType.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("exec sp_rename ") + TextLiteral(table + QLatin1Char('.') + column) + QStringLiteral(", ") +
           TextLiteral(newName) + QStringLiteral(", 'COLUMN'");
  return QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Rename Column ") + SqlName(column) +
         QStringLiteral(" To ") + SqlName(newName);
}

bool RenameColumnCommand(const QString& TableName, const QString& ColumnName, const QString& newColumnName,
                         const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  const QString table = tbl.TableName;
  if (newColumnName.isEmpty()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("A column needs a name.")), vbCritical);
    return false;
  }
  if (!svExecSQL(tbl.oConn, RenameColumnSql(tbl.oConn, table, ColumnName, newColumnName), false)) {
    ShowLastErrorMessage(QString(), vbCritical, false);
    return false;
  }
  ChangeViewRows(tbl.oConn, TableName, ColumnName, newColumnName);
  NoteTableChange(table, GetMessageText(818, QStringLiteral("Renamed Column ")) + ColumnName +
                             GetMessageText(819, QStringLiteral(" to ")) + newColumnName);
  return true;
}

bool RemoveColumnCommand(const QString& TableName, const QString& ColumnName, const std::shared_ptr<ado::Connection>& conn,
                         StatusForm* form) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  if (tbl.ColumnIndex(ColumnName) < 0) return true;
  const QString table = tbl.TableName;
  const QString statement =
      QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(ColumnName);
  if (!svExecCmd(tbl.oConn, statement, form)) {
    ShowMessage(ErrorWithNumber() + QStringLiteral("\n\n") + statement, vbCritical);
    return false;
  }
  DropViewRow(tbl.oConn, TableName, ColumnName);
  NoteTableChange(table, GetMessageText(820, QStringLiteral("Removed Column ")) + ColumnName);
  return true;
}

bool DuplicateColumnCommand(const QString& TableName, const QString& ColumnName, const std::shared_ptr<ado::Connection>& conn,
                            QString* newNameOut, StatusForm* form) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  const QString table = tbl.TableName;
  const int index = tbl.ColumnIndex(ColumnName);
  const std::optional<ado::FieldInfo> column = index >= 0 ? tbl.Columns(Variant(static_cast<int32_t>(index))) : std::nullopt;
  if (!column) {
    ShowMessage(ColumnName + GetMessageText(-1, QStringLiteral(" is not a column of ")) + table, vbCritical);
    return false;
  }
  // The column's own declared type, so fractions, Boolean and memo columns keep what they hold.
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(tbl.oConn);
  ado::FieldInfo copy = *column;
  copy.autoIncrement = false;
  const QString type = dbi ? dbi->GetSQLDataType(copy) : QString();
  const QString newName = svUniqueColumnName(tbl.oConn, table, ColumnName);
  // On a working database the new column and its copy are one transaction: a kill or a failure
  // part-way leaves no column. (A server's Alter Table commits by itself; there a failed copy
  // drops the column again.)
  std::optional<WriteTransaction> group;
  if (ado::SqliteHandle(*tbl.oConn)) {
    group.emplace(tbl.oConn);
    if (!group->Began()) {
      ShowMessage(ErrorWithNumber(), vbCritical);
      return false;
    }
  }
  if (!svExecCmdWE(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Add Column ") + SqlName(newName) +
                                  QLatin1Char(' ') + type,
                   form)) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  if (!svExecCmdWE(tbl.oConn, QStringLiteral("Update ") + SqlName(table) + QStringLiteral(" Set ") + SqlName(newName) +
                                  QStringLiteral(" = ") + SqlName(ColumnName),
                   form)) {
    QString text = ErrorWithNumber();
    if (group)
      group->Rollback();
    else if (!svExecSQL(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(newName), false))
      text += QStringLiteral("\n\n") + ErrorWithNumber();
    ShowMessage(text, vbCritical);
    return false;
  }
  if (group && !group->Commit()) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  NoteTableChange(table, GetMessageText(-1, QStringLiteral("Duplicate Column ")) + ColumnName + QStringLiteral(" -> ") + newName);
  if (newNameOut) *newNameOut = newName;
  return true;
}

QStringList AdjustColumnScriptLines(const QString& table, const QString& column, int code, const QString& parm) {
  return CheckedScriptCall(QStringLiteral("AdjustColumn"), table,
                           {ScriptStringLiteral(column), QString::number(code), ScriptStringLiteral(parm)});
}

QStringList RenameColumnScriptLines(const QString& table, const QString& column, const QString& newName) {
  return {QStringLiteral("If Not tlm.RenameColumn(") + ScriptStringLiteral(table) + QStringLiteral(", ") +
              ScriptStringLiteral(column) + QStringLiteral(", ") + ScriptStringLiteral(newName) + QStringLiteral(") Then"),
          QStringLiteral("\tEndScript"), QStringLiteral("End If")};
}

QString RemoveColumnScriptLine(const QString& table, const QString& column) {
  return QStringLiteral("tlm.RemoveColumn ") + ScriptStringLiteral(table) + QStringLiteral(", ") + ScriptStringLiteral(column);
}

}  // namespace tl
