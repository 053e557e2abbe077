#include "columns/CalculatedColumn.h"

#include "analysis/common/AnalysisOutput.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/StatusShows.h"
#include "shared/TextParse.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tl {

namespace {

const QString kRandomNumber = QStringLiteral("RandomNumber");
const QString kAccumulatedValue = QStringLiteral("AccumulatedValue");
const QString kDaysDifference = QStringLiteral("DaysDifference");
const QString kNumberToDate = QStringLiteral("NumberToDate");

QString KindNumber() { return GetMessageText(444, QStringLiteral("Number")); }
QString KindText() { return GetMessageText(445, QStringLiteral("Text")); }
QString KindDate() { return GetMessageText(446, QStringLiteral("Date")); }
QString KindRowNumber() { return GetMessageText(447, QStringLiteral("RowNumber")); }

void ShowDataError() {
  ShowLastErrorMessage();
}

const char* const kFileSections[] = {"txtColumnName", "cmbTypes", "txtWidthDecs", "txtCriteria", "cmbColumns", "cmbColumns1"};

}  // namespace

QStringList CalculatedColumnKinds() {
  return {KindNumber(), KindText(), KindDate(), KindRowNumber(), kRandomNumber, kAccumulatedValue, kDaysDifference, kNumberToDate};
}

FormulaForm ParseFormulaForm(const QString& formula) {
  FormulaForm f;
  const QString lower = formula.toLower();
  if (lower.startsWith(QLatin1String("@cumulative("))) {
    f.kind = FormulaForm::Cumulative;
    QString rest = formula.mid(12);
    rest.chop(1);
    SplitPair(rest, QStringLiteral(","), f.column, f.order);
  } else if (lower.startsWith(QLatin1String("@regexmatch("))) {
    f.kind = FormulaForm::RegexMatch;
    const QString inner = formula.size() >= 13 ? formula.mid(12, formula.size() - 13) : QString();
    const qsizetype comma = inner.indexOf(QLatin1Char(','));
    if (comma >= 0) {
      f.column = inner.left(comma);
      f.pattern = inner.mid(comma + 1);
    }
  } else if (lower.startsWith(QLatin1String("@regexreplace("))) {
    f.kind = FormulaForm::RegexReplace;
    const QString inner = formula.size() >= 15 ? formula.mid(14, formula.size() - 15) : QString();
    const qsizetype first = inner.indexOf(QLatin1Char(','));
    const qsizetype last = inner.lastIndexOf(QLatin1Char(','));
    if (first >= 0) f.column = inner.left(first);
    if (first >= 0 && last > first) {
      f.pattern = inner.mid(first + 1, last - first - 1);
      f.replacement = inner.mid(last + 1);
    }
  }
  return f;
}

QString CalculatedColumnType(const std::shared_ptr<ado::Connection>& conn, const QString& kind, const QString& width,
                             QString* problem) {
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  auto map = [&dbi](const QString& generic) { return dbi ? dbi->MapSQLDataType(generic) : generic; };
  const double n = LeadingNumber(width);
  auto refuse = [problem](const QString& text) {
    if (problem) *problem = text;
    return QString();
  };
  if (kind == KindNumber() || kind == kRandomNumber || kind == kAccumulatedValue) {
    if (n < 0 || n > 6)
      return refuse(GetMessageText(834, QStringLiteral("# of decimals should be between 0 and 6 inclusive")));
    return map(QStringLiteral("DECIMAL")) + QStringLiteral("(18,") + ScriptNumber(n) + QLatin1Char(')');
  }
  if (kind == kDaysDifference) return map(QStringLiteral("DECIMAL")) + QStringLiteral("(18,0)");
  if (kind == KindText()) {
    if (n < 1 || n > 255)
      return refuse(GetMessageText(835, QStringLiteral("Column width should be between 1 and 255 inclusive")));
    return map(QStringLiteral("TEXT")) + QLatin1Char('(') + ScriptNumber(n) + QLatin1Char(')');
  }
  if (kind == KindDate() || kind == kNumberToDate) return map(QStringLiteral("DATETIME"));
  if (kind == KindRowNumber()) return map(QStringLiteral("COUNTER"));
  // An unknown kind would send an empty statement; the user is told what is wrong instead.
  return refuse(kind + GetMessageText(-1, QStringLiteral(" is not a kind of calculated column. The kinds are: ")) +
                CalculatedColumnKinds().join(QStringLiteral(", ")));
}

