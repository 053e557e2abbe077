#include "analysis/common/AnalysisOutput.h"
#include "shared/DateOrder.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"

#include "data/access/BracketName.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/Variant.h"
#include "shared/VbFormat.h"

#include <QLocale>

#include <algorithm>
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
    // a dropped result left the trail; the row of a table of that name (another session's result)
    // stays.
    if (oAuditTrail && !svTableExists(build.Connection(), build.FinalName())) oAuditTrail->RemoveTable(build.FinalName());
  }
  return copied;
}

QString ResultKeptOnCancel(const ResultTableBuild& build, const QString& what, bool bXLS, bool bTable,
                           const QString& cancelled) {
  QString words = cancelled.isEmpty() ? GetMessageText(544, QStringLiteral("Operation Cancelled")) : cancelled;
  if (bTable) {
    words += QStringLiteral(". ") + GetMessageText(-1, QStringLiteral("The %1 %2 was kept")).arg(what, build.FinalName()) +
             (bXLS ? GetMessageText(-1, QStringLiteral("; the workbook was not written.")) : QStringLiteral("."));
  }
  LastErrorNumber = ado::err::kCancelled;
  LastErrorText = words;
  return words;
}

namespace {
// The next name after `name` that no table has: "Sales" -> "Sales(1)", "Sales(1)" -> "Sales(2)",
// the name as given otherwise (blanks, dots and all), shortened before the number to the
// back-end's limit.
QString NextFreeResultName(const std::shared_ptr<ado::Connection>& conn, const QString& name) {
  QString base = name;
  if (base.size() >= 2 && base.endsWith(QLatin1Char(')'))) {
    const qsizetype open = base.lastIndexOf(QLatin1Char('('), base.size() - 2);
    bool digits = open >= 0;
    for (qsizetype i = open + 1; digits && i < base.size() - 1; ++i) digits = base.at(i).isDigit();
    if (digits && open > 0) base.truncate(open);
  }
  const std::shared_ptr<clsDBInterface> backEnd = clsDBIConnections::o(conn);
  const int maxLength = backEnd ? backEnd->MaxTableNameLength() : 64;
  for (long long n = 1;; ++n) {
    const QString suffix = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    const QString candidate = base.left(std::max<qsizetype>(1, maxLength - suffix.size())) + suffix;
    if (!svTableExists(conn, candidate)) return candidate;
  }
}
}  // namespace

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
    // The server commits a RENAME TABLE by itself (and any open transaction before it runs): each
    // row is written pending first, keyed by its work name, then the renames, then the rows made
    // final (see the top of AnalysisOutput.h).
    if (!trail->PrepareRecord()) return failAll();
    const auto dropPending = [&] {
      const LastErrorKept kept;
      for (const auto& [build, l] : results) (void)trail->DropPendingResult(build->work_);
    };
    const auto recordPending = [&](ResultTableBuild& build, const Lineage& l) {
      return trail->RecordPendingResult(build.work_, build.final_, l.parent, l.parent2, l.description, l.p1, l.p2, l.p3);
    };
    for (const auto& [build, l] : results)
      if (!recordPending(*build, l)) {
        dropPending();
        return failAll();
      }
    for (int attempt = 0;; ++attempt) {
      QStringList pairs;
      for (const auto& [build, l] : results)
        pairs << svBracketName(build->work_) + QStringLiteral(" TO ") + svBracketName(build->final_);
      if (svExecSQL(conn, QStringLiteral("RENAME TABLE ") + pairs.join(QStringLiteral(", ")), false)) break;
      const ado::QuietStatements quiet;
      bool inPlace = false;
      bool moved = false;
      {
        const LastErrorKept kept;
        // A rename said to have failed (a cancel that came as it ran) may have been done: the
        // statement renames all or none.
        const ResultTableBuild& first = *results.front().first;
        inPlace = svTableExists(conn, first.final_) && !svTableExists(conn, first.work_);
        // Another session took a name meanwhile (the names were free when the command chose
        // them): the result moves to the next free name after it, its pending row first.
        for (const auto& [build, l] : results) {
          if (inPlace || attempt >= 8 || !svTableExists(conn, build->final_)) continue;
          build->final_ = NextFreeResultName(conn, build->final_);
          if (!trail->DropPendingResult(build->work_) || !recordPending(*build, l)) {
            moved = false;
            break;
          }
          moved = true;
        }
      }
      if (inPlace) {
        LastErrorNumber = 0;
        LastErrorText.clear();
        break;
      }
      if (!moved) {
        dropPending();
        return failAll();
      }
    }
    {
      // The rows made final together. Should this fail (the connection lost), they stay pending
      // and the next opening makes them final, the tables being under their names.
      const ado::QuietStatements quiet;
      const LastErrorKept kept;
      WriteTransaction tx(conn);
      bool ok = tx.Began();
      for (const auto& [build, l] : results) ok = ok && trail->MakeResultFinal(build->work_, build->final_);
      if (!ok || !tx.Commit())
        WriteTraceLog(QStringLiteral("CompleteRecorded: the audit rows stay pending: ") + LastErrorText);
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
                    const QString& description, bool bXLS, QString* made) {
  const AnalysisOutputHooks& hooks = Hooks();
  tl::clsAuditTrail* trail = oAuditTrail.get();
  const bool together = conn && trail && trail->WritesTo(conn);
  LastErrorNumber = 0;
  QString view = name;
  if (together && svIsMySqlServer(conn) && conn->TransactionLevel() == 0) {
    // Its CREATE VIEW commits by itself: made under a work name, then put in place with its row
    // as a result table is.
    ResultTableBuild build(conn, name);
    if (!svExecCmdWE(conn, statement(build.WorkName()))) return false;
    if (!build.CompleteRecorded(parent, QString(), description)) return false;
    view = build.FinalName();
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
  if (made) *made = view;
  if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(conn, view, view);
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
