#include "analysis/common/AnalysisOutput.h"
#include "shared/DateOrder.h"
#include "shared/ScriptText.h"

#include "data/access/DataAccess.h"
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
  // Only now, with the result and its row in place, may an output step begin.
  if (bTable) {
    if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(build.Connection(), build.FinalName(), build.FinalName());
    return true;
  }
  // Kept in the workbook alone: the sheet takes the result's name, the table never does.
  if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(build.Connection(), build.WorkName(), build.FinalName());
  build.Discard();
  return true;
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
  tl::clsAuditTrail* trail = oAuditTrail.get();
  const auto record = [&] { return !trail || trail->RecordResultTable(final_, parent, parent2, description, p1, p2, p3); };
  const auto file = [this] {
    if (fileWhenKept && Hooks().keepTable) Hooks().keepTable(final_);
  };
  if (done_) {
    // Put in place already (Complete): the row follows at once, as it always did.
    file();
    if (trail) trail->RecordDerivedTable(final_, parent, parent2, description, p1, p2, p3);
    return true;
  }
  if (!svTableExists(conn_, work_)) return Missing();
  LastErrorNumber = 0;
  const bool together = trail && trail->WritesTo(conn_);

  if (together && ado::SqliteHandle(*conn_)) {
    // One transaction: the rename, the row and the filing land together or not at all. The
    // statements are short and not polled, so no event runs inside the transaction; a Cancel or
    // a signal that comes meanwhile is seen by the step after it.
    const ado::QuietStatements quiet;
    WriteTransaction tx(conn_);
    if (!tx.Began()) return Failed();
    if (!svRenameTable(conn_, work_, final_) || !record()) {
      {
        const LastErrorKept kept;
        tx.Rollback();
      }
      return Failed();
    }
    file();
    if (!tx.Commit()) return Failed();
    done_ = true;
    return true;
  }

  if (together && svIsMySqlServer(conn_) && conn_->TransactionLevel() == 0) {
    // The server commits a RENAME TABLE by itself, and it commits the open transaction first, in
    // the same statement: the row written in the transaction lands with the rename. A stop before
    // the RENAME reaches the server ends the session, which rolls the row back.
    if (!trail->PrepareRecord()) return Failed();
    WriteTransaction tx(conn_);
    if (!tx.Began()) return Failed();
    if (!record()) {
      {
        const LastErrorKept kept;
        tx.Rollback();
      }
      return Failed();
    }
    if (!svRenameTable(conn_, work_, final_)) {
      const ado::QuietStatements quiet;
      bool inPlace = false;
      {
        const LastErrorKept kept;
        // A rename said to have failed (a cancel that came as it ran) may have been done.
        inPlace = svTableExists(conn_, final_) && !svTableExists(conn_, work_);
        if (!inPlace) {
          tx.Rollback();
          // The RENAME committed the row before it failed: it goes again.
          trail->RemoveTable(final_);
        }
      }
      if (!inPlace) return Failed();
      LastErrorNumber = 0;
      LastErrorText.clear();
    }
    {
      // Nothing is left in the transaction: the RENAME committed it.
      const LastErrorKept kept;
      (void)tx.Commit();
    }
    done_ = true;
    file();
    return true;
  }

  // Elsewhere the row follows the rename at once.
  if (!svRenameTable(conn_, work_, final_)) return Failed();
  done_ = true;
  file();
  if (trail) trail->RecordDerivedTable(final_, parent, parent2, description, p1, p2, p3);
  return true;
}

void ResultTableBuild::Discard() {
  if (done_ || work_.isEmpty()) return;
  if (svTableExists(conn_, work_)) (void)svDropTable(conn_, work_, false);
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
