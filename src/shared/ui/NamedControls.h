#pragma once
// The controls of forms built in code, each created under its form's control name (its object
// name), so that tests, the localiser and callers reach it by that name.

#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tl {

// A push button that never becomes the default button by itself (Enter in a box does not press
// it), with its tool tip.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption, const QString& tip = QString());
QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& caption);
QLineEdit* NamedLineEdit(QWidget* parent, const char* name, const QString& text = QString());

}  // namespace tl
