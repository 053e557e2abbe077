#pragma once
// What the reshaping commands share inside this library: the check for a key, the audit
// template with the source's keys filled in, the names list the table object's tag setter reads,
// and the status window held for the length of a command.

#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tl {
class ResultTableBuild;
}

namespace tl::reshape {

// True when an element from 1 on is not empty.
bool HasName(const std::vector<Variant>& list);

// The template with %k1 replaced by the table's keys (with " DESC" for descending ones); the
// audit trail fills in the rest (%1, %cr).
QString WithKeys(QString description, const clsADOTable& tbl);

// The last error as the data routines leave it, shown as a critical message, with an optional
// statement after two line feeds; a Cancel's in its own words alone (ShowLastErrorMessage).
void ShowLastError(const QString& sql = QString());

// A source table that cannot be bound (gone, misspelt): the reason is shown, so that neither a
// dialog nor a macro stops without a word. Answers false.
bool TableNotBound();

// Every name of a list, each counting as selected.
class NameList : public ListBoxItems {
 public:
  explicit NameList(const std::vector<Variant>& list);
  int ListCount() const override { return static_cast<int>(names_.size()); }
  QString List(int index) const override { return names_.at(index); }
  bool Selected(int) const override { return true; }

 private:
  QStringList names_;
};

// Shows the status window with a title and hides it when it goes, unless Finish hid it first:
// every way out of a command leaves no status window behind.
class StatusScope {
 public:
  explicit StatusScope(const QString& title);
  ~StatusScope();
  StatusScope(const StatusScope&) = delete;
  StatusScope& operator=(const StatusScope&) = delete;
  // Hides the window; after a Cancel the user is told cancelledMessage in the completion box.
  // Answers whether the run was cancelled.
  bool Finish(const QString& cancelledMessage);
  // The ending of a command whose result is in place, whatever route ran it (its dialog, a macro,
  // a test set): a Cancel read now stops it before the workbook copy and says what it kept
  // (ResultKeptOnCancel: what names the kind of table, cancelled the command's own words for its
  // Cancel, "Operation Cancelled" when empty); otherwise the window goes and the outputs are
  // written (a Cancel read during the workbook copy leaves the same words as the last error).
  // The command's answer: false on a Cancel.
  bool FinishOutputs(ResultTableBuild& build, const QString& what, bool bXLS, bool bTable,
                     const QString& cancelled = QString());

 private:
  bool shown_ = true;
};

}  // namespace tl::reshape
