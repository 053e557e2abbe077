#include "analysis/common/AnalysisOutput.h"
#include "shared/DateOrder.h"
#include "shared/AppGlobals.h"
#include "shared/ScriptText.h"

#include "data/access/BracketName.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/Variant.h"
#include "shared/VbFormat.h"

#include <QLocale>

#include <cmath>

namespace tl {

namespace {
AnalysisOutputHooks& Hooks() {
  static AnalysisOutputHooks hooks;
  return hooks;
}
}  // namespace

AnalysisOutputHooks SetAnalysisOutputHooks(AnalysisOutputHooks hooks) {
  AnalysisOutputHooks previous = std::move(Hooks());
  Hooks() = std::move(hooks);
  return previous;
}

const AnalysisOutputHooks& GetAnalysisOutputHooks() { return Hooks(); }

void FinishResultTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& parent,
                       const QString& description, bool bXLS, bool bTable) {
  FinishResultTable(conn, table, parent, QString(), description, bXLS, bTable);
}

void FinishResultTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& parent,
                       const QString& parent2, const QString& description, bool bXLS, bool bTable, const Variant& p1,
                       const Variant& p2, const Variant& p3) {
  const AnalysisOutputHooks& hooks = Hooks();
  if (!bTable) {
    // Out of the result's name before the copy begins: a stop during the copy then leaves a work
    // table, which the next opening drops, and no table that looks kept. (A view keeps its name.)
    QString source = table;
    if (!svIsView(conn, table)) {
      const QString work = svWorkTableName(conn, table);
      const LastErrorKept kept;
      if (svRenameTable(conn, table, work)) source = work;
    }
    if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(conn, source, table);
    svDropTable(conn, source, false);
    if (oAuditTrail) oAuditTrail->RemoveTable(table);
    return;
  }
  if (hooks.keepTable) hooks.keepTable(table);
  if (oAuditTrail) oAuditTrail->RecordDerivedTable(table, parent, parent2, description, p1, p2, p3);
  if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(conn, table, table);
}

bool FinishResultTable(ResultTableBuild& build, const QString& parent, const QString& description, bool bXLS, bool bTable) {
  return FinishResultTable(build, parent, QString(), description, bXLS, bTable);
}

bool FinishResultTable(ResultTableBuild& build, const QString& parent, const QString& parent2, const QString& description,
                       bool bXLS, bool bTable, const Variant& p1, const Variant& p2, const Variant& p3) {
  return PutResultInPlace(build, bTable, parent, parent2, description, p1, p2, p3) && WriteResultOutputs(build, bXLS, bTable);
}

bool PutResultInPlace(ResultTableBuild& build, bool bTable, const QString& parent, const QString& parent2,
                      const QString& description, const Variant& p1, const Variant& p2, const Variant& p3) {
  if (bTable) return build.CompleteRecorded(parent, parent2, description, p1, p2, p3);
  if (build.WorkTableExists()) return true;
  if (LastErrorNumber == 0) {
    LastErrorNumber = ado::err::kUnspecified;
    LastErrorText = QStringLiteral("The result table ") + build.FinalName() + QStringLiteral(" was not made.");
  }
  return false;
}

bool WriteResultOutputs(ResultTableBuild& build, bool bXLS, bool bTable) {
  const AnalysisOutputHooks& hooks = Hooks();
  // The copy's hook says its own failure and leaves it as the last error.
  bool copied = true;
  const auto copy = [&](const QString& table) {
    if (!bXLS || !hooks.copyToWorkbook) return;
    LastErrorNumber = 0;
    LastErrorText.clear();
    hooks.copyToWorkbook(build.Connection(), table, build.FinalName());
    copied = LastErrorNumber == 0;
  };
  // Only now, with the result and its row in place, may an output step begin.
  if (bTable) {
    copy(build.FinalName());
    return copied;
  }
  // Kept in the workbook alone: the sheet takes the result's name, the table never does.
  copy(build.WorkName());
  {
    const LastErrorKept kept;
    build.Discard();
    // A row the name had before (a table of that name dropped outside the program) goes, as when
    // a dropped result left the trail.
    if (oAuditTrail) oAuditTrail->RemoveTable(build.FinalName());
  }
  return copied;
}

