#include "analysis/reshape/SplitTable.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/reshape/SplitSupport.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteJournal.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/VbFormat.h"

#include <QScopeGuard>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace tl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The rows of the grouping statement, read to the end and closed: the groups are few next to
// the rows, and no reading cursor stays open while the statements per group write.
struct Groups {
  bool ok = false;
  std::vector<std::vector<Variant>> rows;
};

Groups ReadGroups(const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
  Groups groups;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, sql, QStringLiteral("ReadOnly"));
  if (!svCheckRecordset(rs, true)) return groups;
  const int fields = rs->FieldCount();
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    std::vector<Variant> row(static_cast<size_t>(fields));
    for (int f = 0; f < fields; ++f) (void)rs->GetValue(f, row[static_cast<size_t>(f)]);
    groups.rows.push_back(std::move(row));
  }
  svCloseRS(rs);
  groups.ok = true;
  return groups;
}

// A failed group: the last error and "Continue?"; true when the user answers Yes.
bool AskContinue() {
  const QString prompt = LastErrorText + QStringLiteral("\n\n") + GetMessageText(817, QStringLiteral("Continue?"));
  return CurrentMessageSink().Show(prompt, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm"))) == vbYes;
}

int Percent(size_t i, size_t n) {
  return n == 0 ? 0 : static_cast<int>(RoundHalfEven(100.0 * static_cast<double>(i) / static_cast<double>(n)));
}

// "<table>Split" and the number with at least three digits.
QString SplitName(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& number) {
  return svUniqueTableName(conn, QString(), table + QStringLiteral("Split") + number);
}

// The tables of one split, each made under a work name. They appear under their own names and
// are recorded only once the last one is made (or the user stopped the split), so that a split
// cut short leaves no tables that read as a whole split. The splits make them one after another
// under one LargeResultsRun (the database leaves its log once for all of them, not twice a
// table); the renames and records that follow are small writes, made under the log again.
class SplitResults {
 public:
  SplitResults(std::shared_ptr<ado::Connection> conn, QString source) : conn_(std::move(conn)), source_(std::move(source)) {}

  // A new part named finalName; answers the name to make it under.
  const QString& Add(const QString& finalName) {
    parts_.push_back({std::make_unique<ResultTableBuild>(conn_, finalName), QString(), false});
    return parts_.back().build->WorkName();
  }
  // The part added last was made, with this audit description.
  void Made(const QString& description) {
    parts_.back().description = description;
    parts_.back().made = true;
  }
  // The parts marked made are gone again (their transaction was rolled back).
  void Lost() {
    for (Part& part : parts_) part.made = false;
  }
  // Puts the made parts in place, each with its audit row in one step, then copies them when
  // asked (and drops the work tables of parts only the workbook keeps).
  // All of them in one step: a split stopped at any moment leaves every part named and recorded
  // or none.
  void Finish(bool bXLS, bool bTable) {
    std::vector<std::pair<ResultTableBuild*, ResultTableBuild::Lineage>> made;
    for (Part& part : parts_)
      if (part.made) made.push_back({part.build.get(), ResultTableBuild::Lineage{source_, QString(), part.description, {}, {}, {}}});
    if (made.empty()) return;
    if (bTable && !ResultTableBuild::CompleteRecorded(made)) {
      ShowLastErrorMessage();
      return;
    }
    for (const auto& part : made) (void)WriteResultOutputs(*part.first, bXLS, bTable);
  }

 private:
  struct Part {
    std::unique_ptr<ResultTableBuild> build;
    QString description;
    bool made = false;
  };
  std::shared_ptr<ado::Connection> conn_;
  QString source_;
  std::vector<Part> parts_;
};

// The statements of a split that holds the rollback journal (LargeResultsRun) in one
// transaction: the commit, and the syncs of the journal and the file that come with it, once for
// the whole split instead of twice a table. A split that stops between groups keeps the tables
// made so far (they commit); one that stops inside a statement (Cancel during it, a failure that
// ends the transaction) keeps none of them, as after a kill.
class SplitTransaction {
 public:
  SplitTransaction(const std::shared_ptr<ado::Connection>& conn, const ado::LargeResultsRun& run)
      : conn_(conn), open_(run.Holding() && conn->TransactionLevel() == 0 && conn->BeginTrans().ok()) {}
  ~SplitTransaction() {
    if (open_ && conn_->TransactionLevel() > 0) (void)conn_->RollbackTrans();
  }
  SplitTransaction(const SplitTransaction&) = delete;
  SplitTransaction& operator=(const SplitTransaction&) = delete;

  // False when the transaction the statements ran in is gone: the parts made in it went with it.
  bool Intact() const { return !open_ || conn_->TransactionLevel() > 0; }
  // Commits the parts made; false when they are gone (the last error tells why).
  bool Commit() {
    if (!open_) return true;
    open_ = false;
    if (conn_->TransactionLevel() == 0) return false;
    if (const ado::AdoError e = conn_->CommitTrans()) {
      (void)conn_->RollbackTrans();
      LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
      LastErrorText = e.description;
      return false;
    }
    return true;
  }

 private:
  std::shared_ptr<ado::Connection> conn_;
  bool open_;
};

// Commits the split's transaction; when its parts are gone they are not put in place, and a
// commit that failed is shown.
void EndSplitTransaction(SplitTransaction& transaction, SplitResults& parts) {
  const bool intact = transaction.Intact();
  if (transaction.Commit()) return;
  parts.Lost();
  if (intact) ShowMessage(LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')'), vbCritical);
}

}  // namespace