bool AddCalculatedColumnCommand(const QString& TableName, const QString& newColumnName, const QString& NewColumnType,
                                const QString& NewColumnWidth, const QString& NewColumnFormula,
                                const std::shared_ptr<ado::Connection>& conn, FillResult* fillOut) {
  // A Cancel is this command's only once it has shown its window (a fill shows it and clears
  // whatever an earlier command left on it).
  const long long shownBefore = StatusShowCount();
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) {
    ShowDataError();
    return false;
  }
  const QString table = tbl.TableName;
  if (tbl.ColumnIndex(newColumnName) >= 0) {
    ShowMessage(newColumnName + GetMessageText(833, QStringLiteral(" already exists")), vbCritical);
    return false;
  }
  QString problem;
  const QString type = CalculatedColumnType(tbl.oConn, NewColumnType, NewColumnWidth, &problem);
  if (type.isEmpty()) {
    ShowMessage(problem, vbCritical);
    return false;
  }
  const FormulaForm form = ParseFormulaForm(NewColumnFormula);
  // A pattern is checked before the table is changed.
  if (form.kind == FormulaForm::RegexMatch || form.kind == FormulaForm::RegexReplace) {
    const tlRegExp re(form.pattern);
    if (!re.IsValid()) {
      ShowMessage(GetMessageText(-1, QStringLiteral("Invalid regular expression ")) + form.pattern +
                      QStringLiteral("\n\n") + re.ErrorText(),
                  vbCritical);
      return false;
    }
  }
  // On a working database the new column and its values are one transaction: a kill or a failure
  // part-way leaves no column. A server's Alter Table commits by itself: on a MariaDB/MySQL server
  // the column is added to a copy of the table and filled there, and the copy swapped in once
  // whole; on other servers a failed fill drops the column again.
  std::optional<WriteTransaction> group;
  std::optional<ServerTableCopy> copy;
  QString target = table;
  if (ado::SqliteHandle(*tbl.oConn)) {
    group.emplace(tbl.oConn);
    if (!group->Began()) {
      ShowDataError();
      return false;
    }
  } else if (svIsMySqlServer(tbl.oConn)) {
    copy.emplace(tbl.oConn, table);
    if (!copy->Make()) {
      ShowDataError();
      return false;
    }
    target = copy->WorkName();
  }
  if (!svExecSQL(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(target) + QStringLiteral(" Add Column ") +
                                SqlName(newColumnName) + QLatin1Char(' ') + type,
                 false)) {
    ShowDataError();
    return false;
  }

  FillResult fill;
  bool filled = true;
  const std::shared_ptr<ado::Connection>& c = tbl.oConn;
  switch (form.kind) {
    case FormulaForm::Cumulative:
      fill = AccumulateColumn(c, target, form.column, form.order, newColumnName, NewColumnWidth);
      break;
    case FormulaForm::RegexMatch:
      fill = RegExpColumn(c, target, form.column, newColumnName, form.pattern, QString(), false);
      break;
    case FormulaForm::RegexReplace:
      fill = RegExpColumn(c, target, form.column, newColumnName, form.pattern, form.replacement, true);
      break;
    case FormulaForm::Plain:
      if (NewColumnType == kAccumulatedValue) {
        fill = AccumulateColumn(c, target, NewColumnFormula, QString(), newColumnName, NewColumnWidth);
      } else if (NewColumnType == kNumberToDate) {
        fill = NumberToDateColumn(c, target, NewColumnFormula, newColumnName, NewColumnWidth);
      } else if (NewColumnType == kDaysDifference) {
        QString first, second;
        SplitPair(NewColumnFormula, QStringLiteral("|"), first, second);
        fill = DaysDifferenceColumn(c, target, first, second, newColumnName);
      } else if (NewColumnType == kRandomNumber) {
        fill = RandomOrRowNumberColumn(c, target, newColumnName, static_cast<int>(RoundHalfEven(LeadingNumber(NewColumnWidth))), false);
      } else if (NewColumnType == KindRowNumber()) {
        fill = RandomOrRowNumberColumn(c, target, newColumnName, 0, true);
      } else if (!NewColumnFormula.isEmpty()) {
        // A Number column keeps its declared decimals on every back-end: a working database
        // would store the formula's value unrounded in its DECIMAL column.
        const QString value = NewColumnType == KindNumber()
                                  ? QStringLiteral("Round((") + NewColumnFormula + QStringLiteral("), ") +
                                        ScriptNumber(RoundHalfEven(LeadingNumber(NewColumnWidth))) + QLatin1Char(')')
                                  : NewColumnFormula;
        fill.ok = svExecSQL(c, QStringLiteral("Update ") + SqlName(target) + QStringLiteral(" Set ") + SqlName(newColumnName) +
                                   QStringLiteral(" = ") + value,
                            false);
      } else {
        fill.ok = true;  // an empty formula leaves the column empty
        filled = false;
      }
      break;
  }
  if (fillOut) *fillOut = fill;
  // Takes the new column out again: the transaction rolled back, the copy left to go, or (on
  // other servers) the column dropped. Empty, or why the column could not be dropped.
  auto takeOut = [&]() -> QString {
    if (group) {
      group->Rollback();
    } else if (!copy) {
      const LastErrorKept kept;
      const QString drop = QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(newColumnName);
      if (!svExecSQL(c, drop, false)) return LastErrorMessage();
    }
    return QString();
  };

  // A statement the Cancel stopped, or a Cancel read before the first row: nothing is kept, and
  // the Cancel is said once, in its own words (never with the statement).
  const bool stopped = !fill.ok && (LastErrorCancelled() || LastErrorCancelUnconfirmed());
  if (stopped || (fill.ok && fill.cancelled && fill.rowsDone == 0)) {
    if (!stopped) {
      LastErrorNumber = ado::err::kCancelled;
      LastErrorText = GetMessageText(544, QStringLiteral("Operation Cancelled"));
    }
    if (const QString left = takeOut(); !left.isEmpty() && LastErrorCancelled()) {
      // The column could not be taken out again: said with the Cancel, as its own words.
      LastErrorText = LastErrorMessage() + QStringLiteral("\n\n") + left;
      ShowMessage(LastErrorText, vbInformation);
    } else {
      ShowLastErrorMessage();
    }
    return false;
  }

  // No row got a value and some failed: nothing useful was written, so it is a failure like any
  // other (rows whose source is Null are no failures).
  const bool allFailed = filled && fill.ok && !fill.cancelled && fill.rowsFailed > 0 && fill.rowsWritten == 0;
  if (!fill.ok || allFailed) {
    QString text = allFailed ? GetMessageText(-1, QStringLiteral("No row of ")) + table +
                                   GetMessageText(-1, QStringLiteral(" gave a value for the new column ")) + newColumnName +
                                   GetMessageText(-1, QStringLiteral("; the column was not added."))
                             : LastErrorMessage();
    if (const QString left = takeOut(); !left.isEmpty()) text += QStringLiteral("\n\n") + left;
    ShowMessage(text, vbCritical);
    return false;
  }
  // A Cancel read once every row had its value (pressed as the fill's window went) finds the
  // column complete: it is kept all the same, and the run it belongs to stops after it. It is read
  // before the values are committed, so that nothing comes after the commit.
  const bool cancelledWhole = !fill.cancelled && StatusShowCount() != shownBefore && StatusCancelled();
  if ((group && !group->Commit()) || (copy && !copy->Complete())) {
    ShowDataError();
    return false;
  }

  QString note = GetMessageText(726, QStringLiteral("Add Column ")) + newColumnName +
                 GetMessageText(836, QStringLiteral(" Type: ")) + NewColumnType +
                 GetMessageText(837, QStringLiteral(" Formula: ")) + NewColumnFormula;
  if (fill.cancelled)
    note += GetMessageText(-1, QStringLiteral(" (cancelled after ")) + PersonNumber(fill.rowsDone, 0) +
            GetMessageText(-1, QStringLiteral(" rows)"));
  if (fill.rowsFailed > 0)
    note += QStringLiteral(" (") + PersonNumber(fill.rowsFailed, 0) + GetMessageText(-1, QStringLiteral(" rows without a value)"));
  NoteTableChange(table, note);
  // The Cancel says what it kept, once: left as the last error with the cancel's number, so that
  // the run it stops (a macro's) does not say it again, and the command answers False.
  if (fill.cancelled || cancelledWhole) {
    const QString kept = GetMessageText(544, QStringLiteral("Operation Cancelled")) +
                         GetMessageText(-1, QStringLiteral(". The new column ")) + newColumnName +
                         GetMessageText(-1, QStringLiteral(" of ")) + table;
    LastErrorText =
        kept + (fill.cancelled ? GetMessageText(-1, QStringLiteral(" was kept with the values of the first ")) +
                                     PersonNumber(fill.rowsDone, 0) + GetMessageText(-1, QStringLiteral(" rows; the other rows have none."))
                               : GetMessageText(-1, QStringLiteral(" was kept with the values of every row: the column was complete.")));
    LastErrorNumber = ado::err::kCancelled;
    ShowMessage(LastErrorText, vbInformation);
    return false;
  }
  if (fill.rowsFailed > 0)
    ShowMessage(PersonNumber(fill.rowsFailed, 0) + GetMessageText(-1, QStringLiteral(" of ")) + PersonNumber(fill.rowsDone, 0) +
                    GetMessageText(-1, QStringLiteral(" rows could not be given a value in ")) + newColumnName +
                    GetMessageText(-1, QStringLiteral(" and were left empty.")),
                vbExclamation);
  return true;
}

