/*
 * Builds, fills and reads the controls that the analysis dialogs share, and binds the table behind
 * them. A dialog binds its table from its arguments, passes it on to fill the column lists, and
 * later reads the chosen keys back from those lists. The text of message 464 ties the last two
 * steps together: it heads each list when filled and ends the keys when read, so both must fetch
 * the same message.
 */
#include "analysis/common/ui/AnalysisDialogParts.h"

#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/Pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace tl {

QLineEdit* MakeCriteriaField(QWidget* parent, std::function<void()> clicked) {
  auto* field = new ClickableLineEdit(parent);
  field->clicked = std::move(clicked);
  field->setObjectName(QStringLiteral("txtCriteria"));
  return field;
}

void PickCriteriaInto(QLineEdit* field, const std::shared_ptr<ado::Connection>& conn, const QString& table, QWidget* owner) {
  if (!field) return;
  const QString picked = PickCriteria(ObjectVariant(conn), Variant(table), field->text(), owner);
  // The flag, not the returned text, tells a cancel, so a condition the user emptied on purpose
  // still replaces the old one.
  if (!bCriteriaCancelled) field->setText(picked);
}

void FillColumnLists(const clsADOTable& table, const std::vector<QComboBox*>& lists) {
  const QString none = GetMessageText(464, QStringLiteral("None"));
  for (QComboBox* list : lists) {
    list->clear();
    list->addItem(none);
  }
  // A column whose description cannot be read is skipped in every list alike, so the lists stay
  // identical.
  for (int i = 0; i < table.ColumnsCount(); ++i)
    if (const std::optional<ado::FieldInfo> col = table.Columns(Variant(static_cast<int32_t>(i))))
      for (QComboBox* list : lists) list->addItem(col->name);
  for (QComboBox* list : lists) list->setCurrentIndex(0);
}

std::unique_ptr<clsADOTable> BindNamedTable(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  auto bound = std::make_unique<clsADOTable>();
  if (!bound->Init(conn, nullptr, table)) return nullptr;
  return bound;
}

std::unique_ptr<clsADOTable> BindArgsTable(const std::vector<Variant>& args, std::shared_ptr<ado::Connection>& conn) {
  conn = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  std::unique_ptr<clsADOTable> table = BindNamedTable(conn, args.size() > 1 ? args[1].ToString() : QString());
  // The table's own connection is taken only after a successful binding, as a failed one leaves no
  // table to ask.
  if (table && !conn) conn = table->oConn;
  return table;
}

QWidget* ArgsOwnerWindow(const std::vector<Variant>& args) { return args.size() > 2 ? VariantWidget(args.back()) : nullptr; }

void FillDifferenceLists(QComboBox* lower, QComboBox* upper) {
  lower->clear();
  upper->clear();
  for (int i = 0; i <= 10; ++i) lower->addItem(QString::number(i));
  for (int i = 1; i <= 10; ++i) upper->addItem(QString::number(i));
  lower->setCurrentText(QStringLiteral("0"));
  upper->setCurrentText(QStringLiteral("3"));
}

QStringList ChosenKeys(const std::vector<QComboBox*>& lists) {
  const QString none = GetMessageText(464, QStringLiteral("None"));
  QStringList keys;
  for (QComboBox* list : lists) {
    const QString text = list->currentText();
    // A gap ends the keys: lists showing Region, None, City give Region alone.
    if (text.isEmpty() || text == none) break;
    keys << text;
  }
  return keys;
}

}  // namespace tl
