#pragma once
// Controls the dialogs build alike: buttons, check boxes, combo boxes and text fields named as the
// dialog's members, a text field and a label that report a click (criteria fields open the
// criteria builder when clicked), and the column of command buttons at a dialog's right.

#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tl {

// A push button named name that is never the dialog's default button.
QPushButton* MakeFormButton(QWidget* parent, const char* name, const QString& caption, const QString& tip = QString());
QCheckBox* MakeFormCheck(QWidget* parent, const char* name, const QString& caption);
QLineEdit* MakeFormLineEdit(QWidget* parent, const char* name, const QString& text = QString());
QComboBox* MakeFormCombo(QWidget* parent, const char* name, const QString& tip = QString());

// A column of buttons: top in order from the top, a stretch, then bottom in order.
QVBoxLayout* ButtonColumn(std::initializer_list<QPushButton*> top, std::initializer_list<QPushButton*> bottom = {});

// Lays dialog out as main, which takes the spare width, with ButtonColumn(top, bottom) at its
// right. The dialog's new layout.
QHBoxLayout* LayOutBesideButtons(QWidget* dialog, QWidget* main, std::initializer_list<QPushButton*> top,
                                 std::initializer_list<QPushButton*> bottom = {});
QHBoxLayout* LayOutBesideButtons(QWidget* dialog, QLayout* main, std::initializer_list<QPushButton*> top,
                                 std::initializer_list<QPushButton*> bottom = {});

// Lays box out as list, which takes the spare height, above a row of the buttons, which stretchAfter
// keeps at the row's left. The box's new layout.
QVBoxLayout* LayOutListAboveButtons(QWidget* box, QWidget* list, std::initializer_list<QPushButton*> buttons,
                                    bool stretchAfter = false);

// A widget of class Base that calls clicked after a mouse press on it.
template <class Base>
class Clickable : public Base {
 public:
  using Base::Base;
  std::function<void()> clicked;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    Base::mousePressEvent(e);
    if (clicked) clicked();
  }
};

using ClickableLineEdit = Clickable<QLineEdit>;
using ClickableLabel = Clickable<QLabel>;

}  // namespace tl