QStringList AddCalculatedColumnScriptLines(const QString& table, const QString& name, const QString& kind,
                                           const QString& width, const QString& formula) {
  return CheckedScriptCall(QStringLiteral("AddCalculatedColumn"), table,
                           {ScriptStringLiteral(name), ScriptStringLiteral(kind), ScriptStringLiteral(width),
                            ScriptStringLiteral(formula)});
}

namespace {

// A value's own closing tag is written with one more backslash after its "<" ("</txtCriteria>"
// as "<\/txtCriteria>", "<\/txtCriteria>" as "<\\/txtCriteria>" ...), so no value ends its
// section early; reading takes one away. Files written before hold no such tag in a value.
QString EscapeClosingTags(const QString& value, const QString& tag, bool escape) {
  const QString tail = QLatin1Char('/') + tag + QLatin1Char('>');
  QString out;
  qsizetype i = 0;
  while (i < value.size()) {
    const qsizetype lt = value.indexOf(QLatin1Char('<'), i);
    if (lt < 0) break;
    qsizetype j = lt + 1;
    while (j < value.size() && value.at(j) == QLatin1Char('\\')) ++j;
    const qsizetype slashes = j - lt - 1;
    if (value.mid(j, tail.size()).compare(tail, Qt::CaseInsensitive) == 0 && (escape || slashes > 0)) {
      out += value.mid(i, lt + 1 - i);
      out += QString(escape ? slashes + 1 : slashes - 1, QLatin1Char('\\'));
      i = j;
    } else {
      out += value.mid(i, lt + 1 - i);
      i = lt + 1;
    }
  }
  out += value.mid(i);
  return out;
}

}  // namespace

