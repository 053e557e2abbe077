#pragma once
// Controls the analyses' dialogs build alike (buttons and check boxes: shared/ui/FormControls.h):
// the criteria field that opens
// the criteria builder when clicked, and the key-column lists headed by "None".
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

// The column names chosen in the lists, in order, up to the first list showing "None" or nothing.
QStringList ChosenKeys(const std::vector<QComboBox*>& lists);

}  // namespace tl