QString ResultKeptOnCancel(const ResultTableBuild& build, const QString& what, bool bXLS, bool bTable) {
  QString words = GetMessageText(544, QStringLiteral("Operation Cancelled"));
  if (bTable) {
    words += QStringLiteral(". ") + GetMessageText(-1, QStringLiteral("The %1 %2 was kept")).arg(what, build.FinalName()) +
             (bXLS ? GetMessageText(-1, QStringLiteral("; the workbook was not written.")) : QStringLiteral("."));
  }
  LastErrorNumber = ado::err::kCancelled;
  LastErrorText = words;
  return words;
}

ResultTableBuild::ResultTableBuild(std::shared_ptr<ado::Connection> conn, QString finalName)
    : conn_(std::move(conn)), final_(std::move(finalName)) {
  work_ = svWorkTableName(conn_, final_);
}

ResultTableBuild::~ResultTableBuild() {
  if (done_) return;
  // A failure's last error stays what the caller reports.
  const LastErrorKept kept;
  Discard();
}

bool ResultTableBuild::WorkTableExists() const { return !done_ && !work_.isEmpty() && svTableExists(conn_, work_); }

bool ResultTableBuild::Missing() {
  if (LastErrorNumber == 0) {
    LastErrorNumber = ado::err::kUnspecified;
    LastErrorText = QStringLiteral("The result table ") + final_ + QStringLiteral(" was not made.");
  }
  return false;
}

bool ResultTableBuild::Failed() {
  if (LastErrorNumber == 0) {
    LastErrorNumber = ado::err::kUnspecified;
    LastErrorText = QStringLiteral("The result table ") + final_ + QStringLiteral(" could not be put in place.");
  }
  const LastErrorKept kept;
  Discard();
  return false;
}

bool ResultTableBuild::Complete() {
  if (done_) return true;
  if (!svTableExists(conn_, work_)) return Missing();
  if (!svRenameTable(conn_, work_, final_)) return Failed();
  done_ = true;
  return true;
}

bool ResultTableBuild::CompleteRecorded(const QString& parent, const QString& parent2, const QString& description,
                                        const Variant& p1, const Variant& p2, const Variant& p3) {
  return CompleteRecorded({{this, Lineage{parent, parent2, description, p1, p2, p3}}});
}