bool WriteFormulaFile(const QString& path, const CalculatedColumnDefinition& d) {
  const QString values[] = {d.name, d.kind, d.width, d.formula, d.column1, d.column2};
  QString text;
  for (int i = 0; i < 6; ++i) {
    const QString tag = QString::fromLatin1(kFileSections[i]);
    QString value = EscapeClosingTags(values[i], tag, true);
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QLatin1Char('<') + tag + QStringLiteral(">\r\n") + value + QStringLiteral("\r\n</") + tag + QStringLiteral(">\r\n");
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    LastErrorText = QStringLiteral("WriteFormulaFile: ") + file.errorString();
    LastErrorNumber = 75;  // path/file access error
    return false;
  }
  return true;
}

bool ReadFormulaFile(const QString& path, CalculatedColumnDefinition& d) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LastErrorText = QStringLiteral("ReadFormulaFile: ") + file.errorString();
    LastErrorNumber = 53;
    return false;
  }
  const QString text = QString::fromUtf8(file.readAll());
  // Each section is looked for after the one before, so a tag written inside an earlier value
  // (a formula holding "<cmbColumns>") is never taken for its section. A section not found
  // there (a file put together by hand, in another order) is looked for in the whole file,
  // outside the values already read.
  std::vector<std::pair<qsizetype, qsizetype>> taken;  // the values read so far, [start, end)
  qsizetype next = 0;
  auto section = [&](const QString& tag) {
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    auto read = [&](qsizetype from) -> std::optional<QString> {
      for (qsizetype at = text.indexOf(open, from, Qt::CaseInsensitive); at >= 0;
           at = text.indexOf(open, at + 1, Qt::CaseInsensitive)) {
        const bool inside = std::any_of(taken.begin(), taken.end(), [at](const auto& r) { return at >= r.first && at < r.second; });
        if (inside) continue;
        const qsizetype bodyStart = text.indexOf(QLatin1Char('\n'), at);
        if (bodyStart < 0) return std::nullopt;
        const qsizetype close = text.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), bodyStart, Qt::CaseInsensitive);
        if (close < 0) return std::nullopt;
        taken.emplace_back(bodyStart + 1, close);
        next = std::max(next, close + tag.size() + 3);
        return EscapeClosingTags(text.mid(bodyStart + 1, close - bodyStart - 1), tag, false);
      }
      return std::nullopt;
    };
    if (std::optional<QString> v = read(next)) return *v;
    return read(0).value_or(QString());
  };
  auto flat = [](QString v) { return v.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')); };
  d.name = flat(section(QStringLiteral("txtColumnName")));
  d.kind = flat(section(QStringLiteral("cmbTypes")));
  d.width = flat(section(QStringLiteral("txtWidthDecs")));
  d.formula = TrimTrailingControls(section(QStringLiteral("txtCriteria")));
  d.column1 = flat(section(QStringLiteral("cmbColumns")));
  d.column2 = flat(section(QStringLiteral("cmbColumns1")));
  return true;
}

