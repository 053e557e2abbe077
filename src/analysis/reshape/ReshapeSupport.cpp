/*
 * Helpers the reshaping commands share for name lists, error messages and the status window. A
 * command holds a StatusScope while it works; FinishOutputs closes it once the result is in place,
 * and the destructor covers every earlier exit.
 */
#include "analysis/reshape/ReshapeSupport.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "shared/Log.h"

namespace tl::reshape {

bool HasName(const std::vector<Variant>& list) {
  // Element 0 is skipped, so an empty list or one with a single element answers false.
  for (size_t i = 1; i < list.size(); ++i)
    if (!list[i].ToString().isEmpty()) return true;
  return false;
}

QString WithKeys(QString description, const clsADOTable& tbl) {
  return description.replace(QStringLiteral("%k1"), tbl.KeyFieldList(false, true, QString()));
}

void ShowLastError(const QString& sql) {
  // A statement a Cancel stopped is said in the Cancel's own words, without the statement.
  if (LastErrorCancelled() || LastErrorCancelUnconfirmed()) {
    ShowLastErrorMessage();
    return;
  }
  QString text = LastErrorMessage();
  if (!sql.isEmpty()) text += QStringLiteral("\n\n") + sql;
  ShowMessage(text, vbCritical);
}

bool TableNotBound() {
  ShowLastError();
  return false;
}

NameList::NameList(const std::vector<Variant>& list) {
  // Gaps close up and positions start at 0: (unused, "A", "", "B") gives A at 0 and B at 1.
  for (size_t i = 1; i < list.size(); ++i)
    if (!list[i].ToString().isEmpty()) names_ << list[i].ToString();
}

StatusScope::StatusScope(const QString& title) { ShowStatus(title); }

StatusScope::~StatusScope() {
  if (shown_) HideStatus(QString(), false);
}

bool StatusScope::FinishOutputs(ResultTableBuild& build, const QString& what, bool bXLS, bool bTable,
                                const QString& cancelled) {
  // ResultKeptOnCancel runs first, as the argument, and its words are what Finish shows while
  // hiding the window.
  if (StatusCancelled()) {
    (void)Finish(ResultKeptOnCancel(build, what, bXLS, bTable, cancelled));
    return false;
  }
  (void)Finish(QString());
  if (WriteResultOutputs(build, bXLS, bTable)) return true;
  // A Cancel read during the workbook copy: the table stays in place, and the run says so.
  if (LastErrorCancelled()) (void)ResultKeptOnCancel(build, what, bXLS, bTable, cancelled);
  // False for a failed copy as well as for a Cancel.
  return false;
}

bool StatusScope::Finish(const QString& cancelledMessage) {
  // Read before the window is hidden, so the answer does not depend on what hiding does to the
  // Cancel state.
  const bool cancelled = StatusCancelled();
  // Keeps the destructor from hiding the window a second time.
  shown_ = false;
  if (cancelled) HideStatus(cancelledMessage, true);
  else HideStatus(QString(), false);
  return cancelled;
}

}  // namespace tl::reshape
