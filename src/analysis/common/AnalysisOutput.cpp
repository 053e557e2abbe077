#include "analysis/common/AnalysisOutput.h"
#include "shared/DateOrder.h"
#include "shared/ScriptText.h"

#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "data/access/DataAccess.h"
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
  if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(conn, table);
  if (!bTable) {
    svDropTable(conn, table, true);
    return;
  }
  if (hooks.keepTable) hooks.keepTable(table);
  if (oAuditTrail) oAuditTrail->RecordDerivedTable(table, parent, parent2, description, p1, p2, p3);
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

bool ResultTableBuild::Complete() {
  if (done_) return true;
  if (!svTableExists(conn_, work_)) {
    if (LastErrorNumber == 0) {
      LastErrorNumber = ado::err::kUnspecified;
      LastErrorText = QStringLiteral("The result table ") + final_ + QStringLiteral(" was not made.");
    }
    return false;
  }
  if (!svRenameTable(conn_, work_, final_)) {
    const LastErrorKept kept;
    Discard();
    return false;
  }
  done_ = true;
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