bool SplitTableByGroup(const QString& TableName, const std::vector<Variant>& KeyFieldList, bool bXLS, bool bTable,
                       const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  if (const ado::AdoError e = tbl.SetKeysFromArray(KeyFieldList)) {
    ShowMessage(e.description, vbCritical);
    return false;
  }
  if (tbl.nKeys == 0) {
    ShowMessage(GetMessageText(721, QStringLiteral("You must select at least one column to group by")), vbCritical);
    return false;
  }
  const QString table = tbl.TableName;
  QStringList keys, classes;
  for (int k = 1; k <= tbl.nKeys; ++k) {
    const QString name = tbl.KeyNames[static_cast<size_t>(k)].ToString();
    keys << SqlName(name);
    classes << tbl.ColumnType(Variant(name));
  }
  const QString keyList = keys.join(QLatin1Char(','));
  // The groups in the order of their keys. The distinct keys come first and only they are
  // sorted: sorting every row to group them took three times as long when the groups are few.
  const QString sql = QStringLiteral("Select ") + keyList + QStringLiteral(" From (Select Distinct ") + keyList +
                      QStringLiteral(" From ") + SqlName(table) + QStringLiteral(") As tlGroups Order By ") + keyList;
  const QString splitting = GetMessageText(725, QStringLiteral("Splitting ")) + table;
  const QString title = splitting + QStringLiteral(" By Group");

  ShowStatus(title, QString(), Variant(), 0);
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  WriteTraceLog(QStringLiteral("frmSplitByGroup SQL: ") + kCrLf + sql);
  const Groups groups = ReadGroups(tbl.oConn, sql);
  if (!groups.ok) return false;
  const size_t n = groups.rows.size();

  if (ScriptRunDepth == 0) {
    HideStatus(QString(), false);
    const QString prompt = GetMessageText(989, QStringLiteral("This will produce ")) + QString::number(n) +
                           GetMessageText(990, QStringLiteral(" tables. Would you like to continue?"));
    if (CurrentMessageSink().Show(prompt, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm"))) != vbYes)
      return false;
    ShowStatus(title, QString(), Variant(), 0);
  }

  SplitResults parts(tbl.oConn, table);
  std::optional<ado::LargeResultsRun> run(std::in_place, tbl.oConn);
  std::optional<SplitTransaction> transaction(std::in_place, tbl.oConn, *run);
  for (size_t i = 1; i <= n && !StatusCancelled(); ++i) {
    SetStatus(std::nullopt,
              splitting + GetMessageText(991, QStringLiteral(". Group ")) + QString::number(i) +
                  GetMessageText(992, QStringLiteral(" of ")) + QString::number(n),
              Variant(), Percent(i, n));
    const std::vector<Variant>& row = groups.rows[i - 1];
    QStringList terms;
    for (int k = 0; k < keys.size(); ++k)
      terms << SqlEqualsOrIsNull(keys[k], row[static_cast<size_t>(k)], classes[k]);
    const QString condition = QStringLiteral("Where ") + kCrLf + terms.join(QStringLiteral(" And") + kCrLf) + kCrLf;
    const QString& name = parts.Add(SplitName(tbl.oConn, table, Format(Variant(static_cast<int>(i)), QStringLiteral("00#"))));
    const QString statement = QStringLiteral("Select * Into ") + SqlName(name) + QStringLiteral(" from ") +
                              SqlName(table) + QLatin1Char(' ') + condition;
    WriteTraceLog(QStringLiteral("frmSplitByGroup.SplitGroup SQL: ") + kCrLf + statement);
    if (!svExecCmdWE(tbl.oConn, statement)) {
      if (!transaction->Intact() || !AskContinue()) break;
      continue;
    }
    parts.Made(GetMessageText(993, QStringLiteral("%1 Split By Group ")) + condition);
  }
  EndSplitTransaction(*transaction, parts);
  transaction.reset();
  run.reset();
  parts.Finish(bXLS, bTable);
  return true;
}

bool SplitTableByDate(const QString& TableName, const QString& ColumnName, const QString& SplitOption, bool bXLS,
                      bool bTable, const std::shared_ptr<ado::Connection>& conn) {
  struct Option {
    const char* option;
    const char* function;
    const char* alias;
    int labelId;
    const char* label;
  };
  static constexpr Option kOptions[] = {{"Year", "Year", "YY", 994, "By Year"},
                                        {"Month", "Month", "MM", 995, "By Month"},
                                        {"Day", "Day", "DD", 996, "By Day"},
                                        {"DOW", "WeekDay", "WD", 997, "By Weekday"}};
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  const Option* option = nullptr;
  for (const Option& o : kOptions)
    if (SplitOption == QLatin1String(o.option)) option = &o;
  if (!option) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Unknown split option: ")) + SplitOption +
                    QStringLiteral(" (Year, Month, Day or DOW)"),
                vbCritical);
    return false;
  }
  const QString table = tbl.TableName;
  const QString part = QString::fromLatin1(option->function) + QLatin1Char('(') + SqlName(ColumnName) + QLatin1Char(')');
  const QString sql = QStringLiteral("Select ") + part + QStringLiteral(" as ") + QString::fromLatin1(option->alias) +
                      QStringLiteral(" From ") + SqlName(table) + QStringLiteral(" Group By ") + part;
  const QString label = GetMessageText(option->labelId, QString::fromLatin1(option->label));
  const QString splitting = GetMessageText(725, QStringLiteral("Splitting ")) + table + QLatin1Char(' ') + label;

  ShowStatus(splitting, GetMessageText(998, QStringLiteral("Analyzing dates...")), Variant(), 10);
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  WriteTraceLog(QStringLiteral("frmSplitByDate SQL: ") + kCrLf + sql);
  const Groups groups = ReadGroups(tbl.oConn, sql);
  if (!groups.ok) return false;
  const size_t n = groups.rows.size();

  SplitResults parts(tbl.oConn, table);
  std::optional<ado::LargeResultsRun> run(std::in_place, tbl.oConn);
  std::optional<SplitTransaction> transaction(std::in_place, tbl.oConn, *run);
  for (size_t i = 1; i <= n && !StatusCancelled(); ++i) {
    const Variant& v = groups.rows[i - 1].front();
    const bool null = v.IsNull() || v.IsEmpty();
    const QString shown = null ? QStringLiteral("Null") : SqlValueLiteral(v, QStringLiteral("N"));
    SetStatus(std::nullopt, splitting + QStringLiteral(" (") + shown + QLatin1Char(')'), Variant(), Percent(i, n));
    const QString condition = QStringLiteral("Where ") + SqlEqualsOrIsNull(part, v, QStringLiteral("N"));
    const QString& name = parts.Add(
        SplitName(tbl.oConn, table, null ? QStringLiteral("Null") : Format(Variant(std::llround(v.ToDouble())), QStringLiteral("00#"))));
    const QString statement =
        QStringLiteral("Select * Into ") + SqlName(name) + QStringLiteral(" from ") + SqlName(table) + QLatin1Char(' ') + condition;
    WriteTraceLog(QStringLiteral("frmSplitByDate.SplitDate SQL: ") + kCrLf + statement);
    if (!svExecCmdWE(tbl.oConn, statement)) {
      if (!transaction->Intact() || !AskContinue()) break;
      continue;
    }
    parts.Made(GetMessageText(999, QStringLiteral("%1 Split ")) + label + QLatin1Char(' ') + condition);
  }
  EndSplitTransaction(*transaction, parts);
  transaction.reset();
  run.reset();
  parts.Finish(bXLS, bTable);
  return true;
}

QStringList SplitByGroupScriptLines(const QString& table, const QStringList& keys, bool bXLS, bool bTable) {
  return CheckedScriptCall(QStringLiteral("SplitByGroup"), table,
                         {ScriptNameArray(keys), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

QStringList SplitByDateScriptLines(const QString& table, const QString& column, const QString& option, bool bXLS,
                                   bool bTable) {
  return CheckedScriptCall(QStringLiteral("SplitByDate"), table,
                         {ScriptStringLiteral(column), ScriptStringLiteral(option), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

}  // namespace tl