namespace {

// An entry whose values hold a "|" (or whose name holds a "=") is written escaped and marked by
// a leading "|": a "\" before each "\", "|" and "=" of a value. An entry of the older, unescaped
// form never starts with "|", since its first field always holds the "=" after the name; it is
// written that way still when nothing needs escaping, and read as before.
QString EscapeRecentField(const QString& value) {
  QString out;
  for (const QChar c : value) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('|') || c == QLatin1Char('=')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

// Splits an escaped text at each unescaped delimiter, the escapes removed.
QStringList SplitEscaped(const QString& text, QChar delimiter, int maxParts) {
  QStringList parts{QString()};
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      parts.back() += text.at(++i);
    } else if (c == delimiter && parts.size() < maxParts) {
      parts << QString();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace

QString RecentFormulaEntry(const CalculatedColumnDefinition& d) {
  const QStringList values{d.formula, d.kind, d.widthLabel, d.width, d.column1, d.column2};
  const bool plain = !d.name.contains(QLatin1Char('=')) && !d.name.contains(QLatin1Char('|')) &&
                     std::none_of(values.begin(), values.end(), [](const QString& v) { return v.contains(QLatin1Char('|')); });
  if (plain)
    return QStringList{d.name + QLatin1Char('=') + d.formula, d.kind, d.widthLabel, d.width, d.column1, d.column2}.join(
        QLatin1Char('|'));
  QString entry = QStringLiteral("|") + EscapeRecentField(d.name) + QLatin1Char('=');
  QStringList escaped;
  for (const QString& v : values) escaped << EscapeRecentField(v);
  return entry + escaped.join(QLatin1Char('|'));
}

CalculatedColumnDefinition ParseRecentFormulaEntry(const QString& entry) {
  CalculatedColumnDefinition d;
  QStringList fields;
  QString name, formula;
  if (entry.startsWith(QLatin1Char('|'))) {
    // Split on the raw text first, so that an escaped "=" in the name stays in the name.
    QStringList raw;
    QString current;
    for (qsizetype i = 1; i < entry.size(); ++i) {
      const QChar c = entry.at(i);
      if (c == QLatin1Char('\\') && i + 1 < entry.size()) {
        current += c;
        current += entry.at(++i);
      } else if (c == QLatin1Char('|') && raw.size() < 5) {
        raw << current;
        current.clear();
      } else {
        current += c;
      }
    }
    raw << current;
    const QStringList first = SplitEscaped(raw.value(0), QLatin1Char('='), 2);
    name = first.value(0);
    formula = first.value(1);
    fields << QString();
    for (int i = 1; i < raw.size(); ++i) fields << SplitEscaped(raw[i], QChar(), 1).value(0);
  } else {
    // The older form: a "|" inside the formula split it; the last five fields are the others,
    // so what comes before them is the first field whole.
    fields = entry.split(QLatin1Char('|'));
    if (fields.size() > 6) {
      const QString whole = fields.mid(0, fields.size() - 5).join(QLatin1Char('|'));
      fields = QStringList{whole} + fields.mid(fields.size() - 5);
    }
    SplitPair(fields.value(0), QStringLiteral("="), name, formula);
  }
  d.name = TrimText(name);
  d.formula = formula;
  d.kind = fields.value(1);
  d.widthLabel = fields.value(2);
  d.width = fields.value(3);
  d.column1 = fields.value(4);
  d.column2 = fields.value(5);
  return d;
}

}  // namespace tl