bool ResultTableBuild::CompleteRecorded(const std::vector<std::pair<ResultTableBuild*, Lineage>>& results) {
  if (results.empty()) return true;
  tl::clsAuditTrail* trail = oAuditTrail.get();
  const std::shared_ptr<ado::Connection> conn = results.front().first->conn_;
  const auto recordAll = [&] {
    for (const auto& [build, l] : results)
      if (trail && !trail->RecordResultTable(build->final_, l.parent, l.parent2, l.description, l.p1, l.p2, l.p3))
        return false;
    return true;
  };
  const auto fileAll = [&] {
    for (const auto& [build, l] : results) build->File();
  };
  const auto failAll = [&] {
    if (LastErrorNumber == 0) {
      LastErrorNumber = ado::err::kUnspecified;
      LastErrorText = QStringLiteral("The result table ") + results.front().first->final_ +
                      QStringLiteral(" could not be put in place.");
    }
    const LastErrorKept kept;
    for (const auto& [build, l] : results) build->Discard();
    return false;
  };
  const auto renameAll = [&] {
    for (const auto& [build, l] : results)
      if (!build->done_ && !svRenameTable(conn, build->work_, build->final_)) return false;
    return true;
  };
  const auto markDone = [&] {
    for (const auto& [build, l] : results) build->done_ = true;
  };
  bool anyDone = false;
  for (const auto& [build, l] : results) {
    anyDone = anyDone || build->done_;
    if (!build->done_ && !svTableExists(conn, build->work_)) {
      (void)build->Missing();
      return failAll();
    }
  }
  LastErrorNumber = 0;
  const bool together = trail && trail->WritesTo(conn) && !anyDone;

  if (together && ado::SqliteHandle(*conn)) {
    // One transaction: the renames, the rows and the filing land together or not at all. The
    // statements are short and not polled, so no event runs inside the transaction; a Cancel or
    // a signal that comes meanwhile is seen by the step after it.
    const ado::QuietStatements quiet;
    WriteTransaction tx(conn);
    if (!tx.Began()) return failAll();
    if (!renameAll() || !recordAll()) {
      {
        const LastErrorKept kept;
        tx.Rollback();
      }
      return failAll();
    }
    fileAll();
    if (!tx.Commit()) return failAll();
    markDone();
    return true;
  }

  if (together && svIsMySqlServer(conn) && conn->TransactionLevel() == 0) {
    // The server commits a RENAME TABLE by itself, and it commits the open transaction first, in
    // the same statement: the rows written in the transaction land with the renames (one
    // statement for all of them). A stop before the RENAME reaches the server ends the session,
    // which rolls the rows back.
    if (!trail->PrepareRecord()) return failAll();
    WriteTransaction tx(conn);
    if (!tx.Began()) return failAll();
    if (!recordAll()) {
      {
        const LastErrorKept kept;
        tx.Rollback();
      }
      return failAll();
    }
    QStringList pairs;
    for (const auto& [build, l] : results)
      pairs << svBracketName(build->work_) + QStringLiteral(" TO ") + svBracketName(build->final_);
    if (!svExecSQL(conn, QStringLiteral("RENAME TABLE ") + pairs.join(QStringLiteral(", ")), false)) {
      const ado::QuietStatements quiet;
      bool inPlace = false;
      {
        const LastErrorKept kept;
        // A rename said to have failed (a cancel that came as it ran) may have been done: the
        // statement renames all or none.
        const ResultTableBuild& first = *results.front().first;
        inPlace = svTableExists(conn, first.final_) && !svTableExists(conn, first.work_);
        if (!inPlace) {
          tx.Rollback();
          // The RENAME committed the rows before it failed: they go again.
          for (const auto& [build, l] : results) trail->RemoveTable(build->final_);
        }
      }
      if (!inPlace) return failAll();
      LastErrorNumber = 0;
      LastErrorText.clear();
    }
    {
      // Nothing is left in the transaction: the RENAME committed it.
      const LastErrorKept kept;
      (void)tx.Commit();
    }
    markDone();
    fileAll();
    return true;
  }

  // Elsewhere the rows follow the renames at once.
  if (!renameAll()) {
    // Those renamed already stay results; the rest go.
    const LastErrorKept kept;
    for (const auto& [build, l] : results)
      if (!svTableExists(conn, build->work_) && svTableExists(conn, build->final_)) build->done_ = true;
    for (const auto& [build, l] : results)
      if (build->done_) {
        build->File();
        if (trail) trail->RecordDerivedTable(build->final_, l.parent, l.parent2, l.description, l.p1, l.p2, l.p3);
      }
    return failAll();
  }
  markDone();
  fileAll();
  if (trail)
    for (const auto& [build, l] : results)
      trail->RecordDerivedTable(build->final_, l.parent, l.parent2, l.description, l.p1, l.p2, l.p3);
  return true;
}

void ResultTableBuild::File() {
  if (!fileWhenKept) return;
  if (fileAs)
    fileAs(final_);
  else if (Hooks().keepTable)
    Hooks().keepTable(final_);
}

void ResultTableBuild::Discard() {
  if (done_ || work_.isEmpty()) return;
  if (!svTableExists(conn_, work_)) return;
  // A saved query's work view (MakeResultView) is dropped as a view.
  if (svIsView(conn_, work_))
    (void)svExecSQL(conn_, QStringLiteral("Drop View ") + SqlName(work_), false);
  else
    (void)svDropTable(conn_, work_, false);
}

