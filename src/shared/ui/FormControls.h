#pragma once
// Controls the dialogs build alike: buttons and check boxes named as the dialog's members, and a
// text field that reports a click (criteria fields open the criteria builder when clicked).

#include <QLineEdit>
#include <QString>

#include <functional>

class QCheckBox;
class QPushButton;
class QWidget;

namespace tl {

// A push button named name that is never the dialog's default button.
QPushButton* MakeFormButton(QWidget* parent, const char* name, const QString& caption, const QString& tip = QString());
QCheckBox* MakeFormCheck(QWidget* parent, const char* name, const QString& caption);
QLineEdit* MakeFormLineEdit(QWidget* parent, const char* name, const QString& text = QString());

// A text field that calls clicked after a mouse press in it.
class ClickableLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void()> clicked;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

}  // namespace tl
