#include "columns/CalculatedColumn.h"

#include "analysis/common/AnalysisOutput.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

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
  ShowMessage(LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')'), vbCritical);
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
  // part-way leaves no column. A server's Alter Table commits by itself; there a failed fill
  // drops the column again.
  std::optional<WriteTransaction> group;
  if (ado::SqliteHandle(*tbl.oConn)) {
    group.emplace(tbl.oConn);
    if (!group->Began()) {
      ShowDataError();
      return false;
    }
  }
  if (!svExecSQL(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Add Column ") +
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
      fill = AccumulateColumn(c, table, form.column, form.order, newColumnName, NewColumnWidth);
      break;
    case FormulaForm::RegexMatch:
      fill = RegExpColumn(c, table, form.column, newColumnName, form.pattern, QString(), false);
      break;
    case FormulaForm::RegexReplace:
      fill = RegExpColumn(c, table, form.column, newColumnName, form.pattern, form.replacement, true);
      break;
    case FormulaForm::Plain:
      if (NewColumnType == kAccumulatedValue) {
        fill = AccumulateColumn(c, table, NewColumnFormula, QString(), newColumnName, NewColumnWidth);
      } else if (NewColumnType == kNumberToDate) {
        fill = NumberToDateColumn(c, table, NewColumnFormula, newColumnName, NewColumnWidth);
      } else if (NewColumnType == kDaysDifference) {
        QString first, second;
        SplitPair(NewColumnFormula, QStringLiteral("|"), first, second);
        fill = DaysDifferenceColumn(c, table, first, second, newColumnName);
      } else if (NewColumnType == kRandomNumber) {
        fill = RandomOrRowNumberColumn(c, table, newColumnName, static_cast<int>(RoundHalfEven(LeadingNumber(NewColumnWidth))), false);
      } else if (NewColumnType == KindRowNumber()) {
        fill = RandomOrRowNumberColumn(c, table, newColumnName, 0, true);
      } else if (!NewColumnFormula.isEmpty()) {
        // A Number column keeps its declared decimals on every back-end: a working database
        // would store the formula's value unrounded in its DECIMAL column.
        const QString value = NewColumnType == KindNumber()
                                  ? QStringLiteral("Round((") + NewColumnFormula + QStringLiteral("), ") +
                                        ScriptNumber(RoundHalfEven(LeadingNumber(NewColumnWidth))) + QLatin1Char(')')
                                  : NewColumnFormula;
        fill.ok = svExecSQL(c, QStringLiteral("Update ") + SqlName(table) + QStringLiteral(" Set ") + SqlName(newColumnName) +
                                   QStringLiteral(" = ") + value,
                            false);
      } else {
        fill.ok = true;  // an empty formula leaves the column empty
        filled = false;
      }
      break;
  }
  if (fillOut) *fillOut = fill;

  // No row got a value and some failed: nothing useful was written, so it is a failure like any
  // other (rows whose source is Null are no failures).
  const bool allFailed = filled && fill.ok && !fill.cancelled && fill.rowsFailed > 0 && fill.rowsWritten == 0;
  if (!fill.ok || allFailed) {
    QString text = allFailed ? GetMessageText(-1, QStringLiteral("No row of ")) + table +
                                   GetMessageText(-1, QStringLiteral(" gave a value for the new column ")) + newColumnName +
                                   GetMessageText(-1, QStringLiteral("; the column was not added."))
                             : LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')');
    if (group) {
      group->Rollback();
    } else {
      const QString drop = QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(newColumnName);
      if (!svExecSQL(c, drop, false))
        text += QStringLiteral("\n\n") + LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')');
    }
    ShowMessage(text, vbCritical);
    return false;
  }
  if (group && !group->Commit()) {
    ShowDataError();
    return false;
  }

  QString note = GetMessageText(726, QStringLiteral("Add Column ")) + newColumnName +
                 GetMessageText(836, QStringLiteral(" Type: ")) + NewColumnType +
                 GetMessageText(837, QStringLiteral(" Formula: ")) + NewColumnFormula;
  if (fill.cancelled)
    note += GetMessageText(-1, QStringLiteral(" (cancelled after ")) + QString::number(fill.rowsDone) +
            GetMessageText(-1, QStringLiteral(" rows)"));
  if (fill.rowsFailed > 0)
    note += QStringLiteral(" (") + QString::number(fill.rowsFailed) + GetMessageText(-1, QStringLiteral(" rows without a value)"));
  NoteTableChange(table, note);
  if (fill.rowsFailed > 0)
    ShowMessage(QString::number(fill.rowsFailed) + GetMessageText(-1, QStringLiteral(" of ")) + QString::number(fill.rowsDone) +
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

bool WriteFormulaFile(const QString& path, const CalculatedColumnDefinition& d) {
  const QString values[] = {d.name, d.kind, d.width, d.formula, d.column1, d.column2};
  QString text;
  for (int i = 0; i < 6; ++i) {
    const QString tag = QString::fromLatin1(kFileSections[i]);
    QString value = values[i];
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
  auto section = [&text](const QString& tag) {
    const qsizetype open = text.indexOf(QLatin1Char('<') + tag + QLatin1Char('>'), 0, Qt::CaseInsensitive);
    if (open < 0) return QString();
    const qsizetype bodyStart = text.indexOf(QLatin1Char('\n'), open);
    if (bodyStart < 0) return QString();
    const qsizetype close = text.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), bodyStart, Qt::CaseInsensitive);
    if (close < 0) return QString();
    return text.mid(bodyStart + 1, close - bodyStart - 1);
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

QString RecentFormulaEntry(const CalculatedColumnDefinition& d) {
  return QStringList{d.name + QLatin1Char('=') + d.formula, d.kind, d.widthLabel, d.width, d.column1, d.column2}.join(
      QLatin1Char('|'));
}

CalculatedColumnDefinition ParseRecentFormulaEntry(const QString& entry) {
  CalculatedColumnDefinition d;
  const QStringList fields = entry.split(QLatin1Char('|')).mid(0, 8);
  auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
  QString name, formula;
  SplitPair(field(0), QStringLiteral("="), name, formula);
  d.name = TrimText(name);
  d.formula = formula;
  d.kind = field(1);
  d.widthLabel = field(2);
  d.width = field(3);
  d.column1 = field(4);
  d.column2 = field(5);
  return d;
}

}  // namespace tl
