#pragma once
// What the analyses' tests record of a command's ending: the tables recorded in and removed from
// the audit trail, and the output hooks' calls (copies to a workbook, kept tables, notes of
// tables changed in place).
#include "analysis/common/AnalysisOutput.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <QStringList>

#include <functional>

namespace tltest {

class RecordingDerivations : public tl::clsAuditTrail {
 public:
  QStringList removed;
  QStringList recorded;  // "table|parent|template"
  void RemoveTable(const QString& Table) override { removed << Table; }
  void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString&, const QString& Template,
                          const tl::Variant&, const tl::Variant&, const tl::Variant&) override {
    recorded << newTable + QLatin1Char('|') + parent1 + QLatin1Char('|') + Template;
  }
};

// The rows of rs from where it stands to its end, each row's values joined by "|".
inline QStringList RowTexts(const std::shared_ptr<tl::ado::Recordset>& rs) {
  QStringList out;
  for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
    QStringList values;
    for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
    out << values.join(QLatin1Char('|'));
  }
  return out;
}

// The user clicking Cancel while one statement of a command runs: the click arrives during the
// statement's n-th poll and raises the status window's cancel flag there. The previous poll comes
// back at the end of the scope.
class CancelAtStatementPoll {
 public:
  CancelAtStatementPoll(tl::StatusSink& status, int n)
      : previous_(tl::ado::SetStatementPoll([this, &status, n] {
          if (++polls_ == n) status.bCancel = true;
          return tl::ado::StatusWindowPoll();
        })) {}
  ~CancelAtStatementPoll() { tl::ado::SetStatementPoll(previous_); }
  CancelAtStatementPoll(const CancelAtStatementPoll&) = delete;
  CancelAtStatementPoll& operator=(const CancelAtStatementPoll&) = delete;
  int Polls() const { return polls_; }

 private:
  int polls_ = 0;
  tl::ado::StatementPollFn previous_;
};

// The prompts of the messages shown so far.
inline QStringList Prompts(const tl::RecordingMessageSink& sink) {
  QStringList out;
  for (const auto& c : sink.calls) out << c.prompt;
  return out;
}

// Installs the recording audit trail and hooks at Install and puts the previous ones back at
// Uninstall. A copy is recorded as "<table>:1" when the table exists on conn() at that moment.
struct AnalysisOutputRecorder {
  std::shared_ptr<RecordingDerivations> audit = std::make_shared<RecordingDerivations>();
  QStringList copied, kept, notes;
  tl::AnalysisOutputHooks previous;

  void Install(std::function<std::shared_ptr<tl::ado::Connection>()> conn) {
    tl::oAuditTrail = audit;
    tl::AnalysisOutputHooks hooks;
    hooks.copyToWorkbook = [this, conn](const std::shared_ptr<tl::ado::Connection>&, const QString& table, const QString& sheet) {
      copied << sheet + QLatin1Char(':') + QString::number(tl::svTableExists(conn(), table));
    };
    hooks.keepTable = [this](const QString& table) { kept << table; };
    hooks.noteChange = [this](const QString& table, const QString& text) { notes << table + QLatin1Char('|') + text; };
    previous = tl::SetAnalysisOutputHooks(hooks);
  }
  void Uninstall() {
    tl::SetAnalysisOutputHooks(previous);
    tl::oAuditTrail.reset();
  }
};

}  // namespace tltest