QString DuplicateTableRecorded(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                               const std::function<void(const QString& copy)>& file) {
  LastErrorNumber = 0;
  ResultTableBuild build(conn, svUniqueTableName(conn, QString(), table));
  svSelectInto(conn, table, build.WorkName());
  if (LastErrorNumber != 0) return QString();
  build.fileWhenKept = static_cast<bool>(file);
  build.fileAs = file;
  if (!build.CompleteRecorded(table, QString(), GetMessageText(857, QStringLiteral("Duplicate of ")) + table)) return QString();
  return build.FinalName();
}

bool MakeResultView(const std::shared_ptr<ado::Connection>& conn, const QString& name,
                    const std::function<QString(const QString& name)>& statement, const QString& parent,
                    const QString& description, bool bXLS) {
  const AnalysisOutputHooks& hooks = Hooks();
  tl::clsAuditTrail* trail = oAuditTrail.get();
  const bool together = conn && trail && trail->WritesTo(conn);
  LastErrorNumber = 0;
  if (together && svIsMySqlServer(conn) && conn->TransactionLevel() == 0) {
    // Its CREATE VIEW commits by itself: made under a work name, then put in place with its row
    // by the RENAME TABLE that puts a result table in place.
    ResultTableBuild build(conn, name);
    if (!svExecCmdWE(conn, statement(build.WorkName()))) return false;
    if (!build.CompleteRecorded(parent, QString(), description)) return false;
  } else if (together && ado::SqliteHandle(*conn)) {
    // The view, its row and its filing in one transaction (a short statement, not polled).
    const ado::QuietStatements quiet;
    WriteTransaction tx(conn);
    if (!tx.Began()) return false;
    if (!svExecSQL(conn, statement(name), false) || !trail->RecordResultTable(name, parent, QString(), description)) {
      const LastErrorKept kept;
      tx.Rollback();
      return false;
    }
    if (hooks.keepTable) hooks.keepTable(name);
    if (!tx.Commit()) return false;
  } else {
    if (!svExecCmdWE(conn, statement(name))) return false;
    if (hooks.keepTable) hooks.keepTable(name);
    if (trail) trail->RecordDerivedTable(name, parent, QString(), description);
  }
  if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(conn, name, name);
  return true;
}

void NoteTableChange(const QString& table, const QString& text) {
  if (Hooks().noteChange) Hooks().noteChange(table, text);
}

QString AuditDateText(double oleDate) { return UserDateText(oleDate); }

QString SqlDoubleLiteral(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0.0");
  QString text = QString::number(value, 'g', 15);
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

QString SqlName(const QString& name) {
  QString inner = name;
  inner.replace(QLatin1Char(']'), QStringLiteral("]]"));
  return QLatin1Char('[') + inner + QLatin1Char(']');
}

QString ScriptCriteriaText(const QString& criteria) {
  QString text = criteria;
  text.replace(QLatin1Char('"'), QLatin1Char('\''));
  return text;
}

QString ScriptNameArray(const QStringList& names) {
  QStringList items{QStringLiteral("\"\"")};
  for (const QString& name : names) items << ScriptStringLiteral(name);
  return QStringLiteral("Array(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString ScriptFlag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

QString ScriptNumber(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  if (value == 0) return QStringLiteral("0");  // no "-0"
  // Plain decimals ("100000", not "1e+05"): the lines are read by people as well as replayed.
  return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString ScriptCriteriaLiteral(const QString& criteria) { return ScriptStringLiteral(ScriptCriteriaText(criteria)); }

QStringList CheckedScriptCall(const QString& member, const QString& table, const QStringList& arguments) {
  QStringList lines{QStringLiteral("If Not tlm.") + member + QLatin1Char('(') + ScriptStringLiteral(table) +
                    (arguments.isEmpty() ? QStringLiteral(") Then") : QStringLiteral(", _"))};
  for (int i = 0; i < arguments.size(); ++i)
    lines << QLatin1Char('\t') + arguments[i] + (i + 1 < arguments.size() ? QStringLiteral(", _") : QStringLiteral(") Then"));
  lines << QStringLiteral("\tEndScript") << QStringLiteral("End If");
  return lines;
}

}  // namespace tl
