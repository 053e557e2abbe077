#pragma once
// Controls the analyses' dialogs build alike (buttons and check boxes: shared/ui/FormControls.h):
// the criteria field that opens
// the criteria builder when clicked, the key-column lists headed by "None", and the table object a
// dialog binds from its Initialize arguments.
//
// User-interface thread only.

#include "shared/ui/FormControls.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tl {

class Variant;

namespace ado {
class Connection;
}
class clsADOTable;

// A line edit named "txtCriteria" whose mouse clicks call clicked (the criteria builder).
QLineEdit* MakeCriteriaField(QWidget* parent, std::function<void()> clicked);

// What a click on a criteria field or its Criteria button does: the criteria builder
// (PickCriteria) over the table of conn, starting from the field's text; the field takes the
// condition built there, and keeps its text when the builder is cancelled.
void PickCriteriaInto(QLineEdit* field, const std::shared_ptr<ado::Connection>& conn, const QString& table, QWidget* owner);

// Fills each list with message 464 "None" and then every column of the table in column order,
// "None" selected.
void FillColumnLists(const clsADOTable& table, const std::vector<QComboBox*>& lists);

// A new table object bound to table on conn; null when it cannot be bound.
std::unique_ptr<clsADOTable> BindNamedTable(const std::shared_ptr<ado::Connection>& conn, const QString& table);

// The table of a dialog's Initialize arguments (connection, table name, ...): conn takes the
// connection of args[0], or the table's own when args[0] holds none. Null when the table cannot be
// bound (conn then keeps what args[0] held).
std::unique_ptr<clsADOTable> BindArgsTable(const std::vector<Variant>& args, std::shared_ptr<ado::Connection>& conn);

// The window a dialog works for: the last of its Initialize arguments when there are more than
// two (connection, table name, ..., window); null otherwise.
QWidget* ArgsOwnerWindow(const std::vector<Variant>& args);

// The fuzzy matching's difference lists: 0 to 10 characters at the least (0 chosen), 1 to 10 at
// the most (3 chosen).
void FillDifferenceLists(QComboBox* lower, QComboBox* upper);

// The column names chosen in the lists, in order, up to the first list showing "None" or nothing.
QStringList ChosenKeys(const std::vector<QComboBox*>& lists);

}  // namespace tl
